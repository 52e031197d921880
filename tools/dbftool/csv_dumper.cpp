#include "tools/dbftool/csv_dumper.h"

#include <ostream>

std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string TCsvDumper::HeaderLine(const std::string& Lead) const {
  std::string line = Lead;
  bool first = Lead.empty();
  for (int column : FValues.Columns()) {
    if (!first) line += ',';
    first = false;
    line += CsvField(FValues.FieldName(column));
  }
  return line + kCsvLineEnd;
}

std::string TCsvDumper::RecordLine(std::int32_t RecNo, const std::uint8_t* Record, const std::optional<std::string>& Lead) {
  // A damaged value is reported and shown empty; the line goes on.
  std::string line = Lead.value_or("");
  bool first = !Lead.has_value();
  for (int column : FValues.Columns()) {
    if (!first) line += ',';
    first = false;
    std::string damage;
    line += CsvField(Value(column, Record, damage));
    if (!damage.empty())
      FErr << "dbftool: warning: record " << RecNo << ", field " << FValues.FieldName(column) << ": " << damage << '\n';
  }
  return line + kCsvLineEnd;
}
