#pragma once

#include <QLocale>
#include <QString>

class TField;

// Number fields as the user writes them: the locale's decimal separator and minus sign, and
// for numbers with decimals the grouping of thousands ("1.234,50" in German). Whole numbers
// (counts, years, postal or customer numbers) are shown without grouping. The table keeps its
// own format whatever the locale.
bool IsNumberField(const TField& field);
// The field's value as the user reads it; empty when it has none.
QString LocaleNumberText(const TField& field, const QLocale& locale = QLocale());
// Writes text in the user's form into the field (an empty text empties it); the grouping may
// be written or left out, but where it is written it must stand every three digits ("1.234"
// is a thousand in German, "1.5" is refused rather than guessed). Text that is no number in
// that form raises EDatabaseError with a German message naming the field.
void SetLocaleNumberText(TField& field, const QString& text, const QLocale& locale = QLocale());
