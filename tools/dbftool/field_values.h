#pragma once

// The values of a table's fields as the tools hand them on: text in UTF-8, numbers as numbers,
// binary memos as their bytes. dbftool's CSV, SQLite and JSON writers all read records through it.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class TDbfFile;
namespace os {
class TUtf8ByteTable;
}

// One field's value. Text is what a CSV cell shows (UTF-8; the stored decimal text of a number
// field; "T"/"F" for a logical; ISO dates), or the raw bytes of a blob.
struct TFieldValue {
  enum TKind { fvNull, fvText, fvInteger, fvReal, fvBlob };
  TKind Kind = fvNull;
  std::string Text;
  std::int64_t Integer = 0;
  double Real = 0;
};

// What kind of value a column holds (fvNull for none it can name): the declared type of a
// column in another database.
TFieldValue::TKind ColumnKind(const TDbfFile& Table, int Column);

// Text without leading and trailing blanks.
std::string_view Trimmed(std::string_view text);
std::string DoubleText(double value);
// An amount in units of 1/10,000, exactly.
std::string CurrencyText(std::int64_t amount);
// Why the stored text of a field (of a kind stored as text) is not a value of its kind; empty
// when it is one.
std::string TextDamage(char Letter, std::string_view Stored);
// Bytes as upper-case hexadecimal digits, two per byte.
std::string HexText(std::string_view Bytes);

// Reads field values from record images of an open table; text is converted from the table's
// code page (a code page that is not installed is reported on Err and read as the ANSI one).
class TFieldValueReader {
 public:
  TFieldValueReader(TDbfFile& Table, std::ostream& Err);

  // The columns of values (every field but the null flags).
  const std::vector<int>& Columns() const { return FColumns; }
  // The field's name in UTF-8.
  std::string FieldName(int Column) const;
  std::string Utf8(std::string_view text) const;
  void AppendUtf8(std::string_view text, std::string& Out) const;

  // The value of one field in record image Record (of record RecNo). Stored bytes that are no
  // value of the field are reported on Err and read as null; a memo that cannot be read whole is
  // reported and read as far as it goes.
  TFieldValue Read(std::int32_t RecNo, int Column, const std::uint8_t* Record);
  // The same into Value, whose text keeps its room from one record to the next.
  void Read(std::int32_t RecNo, int Column, const std::uint8_t* Record, TFieldValue& Value);
  // Read's text of a character field, or of a number field, appended to Out where the field
  // holds plain text (no zero byte; a number as written; a single-byte code page); false, with
  // nothing appended, for every other field and value, which Read tells. The many plain values
  // of a dump go this way without a conversion call or a string each.
  bool AppendPlainText(int Column, const std::uint8_t* Record, std::string& Out) const;

 private:
  // Read's value; Damage says what is wrong with the stored bytes.
  void ReadValue(int Column, const std::uint8_t* Record, TFieldValue& Value, std::string& Damage);
  // The field's text as a string reads it, without trailing blanks (nor the zero bytes some
  // programs pad with); a varchar keeps its blanks.
  std::string StoredString(int Column, const std::uint8_t* Record);
  std::string MemoBytes(int Column, const std::uint8_t* Record, std::string& Damage);

  TDbfFile& FTable;
  std::ostream& FErr;
  std::uint32_t FCodePage = 0;
  // The UTF-8 of the code page's bytes; null for a code page of more than one byte a character.
  const os::TUtf8ByteTable* FUtf8Table = nullptr;
  std::vector<int> FColumns;
};
