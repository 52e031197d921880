// dbftool dump: the records of a table as CSV (RFC 4180) in UTF-8.

#include <charconv>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "platform/os/memory_stream.h"
#include "tools/dbftool/command.h"

namespace {

constexpr const char* kLineEnd = "\r\n";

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

// Writes the table's values as CSV text; text is converted from the table's code page.
class TCsvDumper {
 public:
  TCsvDumper(TDbfFile& Table, std::ostream& Err) : FTable(Table), FErr(Err) {
    FCodePage = static_cast<std::uint32_t>(Table.UseCodePage());
    if (!os::CodePageInstalled(FCodePage)) {
      FErr << "dbftool: code page " << FCodePage
           << " is not installed; text is shown as in the ANSI code page\n";
      FCodePage = 0;
    }
  }

  std::string Utf8(const std::string& text) const {
    std::optional<std::string> converted = os::ToUtf8(FCodePage, text);
    return converted ? *converted : std::string();
  }

  // The value of one field in record image Record; empty when the field has none.
  std::string Value(int Column, const std::uint8_t* Record) {
    const TDbfFieldDef& def = *FTable.FieldDefs()[Column];
    const char letter = def.NativeFieldType();
    const std::uint8_t* bytes = Record + def.Offset();
    if (!FTable.GetFieldData(Column, def.FieldType(), Record, nullptr, false)) return std::string();
    switch (letter) {
      case 'N': case 'F': {
        const std::string text = StringValue(Column, Record);
        return text.substr(text.find_first_not_of(' '));
      }
      case 'L': {
        std::int16_t value = 0;
        if (!FTable.GetFieldData(Column, ftBoolean, Record, &value, false)) return std::string();
        return value != 0 ? "T" : "F";
      }
      case 'D': {
        TDateTime value = 0;
        FTable.GetFieldData(Column, ftDate, Record, &value, false);
        return DateToText(value);
      }
      case '@': case 'T': {
        TDateTime value = 0;
        FTable.GetFieldData(Column, ftDateTime, Record, &value, false);
        return DateTimeToText(value);
      }
      case 'I': case '+': {
        std::int32_t value = 0;
        FTable.GetFieldData(Column, ftInteger, Record, &value, false);
        return std::to_string(value);
      }
      case 'O': {
        double value = 0;
        FTable.GetFieldData(Column, ftFloat, Record, &value, false);
        return DoubleText(value);
      }
      case 'Y': {
        std::int64_t amount = 0;
        FTable.GetFieldData(Column, ftBCD, Record, &amount, false);
        return CurrencyText(amount);
      }
      case '0': {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string hex;
        for (int i = 0; i < def.Size(); ++i) {
          hex += kHex[bytes[i] >> 4];
          hex += kHex[bytes[i] & 0x0F];
        }
        return hex;
      }
      default:
        break;
    }
    if (def.IsBlob()) {
      if (letter == 'B' && FTable.DbfVersion() == xFoxPro) {
        double value = 0;
        FTable.GetFieldData(Column, ftFloat, Record, &value, false);
        return DoubleText(value);
      }
      return MemoText(Column, Record);
    }
    return Utf8(StringValue(Column, Record));
  }

 private:
  // The field's text without trailing blanks.
  std::string StringValue(int Column, const std::uint8_t* Record) {
    std::string text(static_cast<std::size_t>(FTable.FieldDefs()[Column]->Size()) + 1, '\0');
    FTable.GetFieldData(Column, ftString, Record, text.data(), false);
    return text.c_str();
  }

  std::string MemoText(int Column, const std::uint8_t* Record) {
    std::int32_t block = 0;
    if (!FTable.GetFieldData(Column, ftInteger, Record, &block, false) || FTable.MemoFile() == nullptr)
      return std::string();
    os::TMemoryStream memo;
    FTable.MemoFile()->ReadMemo(block, memo);
    return Utf8(std::string(memo.Bytes().begin(), memo.Bytes().end()));
  }

  TDbfFile& FTable;
  std::ostream& FErr;
  std::uint32_t FCodePage = 0;
};

}  // namespace

int RunDumpCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  bool withDeleted = false;
  std::vector<std::string> files;
  for (const std::string& arg : Args) {
    if (arg == "--deleted") withDeleted = true;
    else files.push_back(arg);
  }
  if (files.size() != 1) {
    Err << "Usage: dbftool dump FILE [--deleted]\n";
    return 2;
  }
  TDbfFile table;
  table.SetFileName(files[0]);
  table.SetMode(pfReadOnly);
  table.Open();
  if (table.ForceClose()) {
    Err << "dbftool: " << files[0] << ": the table has no usable header (header or record size 0)\n";
    return 1;
  }
  TCsvDumper dumper(table, Err);
  const TDbfFieldDefs& fields = table.FieldDefs();
  // The null flags are bookkeeping of the table, not a column of values.
  std::vector<int> columns;
  for (int i = 0; i < fields.Count(); ++i)
    if (fields.GetItem(i) != table.NullField()) columns.push_back(i);

  std::string line = withDeleted ? "_deleted" : "";
  for (int column : columns) {
    if (withDeleted || column != columns.front()) line += ',';
    line += CsvField(dumper.Utf8(fields.GetItem(column)->FieldName()));
  }
  Out << line << kLineEnd;

  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  const std::int32_t count = table.RecordCount();
  for (std::int32_t recNo = 1; recNo <= count; ++recNo) {
    if (table.ReadRecord(recNo, record.data()) != table.RecordSize()) break;
    const bool deleted = record[0] == '*';
    if (deleted && !withDeleted) continue;
    line.clear();
    if (withDeleted) line = deleted ? "*" : "";
    bool first = !withDeleted;
    for (int column : columns) {
      if (!first) line += ',';
      first = false;
      line += CsvField(dumper.Value(column, record.data()));
    }
    Out << line << kLineEnd;
  }
  return 0;
}
