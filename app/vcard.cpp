/*
 * Turns contacts into vCard 3.0 text and card files back into contacts. Writing escapes each
 * value, puts it into a content line and folds that line by bytes. Reading goes the opposite way
 * and depends on its order: physical lines are joined first, each joined line is split into name,
 * parameters and raw value, then the bytes are decoded, and escapes are resolved last. ReadVCards
 * holds one open card between BEGIN and END, and keeps its formatted name aside until END, when it
 * is known whether the card gave a proper name.
 */
#include "app/vcard.h"

#include <QStringConverter>
#include <QStringList>

#include <optional>

namespace {

// Text values escape backslash, comma, semicolon and line breaks.
QString EscapeText(const QString& value) {
  QString escaped;
  escaped.reserve(value.size());
  for (const QChar c : value) {
    if (c == QLatin1Char('\\') || c == QLatin1Char(',') || c == QLatin1Char(';')) {
      escaped += QLatin1Char('\\');
      escaped += c;
    } else if (c == QLatin1Char('\n')) {
      escaped += QStringLiteral("\\n");
    } else if (c != QLatin1Char('\r')) {
      // A carriage return is dropped, so CR LF leaves one \n, the one written for its line feed.
      escaped += c;
    }
  }
  return escaped;
}

// One content line, folded so that no line is longer than 75 bytes and no UTF-8 character is cut.
void AppendLine(QByteArray& card, const QString& line) {
  const QByteArray bytes = line.toUtf8();
  qsizetype start = 0;
  qsizetype room = 75;
  // A line of 160 ASCII bytes goes out as pieces of 75, 74 and 11 bytes. The condition also
  // guarantees that bytes[end] below exists.
  while (bytes.size() - start > room) {
    // The byte at `end` would open the next piece, and a UTF-8 continuation byte (10xxxxxx) must
    // not. With a two-byte character at offsets 74 and 75, end steps back from 75 to 74 and the
    // whole character moves to the next line.
    qsizetype end = start + room;
    while (end > start && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    card += bytes.mid(start, end - start);
    card += "\r\n ";
    start = end;
    room = 74;  // the blank that continues a line counts
  }
  card += bytes.mid(start);
  card += "\r\n";
}

bool AllEmpty(const TContact& contact, std::initializer_list<TContactColumn> columns) {
  for (TContactColumn column : columns) {
    if (!contact[column].isEmpty()) return false;
  }
  return true;
}

// A content line taken apart: "group.NAME;PARAM=a,b;BARE:value".
struct TProperty {
  QString Name;             // upper case, without group
  QStringList Types;        // TYPE values and 2.1's bare parameters, upper case
  QString Encoding;         // upper case
  QString Charset;          // as given
  QByteArray Value;         // still encoded
};

// Example: item1.TEL;TYPE="work,fax";PREF:tel:123 gives the name TEL, the types WORK, FAX and
// PREF, and the value tel:123. The value stays in bytes because its character set may be named by
// a parameter of the same line.
std::optional<TProperty> ParseLine(const QByteArray& line) {
  // The value starts after the first colon outside a quoted parameter value.
  qsizetype colon = -1;
  bool quoted = false;
  for (qsizetype i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) {
      colon = i;
      break;
    }
  }
  // Without a colon, or with nothing before it, the line is no property, and ReadVCards goes on to
  // the next one.
  if (colon <= 0) return std::nullopt;
  TProperty property;
  property.Value = line.mid(colon + 1);
  const QStringList parts = QString::fromUtf8(line.left(colon)).split(QLatin1Char(';'));
  QString name = parts[0].trimmed().toUpper();
  if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0) name = name.mid(dot + 1);
  property.Name = name;
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QString parameter = parts[i].trimmed();
    const qsizetype equals = parameter.indexOf(QLatin1Char('='));
    const QString key = (equals < 0 ? parameter : parameter.left(equals)).toUpper();
    QString value = equals < 0 ? QString() : parameter.mid(equals + 1);
    // The quotes go before the split at commas, so a quoted list of types falls apart just like a
    // bare one.
    value.remove(QLatin1Char('"'));
    if (equals < 0) {
      // vCard 2.1 names types and encodings bare.
      if (key == QLatin1String("QUOTED-PRINTABLE") || key == QLatin1String("BASE64") || key == QLatin1String("8BIT"))
        property.Encoding = key;
      else
        property.Types << key;
    } else if (key == QLatin1String("TYPE")) {
      // Types add up over several parameters: TYPE=WORK;TYPE=FAX gives the same list as
      // TYPE=WORK,FAX.
      for (const QString& type : value.split(QLatin1Char(','))) property.Types << type.trimmed().toUpper();
    } else if (key == QLatin1String("ENCODING")) {
      property.Encoding = value.toUpper();
    } else if (key == QLatin1String("CHARSET")) {
      property.Charset = value;
    }
  }
  return property;
}

