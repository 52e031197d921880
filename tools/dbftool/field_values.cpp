/*
 * Decodes the stored bytes of a record's fields into TFieldValue: a kind, the text to show and,
 * for numbers, the number itself. TFieldValueReader settles the code page when it is made. Read
 * then hands each field to ReadValue, which asks whether there is a value, checks stored text for
 * damage and decodes by the field's letter. Damage comes back as a string, so that Read can add
 * record and field to the warning. AppendPlainText is the short way for simple character and
 * number fields; when it returns false, the caller has to use Read.
 */
#include "tools/dbftool/field_values.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <ostream>

#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "platform/os/memory_stream.h"
#include "platform/os/utf8_byte_table.h"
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
  // Digits on both sides of the point count together: "5." and ".5" are numbers, while "-" and "."
  // are not.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    // IsDigitText refuses empty text, so an exponent needs a digit: "1e5" passes, "1e" and "1e+"
    // do not.
    if (!IsDigitText(text.substr(i))) return false;
    i = text.size();
  }
  return i == text.size();
}

// Memos whose bytes are no text of any code page: all but text memos (a level-25 memo marked
// binary among them).
bool IsBinaryMemo(const TDbfFieldDef& Def) { return Def.IsBlob() && Def.FieldType() != ftMemo; }

// The decimal text of a number field as a number: an integer when it has no decimals and fits,
// else a real.
void SetNumber(TFieldValue& Value, std::int32_t Decimals) {
  std::string_view text = Value.Text;
  // std::from_chars takes a leading minus but no plus, so "+5" would fail without this.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const char* end = text.data() + text.size();
  if (Decimals == 0) {
    // The number must use up the whole text. "12.5" stops at the point and a value beyond 64 bits
    // is out of range; both go on to the real below. Integer may hold a leftover such as 12 by
    // then, so it counts only when Kind is fvInteger.
    const auto integer = std::from_chars(text.data(), end, Value.Integer);
    if (integer.ec == std::errc() && integer.ptr == end) {
      Value.Kind = TFieldValue::fvInteger;
      return;
    }
  }
  const auto real = std::from_chars(text.data(), end, Value.Real);
  // A number no double can hold, such as 1e999, becomes text, and Value.Text still shows it as
  // stored.
  Value.Kind = real.ec == std::errc() && real.ptr == end ? TFieldValue::fvReal : TFieldValue::fvText;
}
}  // namespace

// Has to stay in step with the kinds ReadValue gives. A single value may still differ from its
// column: "12.5" in a number field without decimals is read as a real although the column is named
// integer.
TFieldValue::TKind ColumnKind(const TDbfFile& Table, int Column) {
  const TDbfFieldDef& def = *Table.FieldDefs()[Column];
  switch (def.NativeFieldType()) {
    case 'N': case 'F':
      return def.Precision() == 0 ? TFieldValue::fvInteger : TFieldValue::fvReal;
    case 'L': case 'I': case '+':
      return TFieldValue::fvInteger;
    case 'O': case 'Y':
      return TFieldValue::fvReal;
    case 'Q': case '0':
      return TFieldValue::fvBlob;
    case 'B':
      // The letter B means a floating-point number at level 25 and bytes at other levels;
      // ReadValue parts the two by the same test.
      return Table.DbfVersion() == xFoxPro ? TFieldValue::fvReal : TFieldValue::fvBlob;
    default:
      return IsBinaryMemo(def) ? TFieldValue::fvBlob : TFieldValue::fvText;
  }
}

// The result points into the text passed in and must not outlive it. Only blanks are cut, not tabs
// or zero bytes.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string DoubleText(double value) {
  char buffer[64];
  // Without a format or precision, std::to_chars writes the shortest text that reads back as the
  // same double: 0.1 gives "0.1". Such text fits easily into 64 characters.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string CurrencyText(std::int64_t amount) {
  const bool negative = amount < 0;
  // The sign is turned in unsigned arithmetic, because the lowest 64-bit amount has no positive
  // counterpart and negating it as signed would overflow.
  const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(amount) + 1 : static_cast<std::uint64_t>(amount);
  std::string fraction = std::to_string(magnitude % 10000);
  // Puts back the zeros that to_string leaves out: an amount of 5 gives "0.0005", and -12345 gives
  // "-1.2345".
  fraction.insert(0, 4 - fraction.size(), '0');
  return (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
}

