#pragma once

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <stdexcept>
#include <vector>

#include "platform/ui/dialogs.h"

// Answers the program's dialogs from a script and records what was asked, so that tests
// never block on a modal window.
class TScriptedDialogs : public TDialogs {
 public:
  struct TShownMessage {
    QMessageBox::Icon Icon;
    QString Caption;
    QString Text;
    // A progress window still existed: shown or not yet, it comes up over the message while
    // the message waits for the user, and blocks it.
    bool UnderProgress;
  };

  std::vector<TShownMessage> Messages;
  std::vector<QUrl> OpenedUrls;
  std::deque<QMessageBox::StandardButton> MessageAnswers;  // empty: the default button
  // Called with each dialog run modally; the dialog's result is what it returns.
  std::function<int(QDialog&)> DialogAnswer = [](QDialog&) { return int(QDialog::Rejected); };
  QString DirectoryAnswer;
  bool OpenUrlResult = true;

  QMessageBox::StandardButton MessageBox(QWidget*, QMessageBox::Icon icon, const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton defaultButton) override {
    bool underProgress = false;
    for (QWidget* window : QApplication::topLevelWidgets())
      underProgress |= qobject_cast<QProgressDialog*>(window) != nullptr;
    Messages.push_back({icon, caption, text, underProgress});
    if (MessageAnswers.empty()) return defaultButton;
    const QMessageBox::StandardButton answer = MessageAnswers.front();
    MessageAnswers.pop_front();
    return answer;
  }
  int ExecDialog(QDialog& dialog) override {
    const int result = DialogAnswer(dialog);
    dialog.done(result);
    return result;
  }
  QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return DirectoryAnswer; }
  bool OpenUrl(const QUrl& url) override {
    OpenedUrls.push_back(url);
    return OpenUrlResult;
  }

  // The texts of every message shown so far, one per line, for failure output.
  QString AllTexts() const {
    QString all;
    for (const TShownMessage& message : Messages) all += message.Caption + QStringLiteral(": ") + message.Text + QLatin1Char('\n');
    return all;
  }
};
