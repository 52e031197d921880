#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

class TField;

// Date fields as the user writes them: the locale's short date form with a four-digit year
// ("15.03.2024" in German), date-time fields with the time after it. The table keeps its own
// format whatever the locale.
bool IsDateField(const TField& field);
// The field's value as the user reads it; empty when it has none.
QString LocaleDateText(const TField& field, const QLocale& locale = QLocale());
// Writes text in the user's form into the field (an empty text empties it). Days and months
// may have one digit, the year two ("15.3.24"; it is taken within 89 years before and 10 after
// `today`); the form "2024-03-15" is taken too. Anything else raises EDatabaseError with a
// German message naming the field.
void SetLocaleDateText(TField& field, const QString& text, const QLocale& locale = QLocale(),
                       const QDate& today = QDate::currentDate());
