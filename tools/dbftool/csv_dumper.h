#pragma once

// Records of a table as CSV (RFC 4180) lines in UTF-8, for dbftool's dump and locate.

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "platform/os/memory_stream.h"
#include "tools/dbftool/message_text.h"

inline constexpr const char* kCsvLineEnd = "\r\n";

// Text without leading and trailing blanks.
std::string_view Trimmed(std::string_view text);
// A value quoted as CSV needs it.
std::string CsvField(const std::string& value);
std::string DoubleText(double value);
// An amount in units of 1/10,000, exactly.
std::string CurrencyText(std::int64_t amount);
// Why the stored text of a field (of a kind stored as text) is not a value of its kind; empty
// when it is one.
std::string TextDamage(char Letter, std::string_view Stored);

// Writes the table's values as CSV text; text is converted from the table's code page.
class TCsvDumper {
 public:
  TCsvDumper(TDbfFile& Table, std::ostream& Err) : FTable(Table), FErr(Err) {
    FCodePage = static_cast<std::uint32_t>(Table.UseCodePage());
    if (!Table.LanguageNote().empty()) FErr << "dbftool: note: " << Table.LanguageNote() << '\n';
    if (!os::CodePageInstalled(FCodePage)) {
      FErr << "dbftool: code page " << FCodePage
           << " is not installed; text is shown as in the ANSI code page\n";
      FCodePage = 0;
    }
  }

  // The columns of values (every field but the null flags).
  std::vector<int> Columns() const;
  // The field names as a CSV line, after Lead (a first column of the caller's) when not empty.
  std::string HeaderLine(const std::string& Lead) const;
  // One record as a CSV line, after Lead when given; damaged values are reported on Err.
  std::string RecordLine(std::int32_t RecNo, const std::uint8_t* Record, const std::optional<std::string>& Lead);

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
    const bool present = FTable.GetFieldData(Column, def.FieldType(), Record, nullptr, false);
    const bool storedAsText = FTable.StoredAsText(def);
    const std::string_view stored(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(def.Size()));
    // A day that does not exist reads as no value, but is damage all the same; blanks and
    // zeros are how dates are left empty.
    const bool impossibleDate =
        !present && letter == 'D' && Trimmed(stored).find_first_not_of('0') != std::string_view::npos;
    if (!present && !impossibleDate) return std::string();
    if (storedAsText) {
      const std::string damage = TextDamage(letter, stored);
      if (!damage.empty()) {
        Damage = damage + ": " + BytesInMessage(Utf8(std::string(stored)));
        return std::string();
      }
    }
    if (!present) return std::string();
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
      case '0':
        return HexText(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(def.Size())));
      case 'Q': {
        std::string value(static_cast<std::size_t>(def.Size()) + 1, '\0');
        FTable.GetFieldData(Column, ftVarBytes, Record, value.data(), false);
        value.resize(static_cast<std::size_t>(FTable.VarLength(def, Record)));
        return HexText(value);
      }
      case 'B':
        if (FTable.DbfVersion() == xFoxPro) {
          double value = 0;
          FTable.GetFieldData(Column, ftFloat, Record, &value, false);
          return DoubleText(value);
        }
        break;
      default:
        break;
    }
    if (def.IsBlob()) {
      std::string memo = MemoText(Column, Record, Damage);
      // Blobs and pictures are no text of any code page.
      return letter == 'W' || letter == 'P' ? HexText(memo) : Utf8(memo);
    }
    return Utf8(StringValue(Column, Record));
  }

 private:
  // The field's text without trailing blanks (nor the zero bytes some programs pad with).
  std::string StringValue(int Column, const std::uint8_t* Record) {
    std::string text(static_cast<std::size_t>(FTable.FieldDefs()[Column]->Size()) + 1, '\0');
    FTable.GetFieldData(Column, ftString, Record, text.data(), false);
    text.resize(std::strlen(text.c_str()));
    // A varchar keeps its blanks: they are part of the value.
    if (!FTable.FieldDefs()[Column]->IsVarLength()) text.erase(text.find_last_not_of(' ') + 1);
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
    return std::string(memo.Bytes().begin(), memo.Bytes().end());
  }

  static std::string HexText(std::string_view Bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    for (const char c : Bytes) {
      const auto b = static_cast<std::uint8_t>(c);
      hex += kHex[b >> 4];
      hex += kHex[b & 0x0F];
    }
    return hex;
  }

  TDbfFile& FTable;
  std::ostream& FErr;
  std::uint32_t FCodePage = 0;
};
