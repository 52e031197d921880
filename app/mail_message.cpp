/*
 * Turns customer data into a mail text and that into a mailto URL. BuildMailMessage composes the
 * plain texts; MailtoUrl quotes and encodes them, so callers pass unencoded text.
 */
#include "app/mail_message.h"

#include <QByteArray>

namespace {

// A display name with characters that mean something in an address list goes into quotes, so
// "Meier, Hans" stays one recipient.
QString QuotedDisplayName(const QString& name) {
  static const QString specials = QStringLiteral("()<>[]:;@\\,.\"");
  bool needsQuotes = false;
  for (QChar c : name) needsQuotes = needsQuotes || specials.contains(c);
  if (!needsQuotes) return name;
  QString quoted = QStringLiteral("\"");
  for (QChar c : name) {
    // Quotes and backslashes inside the name get a backslash in front, or they would end the
    // quoted part early.
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) quoted += QLatin1Char('\\');
    quoted += c;
  }
  return quoted + QLatin1Char('"');
}

QByteArray Encoded(const QString& text) { return QUrl::toPercentEncoding(text); }

}  // namespace

// A blank follows only a part that is not empty: "Frau", "" and "Meier" give "Frau Meier".
// Salutations other than exactly "Herr" or "Frau" leave Body empty.
TMailMessage BuildMailMessage(const QString& salutation, const QString& firstName, const QString& surname,
                              const QString& address) {
  TMailMessage message;
  message.DisplayName = salutation;
  if (!salutation.isEmpty()) message.DisplayName += QLatin1Char(' ');
  message.DisplayName += firstName;
  if (!firstName.isEmpty()) message.DisplayName += QLatin1Char(' ');
  message.DisplayName += surname;
  message.Address = address;
  if (salutation == QStringLiteral("Herr")) {
    message.Body = QStringLiteral("Sehr geehrter Herr ") + surname + QLatin1Char(',');
  } else if (salutation == QStringLiteral("Frau")) {
    message.Body = QStringLiteral("Sehr geehrte Frau ") + surname + QLatin1Char(',');
  }
  return message;
}

QUrl MailtoUrl(const TMailMessage& message) {
  QByteArray text = "mailto:";
  const QString address = message.Address.trimmed();
  // Without an address the display name is dropped too, since a name alone is no recipient.
  if (!address.isEmpty()) {
    const QString displayName = message.DisplayName.trimmed();
    const QString recipient = displayName.isEmpty()
                                  ? address
                                  : QuotedDisplayName(displayName) + QStringLiteral(" <") + address + QLatin1Char('>');
    text += Encoded(recipient);
  }
  if (!message.Body.isEmpty()) text += "?body=" + Encoded(message.Body);
  // The parts are already percent-encoded; fromEncoded takes them as they are instead of encoding
  // the percent signs again.
  return QUrl::fromEncoded(text, QUrl::StrictMode);
}
