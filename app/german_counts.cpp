#include "app/german_counts.h"

#include <QLocale>

namespace {

QString Counted(std::int64_t count, const char* one, const char* many) {
  return GroupedNumber(count) + QLatin1Char(' ') + QString::fromUtf8(count == 1 ? one : many);
}

}  // namespace

QString GroupedNumber(std::int64_t count) {
  // The German form whatever the user's locale: the sentences around it are German too.
  return QLocale(QLocale::German, QLocale::Germany).toString(static_cast<qlonglong>(count));
}

QString RecordsText(std::int64_t count) { return Counted(count, "Datensatz", "Datensätze"); }

QString LinesText(std::int64_t count) { return Counted(count, "Zeile", "Zeilen"); }

QString RecordsMissingText(std::int64_t count) { return Counted(count, "Datensatz fehlt", "Datensätze fehlen"); }
