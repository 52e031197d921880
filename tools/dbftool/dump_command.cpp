// dbftool dump: the records of a table as CSV (RFC 4180) in UTF-8.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/index/index_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "platform/os/memory_stream.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/key_range.h"
#include "tools/dbftool/message_text.h"
#include "tools/dbftool/record_walk.h"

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

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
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

  // The value of one field in record image Record; empty when the field has none. Damage
  // says why the stored bytes are no value of the field (the value is empty then), or that a
  // memo could not be read whole (the value is what could be read).
  std::string Value(int Column, const std::uint8_t* Record, std::string& Damage) {
    const TDbfFieldDef& def = *FTable.FieldDefs()[Column];
    const char letter = def.NativeFieldType();
    const std::uint8_t* bytes = Record + def.Offset();
    if (!FTable.GetFieldData(Column, def.FieldType(), Record, nullptr, false)) return std::string();
    const bool storedAsText = (letter == 'M' && def.Size() != 4) || (letter == 'B' && FTable.DbfVersion() != xFoxPro) ||
                              std::string_view("CNFLDG").find(letter) != std::string_view::npos;
    if (storedAsText) {
      const std::string_view stored(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(def.Size()));
      const std::string damage = TextDamage(letter, stored);
      if (!damage.empty()) {
        Damage = damage + ": " + BytesInMessage(Utf8(std::string(stored)));
        return std::string();
      }
    }
    switch (letter) {
      case 'N': case 'F':
        return std::string(Trimmed(StringValue(Column, Record)));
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
      return MemoText(Column, Record, Damage);
    }
    return Utf8(StringValue(Column, Record));
  }

 private:
  // The field's text without trailing blanks (nor the zero bytes some programs pad with).
  std::string StringValue(int Column, const std::uint8_t* Record) {
    std::string text(static_cast<std::size_t>(FTable.FieldDefs()[Column]->Size()) + 1, '\0');
    FTable.GetFieldData(Column, ftString, Record, text.data(), false);
    text.resize(std::strlen(text.c_str()));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  std::string MemoText(int Column, const std::uint8_t* Record, std::string& Damage) {
    std::int32_t block = 0;
    if (!FTable.GetFieldData(Column, ftInteger, Record, &block, false) || block == 0) return std::string();
    if (FTable.MemoFile() == nullptr) {
      Damage = "memo block " + std::to_string(block) + ", but the table has no memo file";
      return std::string();
    }
    os::TMemoryStream memo;
    if (!FTable.MemoFile()->ReadMemo(block, memo))
      Damage = "the memo at block " + std::to_string(block) +
               " cannot be read whole from the damaged memo file; shown as far as it goes";
    return Utf8(std::string(memo.Bytes().begin(), memo.Bytes().end()));
  }

  TDbfFile& FTable;
  std::ostream& FErr;
  std::uint32_t FCodePage = 0;
};

// The order and key range of a dump, from --order, --from and --to.
struct TDumpOrder {
  std::string Name;
  std::string From, To;
};

// Hands the records to Visit in the order of the named index (within the key range), or in
// physical order without one. False, with a message on Err, when the order cannot be used.
bool ForEachRecordInOrder(TDbfFile& Table, const TDumpOrder& Order, std::ostream& Err,
                          const std::function<void(std::int32_t, const std::vector<std::uint8_t>&)>& Visit) {
  if (Order.Name.empty()) {
    ForEachRecord(Table, Err, Visit);
    return true;
  }
  const bool ownFile = Order.Name.find('.') != std::string::npos;
  const std::string name =
      ownFile ? std::filesystem::absolute(Order.Name).lexically_normal().string() : Order.Name;
  TIndexFile* file = ownFile ? OpenIndex(Table, name, "", {}, false) : GetIndexFile(Table, name);
  if (file == nullptr) {
    Err << "dbftool: the table has no index order \"" << Order.Name << "\"\n";
    return false;
  }
  file->SetIndexName(name);
  TIndexCursor cursor(file);
  SetKeyRangeFromText(*file, Order.From, Order.To, Table.UseCodePage());
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  cursor.First();
  while (cursor.Next()) {
    const std::int32_t recNo = cursor.GetPhysicalRecno();
    if (Table.ReadRecord(recNo, record.data()) < Table.RecordSize()) {
      Err << "dbftool: warning: the index names record " << recNo << ", which the table does not hold whole\n";
      continue;
    }
    Visit(recNo, record);
  }
  return true;
}

}  // namespace

int RunDumpCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  bool withDeleted = false;
  TDumpOrder order;
  std::vector<std::string> files;
  bool usage = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    const bool hasValue = i + 1 < Args.size();
    if (arg == "--deleted") withDeleted = true;
    else if (arg == "--order" && hasValue) order.Name = Args[++i];
    else if (arg == "--from" && hasValue) order.From = Args[++i];
    else if (arg == "--to" && hasValue) order.To = Args[++i];
    else if (arg.rfind("--", 0) == 0) usage = true;
    else files.push_back(arg);
  }
  if (usage || files.size() != 1 || ((!order.From.empty() || !order.To.empty()) && order.Name.empty())) {
    Err << "Usage: dbftool dump FILE [--deleted] [--order NAME [--from KEY] [--to KEY]]\n";
    return 2;
  }
  TDbfFile table;
  table.SetFileName(std::filesystem::absolute(files[0]).lexically_normal().string());
  table.SetMode(pfReadOnly);
  // The production index only when an order asks for it: a damaged index file must not stop a
  // plain dump.
  if (!order.Name.empty()) table.SetProductionIndexOpener(IndexEngineOpener());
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

  // A damaged value is reported and shown empty; the dump goes on.
  const bool walked = ForEachRecordInOrder(table, order, Err, [&](std::int32_t RecNo, const std::vector<std::uint8_t>& Record) {
    const bool deleted = Record[0] == '*';
    if (deleted && !withDeleted) return;
    line.clear();
    if (withDeleted) line = deleted ? "*" : "";
    bool first = !withDeleted;
    for (int column : columns) {
      if (!first) line += ',';
      first = false;
      std::string damage;
      line += CsvField(dumper.Value(column, Record.data(), damage));
      if (!damage.empty())
        Err << "dbftool: warning: record " << RecNo << ", field " << dumper.Utf8(fields.GetItem(column)->FieldName())
            << ": " << damage << '\n';
    }
    Out << line << kLineEnd;
  });
  return walked ? 0 : 1;
}
