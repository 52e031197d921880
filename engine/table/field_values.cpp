// Field values of a table: how the bytes of one field in a record image become a value of a
// dataset field type and back.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <optional>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/blank_padding.h"
#include "engine/table/byte_order.h"
#include "engine/table/digits.h"
#include "engine/table/field_text_numbers.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/case_mapping.h"

namespace {

// Julian day number = time stamp day number (1 January 0001 is day 1) + this.
constexpr std::int32_t kJulianDayOffset = 1'721'425;
// Currency is stored as a whole number of ten-thousandths: 12.34 becomes 123400.
constexpr std::int64_t kCurrencyScale = 10'000;

// SetFieldData writes zero bytes for a missing value in the binary layouts, and several of them
// are recognized as empty by this test.
bool AllZero(const std::uint8_t* bytes, int count) {
  return std::all_of(bytes, bytes + count, [](std::uint8_t b) { return b == 0; });
}

// How a field keeps its value: as text, or in one of the binary layouts.
enum class TStorage { Text, Integer32, Double64, DateTime64, JulianStamp, Currency, FoxFloat, MemoBlock, VarText };

TStorage StorageOf(const TDbfFieldDef& def, TXBaseVersion version) {
  switch (def.NativeFieldType()) {
    case 'I': case '+': return TStorage::Integer32;
    case 'O': return TStorage::Double64;
    case '@': return TStorage::DateTime64;
    case 'T': return TStorage::JulianStamp;
    case 'Y': return TStorage::Currency;
    case 'B': return version == xFoxPro ? TStorage::FoxFloat : TStorage::Text;
    case 'V': case 'Q': return def.IsVarLength() ? TStorage::VarText : TStorage::Text;
    // Only memo letters can hold a block number; asking the others would cost every text read.
    case 'M': case 'G': case 'W': case 'P': return def.IsBlob() && def.Size() == 4 ? TStorage::MemoBlock : TStorage::Text;
    default: return TStorage::Text;
  }
}

int StorageWidth(TStorage storage) {
  switch (storage) {
    case TStorage::Integer32: case TStorage::MemoBlock: return 4;
    case TStorage::Text: case TStorage::VarText: return 0;
    default: return 8;
  }
}

// --- values on the caller's side ---

std::int64_t RequestedInteger(TFieldType type, const void* src) {
  // The type alone says how many bytes are read, so it must match what src points to: 2 for
  // ftSmallint, ftBoolean and ftWord, 8 for ftLargeint, ftFloat and ftCurrency, 4 for the rest.
  // The copies go through memcpy because src may be unaligned.
  switch (type) {
    case ftSmallint: case ftBoolean: { std::int16_t v; std::memcpy(&v, src, sizeof v); return v; }
    case ftWord: { std::uint16_t v; std::memcpy(&v, src, sizeof v); return v; }
    case ftLargeint: { std::int64_t v; std::memcpy(&v, src, sizeof v); return v; }
    case ftFloat: case ftCurrency: {
      double v;
      std::memcpy(&v, src, sizeof v);
      // The limit lies just below 2^63, from where on llround has no defined result. The negated
      // comparison also catches NaN, which gives 0.
      if (!(std::fabs(v) < 9.2e18)) return 0;
      return std::llround(v);
    }
    default: { std::int32_t v; std::memcpy(&v, src, sizeof v); return v; }
  }
}

double RequestedFloat(TFieldType type, const void* src) {
  switch (type) {
    case ftSmallint: case ftInteger: case ftAutoInc: case ftLargeint:
      return static_cast<double>(RequestedInteger(type, src));
    default: { double v; std::memcpy(&v, src, sizeof v); return v; }
  }
}

// Stores an integer as the requested type. Dst is as large as that type, so a type that takes
// no number leaves it untouched rather than overrunning it.
void StoreInteger(TFieldType type, void* dst, std::int64_t value) {
  switch (type) {
    case ftSmallint: case ftBoolean: {
      // A logical is reduced to 0 or 1 before narrowing, so that a value such as 65536 does not
      // lose its set bit and turn into false.
      const auto v = static_cast<std::int16_t>(type == ftBoolean ? value != 0 : value);
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    case ftWord: {
      const auto v = static_cast<std::uint16_t>(value);
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    case ftInteger: case ftAutoInc: {
      const auto v = static_cast<std::int32_t>(value);
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    case ftLargeint: std::memcpy(dst, &value, sizeof value); break;
    case ftFloat: case ftCurrency: {
      const auto v = static_cast<double>(value);
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    default:
      break;
  }
}

void StoreFloat(TFieldType type, void* dst, double value) {
  if (type == ftFloat || type == ftCurrency) {
    std::memcpy(dst, &value, sizeof value);
  } else if (std::fabs(value) < 9.2e18) {
    // Halves round away from zero, so 2.5 is stored as 3. NaN and values outside the 64-bit range
    // do not get here and leave dst untouched.
    StoreInteger(type, dst, std::llround(value));
  }
}

// The date-time a caller hands in: a day number of the time stamp for native ftDate, otherwise
// the date-time number.
TDateTime RequestedDateTime(TFieldType type, const void* src, bool native) {
  if (type == ftDate && native) {
    std::int32_t day;
    std::memcpy(&day, src, sizeof day);
    // A native date has no time of day; 0 milliseconds makes it midnight.
    return TimeStampToDateTime(TTimeStamp{0, day});
  }
  double value;
  std::memcpy(&value, src, sizeof value);
  return value;
}

void StoreDateTime(TFieldType type, void* dst, TDateTime value, bool native) {
  if (type == ftDate && native) {
    // The time of day is dropped, as a native date is a bare day number.
    const std::int32_t day = DateTimeToTimeStamp(value).Date;
    std::memcpy(dst, &day, sizeof day);
  } else if (type == ftDate || type == ftDateTime || type == ftFloat) {
    std::memcpy(dst, &value, sizeof value);
  }
}

// --- text fields ---

// Two or four digits from position Pos of the text; Default when missing or not a number.
int TextPart(const char* text, int length, int pos, int width, int defaultValue) {
  // A part cut off by the end of the text is read from the digits that are there: for "20241" the
  // month is 1 from a single digit, and the day, which has none, takes the default.
  const int available = std::clamp(length - pos, 0, width);
  if (available == 0) return defaultValue;
  return ParseFieldInt(text + pos, available, defaultValue);
}

// The date of the first eight digits; nothing for a day that does not exist (20140231).
std::optional<TDateTime> TextToDate(const char* text, int length) {
  return TryEncodeDate(TextPart(text, length, 0, 4, 1), TextPart(text, length, 4, 2, 1),
                       TextPart(text, length, 6, 2, 1));
}

TDateTime TextToDateTime(const char* text, int length, bool withTime) {
  const std::optional<TDateTime> date = TextToDate(text, length);
  if (!date) return 0;
  // A text without time digits is midnight.
  if (!withTime || length <= 8) return *date;
  const std::optional<TDateTime> time = TryEncodeTime(TextPart(text, length, 8, 2, 1),
                                                      TextPart(text, length, 10, 2, 1),
                                                      TextPart(text, length, 12, 2, 1), 0);
  if (!time) return 0;
  return *date + *time;
}

// Writes the date digits (and the time digits with withTime) into the field, as far as it has room.
void DateTimeToText(char* field, int size, TDateTime value, bool withTime) {
  const TDateParts parts = DecodeDateTime(value);
  // The full fourteen digits are built whatever the field can take, for example 20240315090507 for
  // 15 March 2024, 09:05:07; the length below decides how many are copied.
  char text[14];
  IntToPaddedDigits(parts.Year, 4, text, '0');
  IntToPaddedDigits(parts.Month, 2, text + 4, '0');
  IntToPaddedDigits(parts.Day, 2, text + 6, '0');
  IntToPaddedDigits(parts.Hour, 2, text + 8, '0');
  IntToPaddedDigits(parts.Minute, 2, text + 10, '0');
  IntToPaddedDigits(parts.Second, 2, text + 12, '0');
  // A date-time needs 14 bytes; a narrower field keeps the date and never spills into the next one.
  const int length = std::min(size, withTime && size >= 14 ? 14 : 8);
  std::memcpy(field, text, static_cast<std::size_t>(length));
}

bool IsNumberLetter(char letter) { return letter == 'N' || letter == 'F'; }

// Values other programs write for "none": a number field full of '*' (too large for them to
// write), a date of zeros, a logical '?'. A date that does not exist is none either: as 30
// December 1899 it would be found by a filter or a search for that day.
bool MeansNoValue(char letter, const char* text, int length) {
  if (length <= 0) return true;
  if (IsNumberLetter(letter)) return std::all_of(text, text + length, [](char c) { return c == '*'; });
  if (letter == 'D') return !TextToDate(text, length);
  if (letter == 'L') return text[0] == '?';
  return false;
}

// The part of a text-stored field that a value of the type is read from.
struct TStoredText {
  // Points into the record itself and is not terminated, so it is valid no longer than the record
  // buffer and must be used together with Length.
  const char* Text;
  int Length;
  bool Present;
};

TStoredText StoredText(const TDbfFieldDef& def, TFieldType type, const char* field) {
  // Measured over the stored width, so that a column wider than the engine's limits is seen to its
  // end.
  const int end = LengthWithoutTrailingBlanks(field, def.StoredSize());
  int start = 0;
  // A number wider than the engine's own fields is given as text from its first digit on.
  if (type != ftString || end - start > def.Size())
    while (start < end && field[start] == ' ') ++start;
  const char* text = field + start;
  // Strings are cut to the column's size because ReadTextField copies them into the caller's
  // buffer, which therefore needs Size() + 1 bytes with the terminator. Other types are parsed in
  // place and may use the full text.
  const int length = std::min(end - start, type == ftString ? def.Size() : end - start);
  return {text, length, !MeansNoValue(def.NativeFieldType(), text, length)};
}

bool ReadTextField(const TDbfFieldDef& def, TFieldType type, const char* field, void* dst,
                   bool native) {
  const auto [text, length, present] = StoredText(def, type, field);
  // Without a destination the call just asks whether the field has a value.
  if (dst == nullptr) return present;
  if (type == ftString) {
    auto* out = static_cast<char*>(dst);
    // A string without a value still gets its terminator, so the caller reads an empty text; the
    // other types leave dst untouched in that case.
    const int copied = present ? length : 0;
    std::memcpy(out, text, static_cast<std::size_t>(copied));
    out[copied] = '\0';
    return present;
  }
  if (!present) return false;
  switch (type) {
    case ftSmallint: case ftInteger: case ftAutoInc:
      // Text that is no whole number, such as "12.5", is stored as 0 and still reported as
      // present.
      StoreInteger(type, dst, ParseFieldInt(text, length, 0));
      break;
    case ftLargeint:
      StoreInteger(type, dst, ParseFieldInt64(text, length, 0));
      break;
    case ftBoolean:
      // 'Y' and 'y' are how several programs write true.
      StoreInteger(type, dst, text[0] == 'T' || text[0] == 't' || text[0] == 'Y' || text[0] == 'y');
      break;
    case ftFloat: case ftCurrency: {
      const double value = ParseFieldFloat(text, length);
      std::memcpy(dst, &value, sizeof value);
      break;
    }
    case ftDate: case ftDateTime: {
      // Both the column and the request must be date-times; otherwise the time digits are ignored
      // and the result is midnight.
      const bool withTime = def.FieldType() == ftDateTime && type == ftDateTime;
      StoreDateTime(type, dst, TextToDateTime(text, length, withTime), native);
      break;
    }
    default:
      break;
  }
  return true;
}

// Characters the number needs with the field's decimals (rounded to them) and its sign.
int TextWidth(double value, int decimals) {
  // Large enough for the 309 integer digits of the greatest double with sign, point and 30
  // decimals.
  char text[400];
  return std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 30), value);
}

// A number field never stores a number other than the one given: one it cannot hold is refused.
void CheckNumberFits(const TDbfFieldDef& def, TFieldType type, const void* src) {
  if (!IsNumberLetter(def.NativeFieldType())) return;
  const int size = std::max(def.StoredSize(), 0);
  int width = 0;
  switch (type) {
    case ftSmallint: case ftInteger: case ftAutoInc: case ftLargeint: case ftWord: {
      const std::int64_t value = RequestedInteger(type, src);
      char digits[24];
      width = Int64ToDigits(digits, value) + (value < 0 ? 1 : 0);
      break;
    }
    case ftFloat: case ftCurrency: {
      const double value = RequestedFloat(type, src);
      if (!std::isfinite(value)) return;  // written as no value
      width = TextWidth(value, def.Precision());
      break;
    }
    default:
      return;
  }
  if (width > size) throw EDbfError(TDbErrorKind::NumberTooLarge, NumberTooLargeMessage(def.FieldName(), size, def.Precision()),
                                    {def.FieldName(), std::to_string(size), std::to_string(def.Precision())});
}

void WriteTextField(const TDbfFieldDef& def, TFieldType type, const void* src, char* field,
                    bool native) {
  const int size = std::max(def.StoredSize(), 0);
  if (src == nullptr) {
    // Blanks are what StoredText reads back as no value.
    std::memset(field, ' ', static_cast<std::size_t>(size));
    return;
  }
  // Runs before the first byte is written, so a refused number leaves the field's old text in
  // place.
  CheckNumberFits(def, type, src);
  switch (type) {
    case ftString: {
      const auto* text = static_cast<const char*>(src);
      // The search for the terminator stops at the field's width; longer text is cut there and
      // shorter text is filled up with blanks.
      const std::size_t length = strnlen(text, static_cast<std::size_t>(size));
      std::memcpy(field, text, length);
      std::memset(field + length, ' ', static_cast<std::size_t>(size) - length);
      break;
    }
    case ftSmallint: case ftLargeint:
      Int64ToPaddedDigits(size, field, ' ', RequestedInteger(type, src));
      break;
    case ftInteger: case ftAutoInc:
      // A memo reference is padded with zeros, so block 27 in a field of 10 becomes 0000000027;
      // ordinary numbers get blanks.
      IntToPaddedDigits(static_cast<std::int32_t>(RequestedInteger(type, src)), size, field,
                        def.IsBlob() ? '0' : ' ');
      break;
    case ftBoolean: {
      const bool value = RequestedInteger(type, src) != 0;
      // A stored 'Y' or 'N' that already says the same stays as it is.
      const char stored = size > 0 ? field[0] : ' ';
      const bool keeps = value ? (stored == 'Y' || stored == 'y' || stored == 'T' || stored == 't')
                               : (stored == 'N' || stored == 'n' || stored == 'F' || stored == 'f');
      if (keeps || size <= 0) break;
      field[0] = value ? 'T' : 'F';
      for (int i = 1; i < size; ++i) field[i] = ' ';
      break;
    }
    case ftFloat: case ftCurrency:
      FormatFieldFloat(size, def.Precision(), field, RequestedFloat(type, src));
      break;
    case ftDate: case ftDateTime:
      // DateTimeToText writes 8 or 14 digits at most, so the remainder of a wider field has to be
      // blanked beforehand.
      std::memset(field, ' ', static_cast<std::size_t>(size));
      DateTimeToText(field, size, RequestedDateTime(type, src, native), type == ftDateTime);
      break;
    default:
      break;
  }
}

}  // namespace

TDbfFieldDef* TDbfFile::GetFieldInfo(const std::string& FieldName) const {
  // Names compare without regard to case in the table's code page, whose bytes they are.
  const auto upper = [this](std::string Name) {
    os::CodePageUpperBuffer(static_cast<std::uint32_t>(FUseCodePage), Name.data(), Name.size());
    return Name;
  };
  const std::string name = upper(FieldName);
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TDbfFieldDef* def = FFieldDefs->GetItem(i);
    if (def->FieldName() == FieldName || upper(def->FieldName()) == name) return def;
  }
  return nullptr;
}

bool TDbfFile::GetFieldData(std::int32_t Column, TFieldType DataType, const void* Src, void* Dst,
                            bool NativeFormat) const {
  if (Column < 0 || Column >= FFieldDefs->Count()) return false;
  return GetFieldDataFromDef(FFieldDefs->GetItem(Column), DataType, Src, Dst, NativeFormat);
}

std::optional<bool> TDbfFile::NullFlagsBit(std::int32_t Position, const std::uint8_t* Record) const {
  if (FNullField == nullptr || Position < 0 || Position / 8 >= FNullField->Size()) return std::nullopt;
  return ((Record[FNullField->Offset() + Position / 8] >> (Position % 8)) & 1) != 0;
}

void TDbfFile::SetNullFlagsBit(std::int32_t Position, bool Value, std::uint8_t* Record) const {
  if (FNullField == nullptr || Position < 0 || Position / 8 >= FNullField->Size()) return;
  std::uint8_t& flags = Record[FNullField->Offset() + Position / 8];
  const auto bit = static_cast<std::uint8_t>(1u << (Position % 8));
  flags = Value ? static_cast<std::uint8_t>(flags | bit) : static_cast<std::uint8_t>(flags & ~bit);
}

std::optional<bool> TDbfFile::NullFlag(const TDbfFieldDef& Def, const std::uint8_t* Record) const {
  return NullFlagsBit(Def.NullPosition(), Record);
}

std::int32_t TDbfFile::VarLength(const TDbfFieldDef& Def, const std::uint8_t* Record) const {
  // A descriptor narrower than the field's least size gives the record only its own bytes.
  const std::int32_t size = std::min(Def.Size(), Def.StoredSize());
  if (!NullFlagsBit(Def.VarLengthPosition(), Record).value_or(false) || size <= 0) return size;
  // A length beyond the room before the length byte is damage: the value ends there.
  return std::min<std::int32_t>(Record[Def.Offset() + size - 1], size - 1);
}

void TDbfFile::SetVarLengthValue(const TDbfFieldDef& Def, const void* Value, std::int32_t Length,
                                 std::uint8_t* Record) const {
  // A value shorter than the field keeps its length in the last byte and says so in its
  // varlength bit; one that fills the field clears the bit.
  const std::int32_t size = std::min(Def.Size(), Def.StoredSize());
  if (size <= 0) return;
  const std::int32_t length = Value != nullptr ? std::clamp(Length, 0, size) : 0;
  std::uint8_t* field = Record + Def.Offset();
  std::memset(field, 0, static_cast<std::size_t>(size));
  if (length > 0) std::memcpy(field, Value, static_cast<std::size_t>(length));
  const bool shorter = length < size;
  if (shorter) field[size - 1] = static_cast<std::uint8_t>(length);
  SetNullFlagsBit(Def.VarLengthPosition(), shorter, Record);
  if (Value != nullptr) SetNullFlagsBit(Def.NullPosition(), false, Record);
}

bool TDbfFile::StoredAsText(const TDbfFieldDef& Def) const { return StorageOf(Def, FDbfVersion) == TStorage::Text; }

std::optional<std::string_view> TDbfFile::StringFieldBytes(const TDbfFieldDef& Def, const void* Src) const {
  // Binary layouts have no text to point at and give an empty optional, while a text field without
  // a value gives an empty view.
  if (StorageOf(Def, FDbfVersion) != TStorage::Text) return std::nullopt;
  const auto* record = static_cast<const std::uint8_t*>(Src);
  if (NullFlag(Def, record).value_or(false)) return std::string_view();
  // The view returned below refers to Src directly, so it must not outlive the record buffer or a
  // change to it.
  const auto [text, length, present] =
      StoredText(Def, ftString, reinterpret_cast<const char*>(record + Def.Offset()));
  return present ? std::string_view(text, static_cast<std::size_t>(length)) : std::string_view();
}

bool TDbfFile::GetFieldDataFromDef(const TDbfFieldDef* AFieldDef, TFieldType DataType,
                                   const void* Src, void* Dst, bool NativeFormat) const {
  if (Src == nullptr || AFieldDef == nullptr) return false;
  const auto* record = static_cast<const std::uint8_t*>(Src);
  const std::uint8_t* field = record + AFieldDef->Offset();

  // A null field has no value, whatever its bytes say, also when a value is asked for.
  if (const std::optional<bool> null = NullFlag(*AFieldDef, record)) {
    if (*null) {
      if (Dst != nullptr && DataType == ftString) *static_cast<char*>(Dst) = '\0';
      return false;
    }
    if (Dst == nullptr) return true;
  }

  const TStorage storage = StorageOf(*AFieldDef, FDbfVersion);
  if (storage == TStorage::Text)
    return ReadTextField(*AFieldDef, DataType, reinterpret_cast<const char*>(field), Dst,
                         NativeFormat);
  if (storage == TStorage::VarText) {
    // Not null, so it has a value, also when that is empty.
    if (Dst == nullptr) return true;
    const auto length = static_cast<std::size_t>(std::max(VarLength(*AFieldDef, record), 0));
    if (DataType == ftString) {
      std::memcpy(Dst, field, length);
      static_cast<char*>(Dst)[length] = '\0';
    } else if (DataType == ftBytes || DataType == ftVarBytes) {
      const auto size = static_cast<std::size_t>(std::max(AFieldDef->Size(), 0));
      std::memcpy(Dst, field, length);
      std::memset(static_cast<char*>(Dst) + length, 0, size - length);
    }
    return true;
  }
  // A descriptor too narrow for its binary layout holds no value that could be read.
  if (AFieldDef->StoredSize() < StorageWidth(storage)) return false;

  switch (storage) {
    case TStorage::Integer32: {
      std::int32_t value;
      bool present = true;
      if (FDbfVersion == xFoxPro) {
        value = static_cast<std::int32_t>(ReadLE32(field));
      } else {
        present = !AllZero(field, 4);
        value = static_cast<std::int32_t>(ReadBE32(field) ^ 0x80000000u);
      }
      if (present && Dst != nullptr) StoreInteger(DataType, Dst, value);
      return present;
    }
    case TStorage::Double64: {
      if (AllZero(field, 8)) return false;
      if (Dst != nullptr) {
        const std::uint64_t bits = ReadBE64(field);
        const double value = static_cast<std::int64_t>(bits) > 0 ? std::bit_cast<double>(~bits)
                                                                  : -std::bit_cast<double>(bits);
        StoreFloat(DataType, Dst, value);
      }
      return true;
    }
    case TStorage::DateTime64: {
      // Both halves may be zero for a real value (a whole number of milliseconds), so only
      // eight zero bytes mean "no value".
      if (AllZero(field, 8)) return false;
      if (Dst != nullptr) {
        const double stored = std::bit_cast<double>(ReadBE64(field));
        const TDateTime value = FDateTimeHandling == dtBDETimeStamp
                                    ? TimeStampToDateTime(MSecsToTimeStamp(stored))
                                    : stored;
        StoreDateTime(DataType, Dst, value, NativeFormat);
      }
      return true;
    }
    case TStorage::JulianStamp: {
      if (AllZero(field, 8)) return false;
      if (Dst != nullptr) {
        const auto julianDay = static_cast<std::int32_t>(ReadLE32(field));
        const auto msecs = static_cast<std::int32_t>(ReadLE32(field + 4));
        const TTimeStamp stamp{msecs, static_cast<std::int32_t>(
                                          static_cast<std::int64_t>(julianDay) - kJulianDayOffset)};
        StoreDateTime(DataType, Dst, TimeStampToDateTime(stamp), NativeFormat);
      }
      return true;
    }
    case TStorage::Currency: {
      if (Dst != nullptr) {
        const auto amount = static_cast<std::int64_t>(ReadLE64(field));
        if (DataType == ftBCD) std::memcpy(Dst, &amount, sizeof amount);
        else StoreFloat(DataType, Dst, static_cast<double>(amount) / kCurrencyScale);
      }
      return true;
    }
    case TStorage::FoxFloat: {
      if (Dst != nullptr) StoreFloat(DataType, Dst, std::bit_cast<double>(ReadLE64(field)));
      return true;
    }
    case TStorage::MemoBlock: {
      const auto block = static_cast<std::int32_t>(ReadLE32(field));
      if (block == 0) return false;
      if (Dst != nullptr) StoreInteger(DataType, Dst, block);
      return true;
    }
    case TStorage::Text: case TStorage::VarText:
      break;
  }
  return false;
}

void TDbfFile::SetFieldData(std::int32_t Column, TFieldType DataType, const void* Src, void* Dst,
                            bool NativeFormat) const {
  if (Dst == nullptr || Column < 0 || Column >= FFieldDefs->Count()) return;
  const TDbfFieldDef& def = *FFieldDefs->GetItem(Column);
  auto* record = static_cast<std::uint8_t*>(Dst);
  std::uint8_t* field = record + def.Offset();

  SetNullFlagsBit(def.NullPosition(), Src == nullptr, record);

  const TStorage storage = StorageOf(def, FDbfVersion);
  if (storage == TStorage::Text) {
    WriteTextField(def, DataType, Src, reinterpret_cast<char*>(field), NativeFormat);
    return;
  }
  if (storage == TStorage::VarText) {
    // No value is an empty one (and null where the field can be).
    const auto size = static_cast<std::size_t>(std::max(std::min(def.Size(), def.StoredSize()), 0));
    std::size_t length = 0;
    if (Src != nullptr)
      length = DataType == ftString ? strnlen(static_cast<const char*>(Src), size) : size;
    SetVarLengthValue(def, Src, static_cast<std::int32_t>(length), record);
    return;
  }
  const int width = StorageWidth(storage);
  if (def.StoredSize() < width) return;
  if (Src == nullptr) {
    std::memset(field, 0, static_cast<std::size_t>(width));
    return;
  }

  switch (storage) {
    case TStorage::Integer32: {
      const auto value = static_cast<std::uint32_t>(static_cast<std::int32_t>(RequestedInteger(DataType, Src)));
      if (FDbfVersion == xFoxPro) WriteLE32(field, value);
      else WriteBE32(field, value ^ 0x80000000u);
      break;
    }
    case TStorage::Double64: {
      double value = RequestedFloat(DataType, Src);
      // -0 would be stored as eight zero bytes, which mean "no value".
      if (value == 0) value = 0.0;
      // Flipping makes the stored bytes sort like the numbers they hold.
      const std::uint64_t bits = value >= 0 ? std::bit_cast<std::uint64_t>(-value)
                                            : ~std::bit_cast<std::uint64_t>(value);
      WriteBE64(field, bits);
      break;
    }
    case TStorage::DateTime64: {
      const TDateTime value = RequestedDateTime(DataType, Src, NativeFormat);
      const double stored = FDateTimeHandling == dtBDETimeStamp
                                ? TimeStampToMSecs(DateTimeToTimeStamp(value))
                                : value;
      WriteBE64(field, std::bit_cast<std::uint64_t>(stored));
      break;
    }
    case TStorage::JulianStamp: {
      const TTimeStamp stamp = DateTimeToTimeStamp(RequestedDateTime(DataType, Src, NativeFormat));
      WriteLE32(field, static_cast<std::uint32_t>(static_cast<std::int64_t>(stamp.Date) + kJulianDayOffset));
      WriteLE32(field + 4, static_cast<std::uint32_t>(stamp.Time));
      break;
    }
    case TStorage::Currency: {
      if (DataType == ftCurrency) {
        double scaled = RequestedFloat(DataType, Src) * kCurrencyScale;
        // Out-of-range amounts are clamped rather than left to an undefined conversion.
        constexpr double kLimit = 9.2e18;
        if (std::isnan(scaled)) scaled = 0;
        scaled = std::clamp(scaled, -kLimit, kLimit);
        WriteLE64(field, static_cast<std::uint64_t>(std::llrint(scaled)));
      } else if (DataType == ftBCD) {
        std::int64_t amount;
        std::memcpy(&amount, Src, sizeof amount);
        WriteLE64(field, static_cast<std::uint64_t>(amount));
      }
      break;
    }
    case TStorage::FoxFloat:
      WriteLE64(field, std::bit_cast<std::uint64_t>(RequestedFloat(DataType, Src)));
      break;
    case TStorage::MemoBlock:
      WriteLE32(field, static_cast<std::uint32_t>(static_cast<std::int32_t>(RequestedInteger(DataType, Src))));
      break;
    case TStorage::Text: case TStorage::VarText:
      break;
  }
}
