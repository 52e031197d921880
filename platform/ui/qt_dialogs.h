/*
 * Implements the TDialogs interface by forwarding to Qt and returning its result. The message box
 * is built by hand so that its width can be adjusted, and the dialog calls block until the user
 * has answered.
 */
#pragma once

#include "platform/ui/dialogs.h"

// The standard Qt dialogs and the desktop services.
class TQtDialogs : public TDialogs {
 public:
  QMessageBox::StandardButton MessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                         const QString& text, QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton defaultButton) override;
  int ExecDialog(QDialog& dialog) override;
  QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& start) override;
  bool OpenUrl(const QUrl& url) override;
};
