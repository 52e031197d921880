#include "tools/dbftool/csv_dumper.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/memory_stream.h"
#include "tools/dbftool/message_text.h"

namespace {
bool IsDigitText(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A decimal number as a number field holds it: sign, digits, point, digits, exponent.
bool IsNumberText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const std::size_t integerStart = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  std::size_t digits = i - integerStart;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fractionStart = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    digits += i - fractionStart;
  }
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (!IsDigitText(text.substr(i))) return false;
    i = text.size();
  }
  return i == text.size();
}


}  // namespace

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string CsvField(const std::string& value) {
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

std::string DoubleText(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// An amount in units of 1/10,000, exactly.
std::string CurrencyText(std::int64_t amount) {
  const bool negative = amount < 0;
  const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(amount) + 1 : static_cast<std::uint64_t>(amount);
  std::string fraction = std::to_string(magnitude % 10000);
  fraction.insert(0, 4 - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

// Why the stored text of a field (of a kind stored as text) is not a value of its kind; empty
// when it is one. Zero bytes that end a character field are padding some programs write; in
// any other field a zero byte is damage.
std::string TextDamage(char Letter, std::string_view Stored) {
  const std::size_t nul = Stored.find('\0');
  const bool hasNul = nul != std::string_view::npos;
  const std::string_view text = Trimmed(Stored.substr(0, nul));
  switch (Letter) {
    case 'C':
      return hasNul && Stored.find_first_not_of('\0', nul) != std::string_view::npos ? "a zero byte inside the text" : "";
    case 'N': case 'F':
      return hasNul || !IsNumberText(text) ? "not a number" : "";
    case 'D': {
      const bool date = !hasNul && text.size() == 8 && IsDigitText(text) &&
                        TryEncodeDate(std::stoi(std::string(text.substr(0, 4))), std::stoi(std::string(text.substr(4, 2))),
                                      std::stoi(std::string(text.substr(6, 2)))).has_value();
      return date ? "" : "not a date";
    }
    case 'L':
      return !hasNul && text.size() == 1 && std::string_view("TtFfYyNn?").find(text[0]) != std::string_view::npos
                 ? ""
                 : "not a logical value";
    case 'M': case 'G': case 'B':
      return hasNul || !IsDigitText(text) ? "not a memo block number" : "";
    default:
      return "";
  }
}

std::vector<int> TCsvDumper::Columns() const {
  // The null flags are bookkeeping of the table, not a column of values.
  std::vector<int> columns;
  const TDbfFieldDefs& fields = FTable.FieldDefs();
  for (int i = 0; i < fields.Count(); ++i)
    if (fields.GetItem(i) != FTable.NullField()) columns.push_back(i);
  return columns;
}

std::string TCsvDumper::HeaderLine(const std::string& Lead) const {
  std::string line = Lead;
  bool first = Lead.empty();
  for (int column : Columns()) {
    if (!first) line += ',';
    first = false;
    line += CsvField(Utf8(FTable.FieldDefs().GetItem(column)->FieldName()));
  }
  return line + kCsvLineEnd;
}

std::string TCsvDumper::RecordLine(std::int32_t RecNo, const std::uint8_t* Record, const std::optional<std::string>& Lead) {
  // A damaged value is reported and shown empty; the line goes on.
  std::string line = Lead.value_or("");
  bool first = !Lead.has_value();
  for (int column : Columns()) {
    if (!first) line += ',';
    first = false;
    std::string damage;
    line += CsvField(Value(column, Record, damage));
    if (!damage.empty())
      FErr << "dbftool: warning: record " << RecNo << ", field " << Utf8(FTable.FieldDefs().GetItem(column)->FieldName())
           << ": " << damage << '\n';
  }
  return line + kCsvLineEnd;
}
