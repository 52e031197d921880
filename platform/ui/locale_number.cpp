#include "platform/ui/locale_number.h"

#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"

namespace {

bool IsIntegral(TFieldType type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint || type == ftAutoInc;
}

// Grouping would make "1.234" a thousand in German and a fraction elsewhere: it is neither
// shown nor accepted.
QLocale WithoutGrouping(QLocale locale) {
  locale.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
  return locale;
}

}  // namespace

bool IsNumberField(const TField& field) {
  const TFieldType type = field.DataType();
  return IsIntegral(type) || type == ftFloat || type == ftCurrency || type == ftBCD;
}

QString LocaleNumberText(const TField& field, const QLocale& locale) {
  if (field.IsNull()) return {};
  const QLocale plain = WithoutGrouping(locale);
  if (IsIntegral(field.DataType())) return plain.toString(static_cast<qlonglong>(field.AsLargeInt()));
  const int decimals = field.Precision() > 0 ? field.Precision() : QLocale::FloatingPointShortest;
  return plain.toString(field.AsFloat(), 'f', decimals);
}

void SetLocaleNumberText(TField& field, const QString& text, const QLocale& locale) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    field.Clear();
    return;
  }
  const QLocale plain = WithoutGrouping(locale);
  bool ok = false;
  if (IsIntegral(field.DataType())) {
    const qlonglong value = plain.toLongLong(trimmed, &ok);
    if (ok) {
      field.SetAsLargeInt(value);
      return;
    }
  } else {
    const double value = plain.toDouble(trimmed, &ok);
    if (ok) {
      field.SetAsFloat(value);
      return;
    }
  }
  const QString example = IsIntegral(field.DataType()) ? plain.toString(1234) : plain.toString(1234.56, 'f', 2);
  throw EDatabaseError(TDbErrorKind::UserText, QStringLiteral("\u201E%1\u201C ist keine Zahl. Bitte geben Sie im Feld %2 eine Zahl wie %3 ein.")
                           .arg(trimmed, AnsiToQString(field.DisplayLabel()), example)
                           .toStdString());
}
