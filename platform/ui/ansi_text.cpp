/*
 * Converts between ANSI text (code page 0) and QString by way of UTF-8, and falls back to Latin-1
 * when the code page conversion gives no result.
 */
#include "platform/ui/ansi_text.h"

#include "platform/os/code_pages.h"

QString AnsiToQString(std::string_view ansi) {
  if (const auto utf8 = os::ToUtf8(0, ansi)) return QString::fromUtf8(utf8->data(), static_cast<qsizetype>(utf8->size()));
  return QString::fromLatin1(ansi.data(), static_cast<qsizetype>(ansi.size()));
}

std::string QStringToAnsi(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (auto ansi = os::FromUtf8(0, std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) {
    return std::move(*ansi);
  }
  return text.toLatin1().toStdString();
}
