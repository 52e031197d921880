#include "tools/dbftool/csv_dumper.h"

#include <ostream>

namespace {

// A comma, quote or line break makes a CSV value quoted (one pass; find_first_of would search
// the four characters for every byte).
bool NeedsQuotes(std::string_view value) {
  for (const char c : value)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

}  // namespace

std::string CsvField(const std::string& value) {
  std::string field;
  AppendCsvField(value, field);
  return field;
}

void AppendCsvField(std::string_view value, std::string& Out) {
  if (!NeedsQuotes(value)) {
    Out += value;
    return;
  }
  Out += '"';
  for (const char c : value) {
    if (c == '"') Out += '"';
    Out += c;
  }
  Out += '"';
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
  std::string line;
  AppendRecordLine(RecNo, Record, Lead ? std::optional<std::string_view>(*Lead) : std::nullopt, line);
  return line;
}

void TCsvDumper::AppendRecordLine(std::int32_t RecNo, const std::uint8_t* Record,
                                  const std::optional<std::string_view>& Lead, std::string& Out) {
  // A damaged value is reported and shown empty; the line goes on.
  if (Lead) Out += *Lead;
  bool first = !Lead.has_value();
  for (int column : FValues.Columns()) {
    if (!first) Out += ',';
    first = false;
    const std::size_t start = Out.size();
    if (FValues.AppendPlainText(column, Record, Out)) {
      // Quoting is rare: the text is looked at where it was put and quoted only when it must be.
      const std::string_view text(Out.data() + start, Out.size() - start);
      if (NeedsQuotes(text)) {
        const std::string plain(text);
        Out.resize(start);
        AppendCsvField(plain, Out);
      }
      continue;
    }
    FValues.Read(RecNo, column, Record, FValue);
    AppendCsvField(FValue.Kind == TFieldValue::fvBlob ? HexText(FValue.Text) : FValue.Text, Out);
  }
  Out += kCsvLineEnd;
}