// Yields bytes, not characters: =C3=BC becomes the two bytes C3 BC, which are one "ü" only after
// PropertyText has applied the character set.
QByteArray DecodeQuotedPrintable(const QByteArray& value) {
  QByteArray decoded;
  decoded.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '=' && i + 2 < value.size()) {
      bool ok = false;
      const int byte = value.mid(i + 1, 2).toInt(&ok, 16);
      if (ok) {
        decoded += static_cast<char>(byte);
        i += 2;
        continue;
      }
    }
    // An "=" that is not followed by a readable hexadecimal pair lands here too and is kept as it
    // stands.
    decoded += c;
  }
  return decoded;
}

// The value's text: decoded from quoted-printable, then from its character set (UTF-8 when
// none is named and the bytes are UTF-8, else Windows-1252 as the Windows programs write).
QString PropertyText(const TProperty& property) {
  const QByteArray bytes =
      property.Encoding == QLatin1String("QUOTED-PRINTABLE") ? DecodeQuotedPrintable(property.Value) : property.Value;
  QString charset = property.Charset;
  if (charset.isEmpty()) {
    // Trying UTF-8 first works because accented Windows-1252 text is rarely valid UTF-8: a lone FC
    // for "ü" is an error. Plain ASCII reads the same either way. Stateless makes a sequence cut
    // off at the end count as an error instead of being held for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    charset = QStringLiteral("windows-1252");
  }
  QStringDecoder decoder(charset.toLatin1().constData());
  // A character set name that Qt does not know gives an invalid decoder. UTF-8 then stands in, and
  // bytes that do not fit it become replacement characters.
  if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
  return decoder.decode(bytes);
}

// The components of a structured value (N, ADR, ORG), each unescaped.
QStringList Components(const QString& value) {
  // Splitting and unescaping happen in one pass, since after unescaping an escaped semicolon would
  // look like a separator: a\;b;c gives "a;b" and "c". The list starts with one empty component,
  // so even an empty value has a first one.
  QStringList components(1);
  for (qsizetype i = 0; i < value.size(); ++i) {
    const QChar c = value[i];
    if (c == QLatin1Char('\\') && i + 1 < value.size()) {
      const QChar next = value[++i];
      components.back() += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
    } else if (c == QLatin1Char(';')) {
      components << QString();
    } else {
      components.back() += c;
    }
  }
  return components;
}

// The same escapes as in Components, but for single values: an unescaped semicolon is ordinary
// text here. A lone backslash at the very end is kept.
QString UnescapeText(const QString& value) {
  QString text;
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
      const QChar next = value[++i];
      text += (next == QLatin1Char('n') || next == QLatin1Char('N')) ? QChar(QLatin1Char('\n')) : next;
    } else {
      text += value[i];
    }
  }
  return text;
}

