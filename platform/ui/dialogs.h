#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>

class QDialog;
class QWidget;

// Every modal question, message box, standard dialog and desktop hand-off of the program goes
// through this interface, so that tests can answer them without blocking.
class TDialogs {
 public:
  virtual ~TDialogs() = default;

  // A message box; returns the button the user chose.
  virtual QMessageBox::StandardButton MessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                 const QString& text, QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) = 0;
  // Runs `dialog` modally; returns its result (QDialog::Accepted or Rejected).
  virtual int ExecDialog(QDialog& dialog) = 0;
  // A folder chooser; an empty result means the user cancelled.
  virtual QString GetExistingDirectory(QWidget* parent, const QString& caption, const QString& start) = 0;
  // Hands `url` to the desktop (browser, mail program); false when nothing could take it.
  virtual bool OpenUrl(const QUrl& url) = 0;

  // The caption of boxes that name none: the application's title.
  QString DefaultCaption;

  // Conveniences over MessageBox.
  void ShowError(QWidget* parent, const QString& caption, const QString& text);
  void ShowMessage(QWidget* parent, const QString& caption, const QString& text);
  // The standard error box for an error nobody caught: its message under the default caption.
  void ShowException(QWidget* parent, const std::exception& error);
  // Runs `action`; an error it raises ends it and is shown as ShowException does. Answers
  // whether the action ran to its end.
  bool Guarded(QWidget* parent, const std::function<void()>& action);
};

// The message of an error as the user reads it: engine texts are UTF-8 or the ANSI code page.
QString ErrorText(const std::exception& error);