// Zero bytes that end a character field are padding some programs write; in any other field a
// zero byte is damage.
std::string TextDamage(char Letter, std::string_view Stored) {
  // Without a zero byte nul is npos, and the substr below takes the whole field.
  const std::size_t nul = Stored.find('\0');
  const bool hasNul = nul != std::string_view::npos;
  const std::string_view text = Trimmed(Stored.substr(0, nul));
  switch (Letter) {
    case 'C':
      // Looks for anything but zeros after the first zero: "AB" followed by zeros up to the end
      // passes, but a letter or even a blank after a zero is damage.
      return hasNul && Stored.find_first_not_of('\0', nul) != std::string_view::npos ? "a zero byte inside the text" : "";
    case 'N': case 'F':
      // Blank text is no number either, so ask only about fields known to hold a value, as
      // ReadValue does.
      return hasNul || !IsNumberText(text) ? "not a number" : "";
    case 'D': {
      // Reads digits without checking them; the size and digit tests come first in the condition
      // below, and && stops before the calls if either fails.
      const auto number = [text](std::size_t At, std::size_t Length) {
        int value = 0;
        for (std::size_t i = At; i < At + Length; ++i) value = value * 10 + (text[i] - '0');
        return value;
      };
      // "20230229" passes as eight digits and fails only in TryEncodeDate, as 2023 has no 29
      // February.
      const bool date = !hasNul && text.size() == 8 && IsDigitText(text) &&
                        TryEncodeDate(number(0, 4), number(4, 2), number(6, 2)).has_value();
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

std::string HexText(std::string_view Bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string hex;
  hex.reserve(Bytes.size() * 2);
  for (const char c : Bytes) {
    // char may be signed; without the cast a byte from 0x80 up would give a negative index. 0x9C
    // gives "9C".
    const auto b = static_cast<std::uint8_t>(c);
    hex += kHex[b >> 4];
    hex += kHex[b & 0x0F];
  }
  return hex;
}

TFieldValueReader::TFieldValueReader(TDbfFile& Table, std::ostream& Err) : FTable(Table), FErr(Err) {
  FCodePage = static_cast<std::uint32_t>(Table.UseCodePage());
  if (!Table.LanguageNote().empty()) Err << "dbftool: note: " << Table.LanguageNote() << '\n';
  if (!os::CodePageInstalled(FCodePage)) {
    Err << "dbftool: code page " << FCodePage << " is not installed; text is shown as in the ANSI code page\n";
    // Must come before the byte table is fetched, so that the table and the conversions in
    // AppendUtf8 use the same code page.
    FCodePage = 0;
  }
  FUtf8Table = os::TUtf8ByteTable::For(FCodePage);
  // The null flags are bookkeeping of the table, not a column of values.
  const TDbfFieldDefs& fields = FTable.FieldDefs();
  // FColumns holds field indexes, not a running count: with the null flags at index 2 of four
  // fields it is 0, 1, 3.
  for (int i = 0; i < fields.Count(); ++i)
    if (fields.GetItem(i) != FTable.NullField()) FColumns.push_back(i);
}

std::string TFieldValueReader::FieldName(int Column) const { return Utf8(FTable.FieldDefs().GetItem(Column)->FieldName()); }

std::string TFieldValueReader::Utf8(std::string_view text) const {
  std::string utf8;
  AppendUtf8(text, utf8);
  return utf8;
}

void TFieldValueReader::AppendUtf8(std::string_view text, std::string& Out) const {
  if (FUtf8Table != nullptr) {
    FUtf8Table->Append(text, Out);
    return;
  }
  // Text that cannot be converted adds nothing to Out.
  if (const std::optional<std::string> converted = os::ToUtf8(FCodePage, text)) Out.append(*converted);
}

TFieldValue TFieldValueReader::Read(std::int32_t RecNo, int Column, const std::uint8_t* Record) {
  TFieldValue value;
  Read(RecNo, Column, Record, value);
  return value;
}

void TFieldValueReader::Read(std::int32_t RecNo, int Column, const std::uint8_t* Record, TFieldValue& Value) {
  // Only Kind and Text are reset. Integer and Real keep what the previous field left, so they may
  // be read only under the matching kind. ReadValue counts on this start: returning early means
  // null, and several kinds append to Text.
  Value.Kind = TFieldValue::fvNull;
  Value.Text.clear();
  std::string damage;
  ReadValue(Column, Record, Value, damage);
  if (!damage.empty())
    FErr << "dbftool: warning: record " << RecNo << ", field " << FieldName(Column) << ": " << damage << '\n';
}

void TFieldValueReader::ReadValue(int Column, const std::uint8_t* Record, TFieldValue& Value, std::string& Damage) {
  const TDbfFieldDef& def = *FTable.FieldDefs()[Column];
  const char letter = def.NativeFieldType();
  const std::uint8_t* bytes = Record + def.Offset();
  const bool storedAsText = FTable.StoredAsText(def);
  // Character fields and dates are read where they lie, which also says whether they hold a
  // value; the other kinds ask the table.
  const bool inPlace = storedAsText && ((letter == 'C' && !def.IsVarLength()) || letter == 'D');
  const std::optional<std::string_view> textBytes = inPlace ? FTable.StringFieldBytes(def, Record) : std::nullopt;
  const bool present = inPlace ? textBytes && !textBytes->empty()
                               : FTable.GetFieldData(Column, def.FieldType(), Record, nullptr, false);
  const std::string_view stored(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(def.Size()));
  // A day that does not exist reads as no value, but is damage all the same; blanks and zeros
  // are how dates are left empty.
  const bool impossibleDate =
      !present && letter == 'D' && Trimmed(stored).find_first_not_of('0') != std::string_view::npos;
  // An impossible date goes on without a value only to have TextDamage word the warning; it still
  // ends as null.
  if (!present && !impossibleDate) return;
  // A date that holds a value is a day that exists: eight digits are all it must still be.
  const bool plainDate = letter == 'D' && present && Trimmed(stored).size() == 8 && IsDigitText(Trimmed(stored));
  // A plain date skips the check, which would encode the same day once more.
  if (storedAsText && !plainDate) {
    const std::string damage = TextDamage(letter, stored);
    if (!damage.empty()) {
      Damage = damage + ": " + BytesInMessage(Utf8(stored));
      // Value is still null here: damaged text is reported but not handed on.
      return;
    }
  }
  if (!present) return;
  switch (letter) {
    case 'C':
      // Character fields that were not read in place, varchars among them, have no textBytes and
      // go on to StoredString at the end.
      if (!textBytes) break;
      {
        // A zero byte ends the text (the padding some programs write).
        const std::string_view text = textBytes->substr(0, textBytes->find('\0'));
        Value.Kind = TFieldValue::fvText;
        // For nothing but blanks find_last_not_of returns npos, and npos + 1 is 0, so the text
        // comes out empty.
        AppendUtf8(text.substr(0, text.find_last_not_of(' ') + 1), Value.Text);
      }
      return;
    case 'N': case 'F':
      // The stored text was found to be a number above: it is taken as it stands.
      Value.Text.assign(Trimmed(FTable.StringFieldBytes(def, Record).value_or(std::string_view())));
      SetNumber(Value, def.Precision());
      return;
    case 'L': {
      std::int16_t flag = 0;
      if (!FTable.GetFieldData(Column, ftBoolean, Record, &flag, false)) return;
      Value.Kind = TFieldValue::fvInteger;
      Value.Integer = flag != 0 ? 1 : 0;
      Value.Text.assign(flag != 0 ? "T" : "F");
      return;
    }
    case 'D': {
      // Stored as YYYYMMDD, a day that exists.
      const std::string_view digits = Trimmed(stored);
      Value.Kind = TFieldValue::fvText;
      // "20240131" becomes "2024-01-31".
      Value.Text.append(digits.substr(0, 4)).append(1, '-').append(digits.substr(4, 2)).append(1, '-').append(digits.substr(6, 2));
      return;
    }
    case '@': case 'T': {
      TDateTime moment = 0;
      FTable.GetFieldData(Column, ftDateTime, Record, &moment, false);
      Value.Kind = TFieldValue::fvText;
      Value.Text = DateTimeToText(moment);
      return;
    }
    case 'I': case '+': {
      std::int32_t integer = 0;
      FTable.GetFieldData(Column, ftInteger, Record, &integer, false);
      Value.Kind = TFieldValue::fvInteger;
      Value.Integer = integer;
      Value.Text = std::to_string(integer);
      return;
    }
    case 'O': {
      FTable.GetFieldData(Column, ftFloat, Record, &Value.Real, false);
      Value.Kind = TFieldValue::fvReal;
      Value.Text = DoubleText(Value.Real);
      return;
    }
    case 'Y': {
      std::int64_t amount = 0;
      FTable.GetFieldData(Column, ftBCD, Record, &amount, false);
      Value.Kind = TFieldValue::fvReal;
      // The double may be rounded for large amounts; the text is made from the whole number and
      // stays exact. An amount of 12345 gives 1.2345 in both.
      Value.Real = static_cast<double>(amount) / 10000.0;
      Value.Text = CurrencyText(amount);
      return;
    }
    case '0':
      Value.Kind = TFieldValue::fvBlob;
      Value.Text.assign(stored);
      return;
    case 'Q': {
      Value.Text.assign(static_cast<std::size_t>(def.Size()) + 1, '\0');
      FTable.GetFieldData(Column, ftVarBytes, Record, Value.Text.data(), false);
      // The length is read from the record and may be wrong, so it is held within the field: in a
      // field of 20 bytes, 300 becomes 20 and -1 becomes 0.
      Value.Text.resize(static_cast<std::size_t>(std::clamp(FTable.VarLength(def, Record), 0, def.Size())));
      Value.Kind = TFieldValue::fvBlob;
      return;
    }
    case 'B':
      if (FTable.DbfVersion() == xFoxPro) {
        FTable.GetFieldData(Column, ftFloat, Record, &Value.Real, false);
        Value.Kind = TFieldValue::fvReal;
        Value.Text = DoubleText(Value.Real);
        return;
      }
      // At other levels the field is a memo and is read below.
      break;
    default:
      break;
  }
  if (def.IsBlob()) {
    // Unlike damaged text, a damaged memo does not end the reading: Damage is reported and the
    // part that was read becomes the value.
    std::string memo = MemoBytes(Column, Record, Damage);
    // An empty memo is no value, as a memo that was never written.
    if (memo.empty()) return;
    const bool binary = IsBinaryMemo(def);
    Value.Kind = binary ? TFieldValue::fvBlob : TFieldValue::fvText;
    // Binary memos keep their bytes; converting them as text would change them.
    if (binary) Value.Text = std::move(memo);
    else AppendUtf8(memo, Value.Text);
    return;
  }
  Value.Kind = TFieldValue::fvText;
  AppendUtf8(StoredString(Column, Record), Value.Text);
}

bool TFieldValueReader::AppendPlainText(int Column, const std::uint8_t* Record, std::string& Out) const {
  const TDbfFieldDef& def = *FTable.FieldDefs()[Column];
  const char letter = def.NativeFieldType();
  const bool text = letter == 'C' && FUtf8Table != nullptr;
  // Without a byte table character fields are left to Read. Numbers need no table, as their
  // accepted characters are plain ASCII. All tests come before the first append, since a caller
  // who gets false still has Out in use.
  if ((!text && letter != 'N' && letter != 'F') || def.IsVarLength()) return false;
  // A zero byte is padding or damage: Read tells them apart.
  if (std::memchr(Record + def.Offset(), 0, static_cast<std::size_t>(def.Size())) != nullptr) return false;
  const std::optional<std::string_view> bytes = FTable.StringFieldBytes(def, Record);
  if (!bytes) return false;
  if (!text) {
    // Blanks, stars and damage are Read's.
    const std::string_view number = Trimmed(*bytes);
    if (!IsNumberText(number)) return false;
    // Added as written, plus sign and trailing zeros included, which is also what Read puts into
    // Text.
    Out += number;
    return true;
  }
  FUtf8Table->Append(bytes->substr(0, bytes->find_last_not_of(' ') + 1), Out);
  return true;
}

std::string TFieldValueReader::StoredString(int Column, const std::uint8_t* Record) {
  // One byte more than the field, for the zero that ends the string; strlen below then finds the
  // end even when the field is full.
  std::string text(static_cast<std::size_t>(FTable.FieldDefs()[Column]->Size()) + 1, '\0');
  FTable.GetFieldData(Column, ftString, Record, text.data(), false);
  text.resize(std::strlen(text.c_str()));
  // A varchar keeps its blanks: they are part of the value.
  if (!FTable.FieldDefs()[Column]->IsVarLength()) text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string TFieldValueReader::MemoBytes(int Column, const std::uint8_t* Record, std::string& Damage) {
  std::int32_t block = 0;
  // Block 0 stands for a memo that was never written, which is no damage.
  if (!FTable.GetFieldData(Column, ftInteger, Record, &block, false) || block == 0) return std::string();
  if (FTable.MemoFile() == nullptr) {
    Damage = "memo block " + std::to_string(block) + ", but the table has no memo file";
    return std::string();
  }
  // Filled as far as ReadMemo gets, so the bytes are returned after a failed read too.
  os::TMemoryStream memo;
  if (!FTable.MemoFile()->ReadMemo(block, memo))
    Damage = "the memo at block " + std::to_string(block) +
             " cannot be read whole from the damaged memo file; shown as far as it goes";
  return std::string(memo.Bytes().begin(), memo.Bytes().end());
}