// Lines of the file unfolded: a line starting with a blank or tab continues the one before;
// a quoted-printable value ending in "=" continues on the next line (vCard 2.1).
QList<QByteArray> UnfoldedLines(const QByteArray& bytes) {
  QList<QByteArray> lines;
  bool softBreak = false;
  for (QByteArray line : bytes.split('\n')) {
    if (line.endsWith('\r')) line.chop(1);
    // The soft break is tested before the fold, so a blank that opens the next quoted-printable
    // line stays part of the value.
    if (!lines.isEmpty() && softBreak) {
      lines.back() += line;
    } else if (!lines.isEmpty() && !line.isEmpty() && (line[0] == ' ' || line[0] == '\t')) {
      // Just one blank or tab marks the fold; a second one belongs to the text.
      lines.back() += line.mid(1);
    } else {
      lines << line;
    }
    const QByteArray& last = lines.back();
    // The test looks at the joined line, so the encoding named in its first piece still counts for
    // the third and later ones. Without asking for the encoding, the "=" that pads base64 data
    // would swallow the line after it.
    softBreak = last.endsWith('=') && last.toUpper().contains("QUOTED-PRINTABLE");
    if (softBreak) lines.back().chop(1);
  }
  return lines;
}

// Repeated properties are settled by kind: for N, ORG and X-KUNDENNR the last one in the card
// wins, while telephone numbers, e-mail and note keep the first value that is not empty.
void TakeProperty(TContact& contact, const TProperty& property) {
  const QString text = PropertyText(property);
  const auto has = [&property](const char* type) { return property.Types.contains(QLatin1String(type)); };
  const auto setOnce = [&contact](TContactColumn column, const QString& value) {
    if (contact[column].isEmpty()) contact[column] = value;
  };
  if (property.Name == QLatin1String("N")) {
    // N runs surname, given name, further names, title, suffix; the third and fifth are not taken.
    // value() gives an empty string where a card has fewer components.
    const QStringList n = Components(text);
    contact[ccName] = n.value(0);
    contact[ccVorname] = n.value(1);
    contact[ccAnrede] = n.value(3);
  } else if (property.Name == QLatin1String("ORG")) {
    contact[ccFirma] = Components(text).value(0);
  } else if (property.Name == QLatin1String("ADR")) {
    // The first address, or the work address over any other.
    if (!AllEmpty(contact, {ccStrasseNr, ccPlz, ccOrt, ccLand}) && !has("WORK")) return;
    // All four columns are replaced together, also by empty components, so that a work address
    // never mixes with parts of an earlier one. Post-office box, address supplement and region (0,
    // 1 and 4) have no column here.
    const QStringList adr = Components(text);
    contact[ccStrasseNr] = adr.value(2);
    contact[ccOrt] = adr.value(3);
    contact[ccPlz] = adr.value(5);
    contact[ccLand] = adr.value(6);
  } else if (property.Name == QLatin1String("TEL")) {
    QString number = UnescapeText(text).trimmed();
    // vCard 4.0 may give a number as a tel: URI.
    if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) number = number.mid(4);
    // FAX is asked for first because the types come combined: TYPE=WORK,FAX must not end up as the
    // telephone. A number with neither type counts as telephone.
    if (has("FAX"))
      setOnce(ccFax, number);
    else if (has("CELL"))
      setOnce(ccHandy, number);
    else
      setOnce(ccTelefon, number);
  } else if (property.Name == QLatin1String("EMAIL")) {
    setOnce(ccEmail, UnescapeText(text).trimmed());
  } else if (property.Name == QLatin1String("NOTE")) {
    setOnce(ccMehr, UnescapeText(text));
  } else if (property.Name == QLatin1String("X-KUNDENNR")) {
    contact[ccKundennr] = UnescapeText(text);
  }
}

// A card without a name of its parts: its formatted name as the surname, unless it only
// repeats the company.
void TakeFormattedName(TContact& contact, const QString& formatted) {
  if (formatted.isEmpty() || !contact[ccName].isEmpty() || !contact[ccVorname].isEmpty()) return;
  // WriteVCard puts the company into FN when there is no personal name; this comparison keeps such
  // a card from coming back with the company as surname.
  if (formatted != contact[ccFirma]) contact[ccName] = formatted;
}

}  // namespace

