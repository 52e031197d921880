#include "platform/ui/qt_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>

QMessageBox::StandardButton TQtDialogs::MessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                   const QString& text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setDefaultButton(defaultButton);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

int TQtDialogs::ExecDialog(QDialog& dialog) { return dialog.exec(); }

QString TQtDialogs::GetExistingDirectory(QWidget* parent, const QString& caption, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, caption, start);
}

bool TQtDialogs::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
