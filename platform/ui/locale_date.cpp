/*
 * Turns date fields into the user's text and back, both through the locale's short pattern with a
 * four-digit year. Reading splits off the time of a date-time field, tries several looser patterns
 * on the date, and stores one TDateTime. The field is written only after date and time have both
 * been accepted, so refused text leaves it unchanged.
 */
#include "platform/ui/locale_date.h"

#include <QStringList>
#include <QTime>

#include <optional>

#include "platform/db/database_error.h"
#include "platform/db/date_time.h"
#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"

namespace {

// The locale's short form, its year written with four digits.
QString DatePattern(const QLocale& locale) {
  QString pattern = locale.dateFormat(QLocale::ShortFormat);
  // The check keeps a year that already has four letters from being doubled: "dd.MM.yy" becomes
  // "dd.MM.yyyy", while "dd.MM.yyyy" stays.
  if (!pattern.contains(QStringLiteral("yyyy"))) pattern.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return pattern;
}

// Looser forms of a pattern: one-digit days and months, a two-digit year.
QStringList ReadPatterns(const QLocale& locale) {
  const QString full = DatePattern(locale);
  QString loose = full;
  loose.replace(QStringLiteral("dd"), QStringLiteral("d")).replace(QStringLiteral("MM"), QStringLiteral("M"));
  QString shortYear = loose;
  shortYear.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
  return {full, loose, shortYear, QStringLiteral("yyyy-MM-dd")};
}

// The first pattern that fits wins. The order matters: index 2 must stay the two-digit year
// pattern, as the century is corrected for that one alone.
std::optional<QDate> ReadDate(const QString& text, const QLocale& locale, const QDate& today) {
  const QStringList patterns = ReadPatterns(locale);
  for (qsizetype i = 0; i < patterns.size(); ++i) {
    QDate date = QDate::fromString(text, patterns[i]);
    if (!date.isValid()) continue;
    // A two-digit year is read in the last century by Qt; it is meant close to today.
    if (i == 2) {
      const int year = date.year() % 100;
      // Starts in today's century and moves by 100 where needed. With today in 2024, "24" stays
      // 2024, while "35" gives 2035, beyond 2034, and becomes 1935. With today in 2095, "04" gives
      // 2004, not after 2005, and becomes 2104.
      int full = today.year() - today.year() % 100 + year;
      if (full > today.year() + 10) full -= 100;
      if (full <= today.year() - 90) full += 100;
      date = QDate(full, date.month(), date.day());
    }
    if (date.isValid()) return date;
  }
  return std::nullopt;
}

}  // namespace

bool IsDateField(const TField& field) { return field.DataType() == ftDate || field.DataType() == ftDateTime; }

QString LocaleDateText(const TField& field, const QLocale& locale) {
  if (field.IsNull()) return {};
  const TDateParts parts = DecodeDateTime(field.AsDateTime());
  QString text = locale.toString(QDate(parts.Year, parts.Month, parts.Day), DatePattern(locale));
  if (field.DataType() == ftDateTime)
    text += QLatin1Char(' ') + QTime(parts.Hour, parts.Minute, parts.Second).toString(QStringLiteral("HH:mm:ss"));
  return text;
}

void SetLocaleDateText(TField& field, const QString& text, const QLocale& locale, const QDate& today) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) {
    field.Clear();
    return;
  }
  QString datePart = trimmed;
  // Midnight stands when no time is written. A time that fits neither form below leaves this
  // invalid, which refuses the whole text.
  QTime time(0, 0);
  if (field.DataType() == ftDateTime) {
    const qsizetype blank = trimmed.indexOf(QLatin1Char(' '));
    if (blank > 0) {
      datePart = trimmed.left(blank);
      const QString timePart = trimmed.mid(blank + 1).trimmed();
      time = QTime::fromString(timePart, QStringLiteral("H:mm:ss"));
      if (!time.isValid()) time = QTime::fromString(timePart, QStringLiteral("H:mm"));
    }
  }
  const std::optional<QDate> date = ReadDate(datePart, locale, today);
  const std::optional<TDateTime> day =
      date && time.isValid() ? TryEncodeDate(date->year(), date->month(), date->day()) : std::nullopt;
  if (!day) {
    const QString example = locale.toString(QDate(2024, 3, 15), DatePattern(locale));
    throw EDatabaseError(TDbErrorKind::UserText,
                         QStringLiteral("\u201E%1\u201C ist kein Datum. Bitte geben Sie im Feld %2 ein Datum wie %3 ein.")
                             .arg(trimmed, AnsiToQString(field.DisplayLabel()), example)
                             .toStdString());
  }
  // The time is added as a fraction of a day: 06:00 is 21600000 ms, so 0.25.
  field.SetAsDateTime(*day + static_cast<double>(time.msecsSinceStartOfDay()) / 86400000.0);
}