QByteArray WriteVCard(const TContact& c) {
  QByteArray card;
  AppendLine(card, QStringLiteral("BEGIN:VCARD"));
  AppendLine(card, QStringLiteral("VERSION:3.0"));
  // One arg call with all three values replaces the markers in a single pass; with chained calls a
  // "%2" typed into a name would be taken for a marker.
  AppendLine(card, QStringLiteral("N:%1;%2;;%3;").arg(EscapeText(c[ccName]), EscapeText(c[ccVorname]), EscapeText(c[ccAnrede])));
  QString formatted = (c[ccVorname] + QLatin1Char(' ') + c[ccName]).trimmed();
  if (formatted.isEmpty()) formatted = c[ccFirma];
  // vCard 3.0 requires FN, so the line is written even when it is empty.
  AppendLine(card, QStringLiteral("FN:") + EscapeText(formatted));
  if (!c[ccFirma].isEmpty()) AppendLine(card, QStringLiteral("ORG:") + EscapeText(c[ccFirma]));
  if (!AllEmpty(c, {ccStrasseNr, ccPlz, ccOrt, ccLand})) {
    AppendLine(card, QStringLiteral("ADR;TYPE=WORK:;;%1;%2;;%3;%4")
                         .arg(EscapeText(c[ccStrasseNr]), EscapeText(c[ccOrt]), EscapeText(c[ccPlz]), EscapeText(c[ccLand])));
  }
  if (!c[ccTelefon].isEmpty()) AppendLine(card, QStringLiteral("TEL;TYPE=WORK,VOICE:") + EscapeText(c[ccTelefon]));
  if (!c[ccFax].isEmpty()) AppendLine(card, QStringLiteral("TEL;TYPE=WORK,FAX:") + EscapeText(c[ccFax]));
  if (!c[ccHandy].isEmpty()) AppendLine(card, QStringLiteral("TEL;TYPE=CELL:") + EscapeText(c[ccHandy]));
  if (!c[ccEmail].isEmpty()) AppendLine(card, QStringLiteral("EMAIL;TYPE=INTERNET:") + EscapeText(c[ccEmail]));
  if (!c[ccMehr].isEmpty()) AppendLine(card, QStringLiteral("NOTE:") + EscapeText(c[ccMehr]));
  if (!c[ccKundennr].isEmpty()) AppendLine(card, QStringLiteral("X-KUNDENNR:") + EscapeText(c[ccKundennr]));
  AppendLine(card, QStringLiteral("END:VCARD"));
  return card;
}

std::vector<TContact> ReadVCards(const QByteArray& bytes, std::size_t* unreadable) {
  std::vector<TContact> contacts;
  std::optional<TContact> open;
  QString formatted;
  std::size_t broken = 0;
  QByteArray text = bytes;
  // A UTF-8 byte-order mark before the first card.
  if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
  for (const QByteArray& line : UnfoldedLines(text)) {
    // The upper-case copy serves the BEGIN and END tests alone; ParseLine gets the line itself, as
    // values must keep their case.
    const QByteArray trimmed = line.trimmed().toUpper();
    if (trimmed == "BEGIN:VCARD") {
      // A new BEGIN gives up the card still open: BEGIN, BEGIN, END yields one contact and one
      // unreadable card.
      if (open) ++broken;
      open = TContact{};
      formatted.clear();
      continue;
    }
    if (!open) continue;
    if (trimmed == "END:VCARD") {
      TakeFormattedName(*open, formatted);
      // Quoted-printable values bring their own CR LF; a card's line breaks are "\n".
      for (QString& value : *open) {
        // The pairs go first; replacing single carriage returns before them would make two line
        // breaks out of one.
        value.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        value.replace(QLatin1Char('\r'), QLatin1Char('\n'));
      }
      contacts.push_back(*open);
      open.reset();
      continue;
    }
    if (const std::optional<TProperty> property = ParseLine(line)) {
      // Photos and other binary values are passed over.
      if (property->Encoding == QLatin1String("BASE64") || property->Encoding == QLatin1String("B")) continue;
      if (property->Name == QLatin1String("FN"))
        formatted = UnescapeText(PropertyText(*property));
      else
        TakeProperty(*open, *property);
    }
  }
  // The bytes ended inside a card.
  if (open) ++broken;
  if (unreadable != nullptr) *unreadable = broken;
  return contacts;
}
