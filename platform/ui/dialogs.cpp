/*
 * Builds the program's simple message boxes on the one virtual MessageBox, so whoever implements
 * that call answers these too. Guarded hands a caught error to ShowException, which words it
 * through UserErrorText and shows it under DefaultCaption.
 */
#include "platform/ui/dialogs.h"

#include <QStringDecoder>

#include <cstring>
#include <string_view>

#include "platform/ui/ansi_text.h"
#include "platform/ui/user_error_text.h"

void TDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text) {
  MessageBox(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TDialogs::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
  MessageBox(parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TDialogs::ShowException(QWidget* parent, const std::exception& error) {
  ShowError(parent, DefaultCaption, UserErrorText(error));
}

// Only errors derived from std::exception are caught; anything else thrown passes on to the
// caller.
bool TDialogs::Guarded(QWidget* parent, const std::function<void()>& action) {
  try {
    action();
    return true;
  } catch (const std::exception& error) {
    ShowException(parent, error);
  }
  return false;
}

QString ErrorText(const std::exception& error) {
  const std::string_view message(error.what(), std::strlen(error.what()));
  // Stateless makes a character cut off at the end count as an error instead of being held back
  // for a further call.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(message.data(), static_cast<qsizetype>(message.size())));
  // Messages that quote field values carry the ANSI code page, which is rarely valid UTF-8.
  if (decoder.hasError()) text = AnsiToQString(message);
  return text;
}
