#pragma once

#include <QString>

#include <cstdint>

// Counts as German sentences write them: digits grouped by thousands ("30.000") and the noun
// in singular for exactly one.
QString GroupedNumber(std::int64_t count);
// "1 Datensatz", "30.000 Datensätze".
QString RecordsText(std::int64_t count);
// "1 Zeile", "2 Zeilen".
QString LinesText(std::int64_t count);
// "1 Datensatz fehlt", "3 Datensätze fehlen".
QString RecordsMissingText(std::int64_t count);
