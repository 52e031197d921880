#pragma once

#include <QLocale>
#include <QString>

class TField;

// Number fields as the user writes them: the locale's decimal separator and minus sign, no
// grouping of thousands. The table keeps its own format whatever the locale.
bool IsNumberField(const TField& field);
// The field's value as the user reads it ("1234,50" in German); empty when it has none.
QString LocaleNumberText(const TField& field, const QLocale& locale = QLocale());
// Writes text in the user's form into the field (an empty text empties it). Text that is no
// number in that form raises EDatabaseError with a German message naming the field.
void SetLocaleNumberText(TField& field, const QString& text, const QLocale& locale = QLocale());
