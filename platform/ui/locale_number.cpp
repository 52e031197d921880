/*
 * Turns number fields into the user's text and back. Reading first checks where group separators
 * stand and removes them, then parses the rest with a locale that accepts none. A value that
 * parses is stored at once; each way of failing runs on to the one error at the end, with the
 * field untouched.
 */
#include "platform/ui/locale_number.h"

#include <optional>

#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"

namespace {

bool IsIntegral(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint || type == ftAutoInc;
}

QLocale WithoutGrouping(QLocale locale) {
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

// The text without its group separators when they stand every three digits of the whole
// part; nothing when a separator stands elsewhere.
std::optional<QString> Ungrouped(const QString& text, const QLocale& locale) {
  const QString group = locale.groupSeparator();
  if (group.isEmpty() || !text.contains(group)) return text;
  const qsizetype decimal = text.indexOf(locale.decimalPoint());
  const QString whole = decimal < 0 ? text : text.left(decimal);
  // A separator after the decimal sign is refused: in German, "1,234.5" has its point behind the
  // comma.
  if (decimal >= 0 && text.mid(decimal).contains(group)) return std::nullopt;
  // Skips a sign, so that "-1.234" is counted from its first digit.
  qsizetype start = 0;
  while (start < whole.size() && !whole[start].isDigit()) ++start;
  const QStringList parts = whole.mid(start).split(group);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const qsizetype digits = parts[i].size();
    // In German "1.234,50" has the whole part "1.234" with groups of 1 and 3 and becomes
    // "1234,50"; "1.5" fails on its second group and "1234.5" on its first. Only lengths are
    // checked here; letters are left for the parser to refuse.
    if (i == 0 ? (digits < 1 || digits > 3) : digits != 3) return std::nullopt;
  }
  QString plain = text;
  plain.remove(group);
  return plain;
}

}  // namespace

bool IsNumberField(const TField& field) {
  const TFieldType type = field.DataType();
  return IsIntegral(type) || type == ftFloat || type == ftCurrency || type == ftBCD;
}

QString LocaleNumberText(const TField& field, const QLocale& locale) {
  if (field.IsNull()) return {};
  if (IsIntegral(field.DataType())) return WithoutGrouping(locale).toString(static_cast<qlonglong>(field.AsLargeInt()));
  // Without a set precision, the fewest digits that still read back as the same number are
  // written.
  if (field.Precision() <= 0) return WithoutGrouping(locale).toString(field.AsFloat(), 'f', QLocale::FloatingPointShortest);
  QLocale grouped = locale;
  grouped.setNumberOptions(QLocale::DefaultNumberOptions);
  return grouped.toString(field.AsFloat(), 'f', field.Precision());
}

void SetLocaleNumberText(TField& field, const QString& text, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    field.Clear();
    return;
  }
  const QLocale plain = WithoutGrouping(locale);
  if (const std::optional<QString> ungrouped = Ungrouped(trimmed, locale)) {
    bool ok = false;
    // Whole-number fields are parsed as integers, so "12,5" is refused rather than rounded.
    if (IsIntegral(field.DataType())) {
      const qlonglong value = plain.toLongLong(*ungrouped, &ok);
      if (ok) {
        field.SetAsLargeInt(value);
        return;
      }
    } else {
      const double value = plain.toDouble(*ungrouped, &ok);
      if (ok) {
        field.SetAsFloat(value);
        return;
      }
    }
  }
  QLocale grouped = locale;
  grouped.setNumberOptions(QLocale::DefaultNumberOptions);
  // The example follows the field: German shows "1234" for whole numbers and "1.234,56" for
  // others.
  const QString example = IsIntegral(field.DataType()) ? plain.toString(1234) : grouped.toString(1234.56, 'f', 2);
  throw EDatabaseError(TDbErrorKind::UserText,
                       QStringLiteral("\u201E%1\u201C ist keine Zahl. Bitte geben Sie im Feld %2 eine Zahl wie %3 ein.")
                           .arg(trimmed, AnsiToQString(field.DisplayLabel()), example)
                           .toStdString());
}
