/*
 * Carries records from an old table layout into a new one. The constructor resolves the field
 * definitions once into offsets, sizes and flag bits; Apply then walks these entries for each
 * record without looking at the definitions again. Plain fields are copied as bytes, varchars of
 * another width are rebuilt around their length byte, and text numbers go through
 * ReformatNumberText. The new record must hold its initial image before Apply, because fields
 * without a usable value are left untouched.
 */
#include "engine/table/field_copy_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/table/field_defs.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Sign, integer digits and decimal digits of a plain number text ("-12.50"); false for
// anything else (blank, exponent notation, stray characters).
bool SplitPlainNumber(const std::string& Text, bool& Negative, std::string& Whole, std::string& Fraction) {
  std::size_t at = 0;
  Negative = false;
  if (at < Text.size() && (Text[at] == '-' || Text[at] == '+')) Negative = Text[at++] == '-';
  const std::size_t wholeStart = at;
  while (at < Text.size() && IsDigit(Text[at])) ++at;
  Whole = Text.substr(wholeStart, at - wholeStart);
  Fraction.clear();
  if (at < Text.size() && Text[at] == '.') {
    const std::size_t fractionStart = ++at;
    while (at < Text.size() && IsDigit(Text[at])) ++at;
    Fraction = Text.substr(fractionStart, at - fractionStart);
  }
  // The scan must have used up the whole text and found a digit on at least one side of the point:
  // "5." and ".5" pass, while "-", "." and "1E3" do not.
  return at == Text.size() && (!Whole.empty() || !Fraction.empty());
}

}  // namespace

// Works on the digits as text, so long numbers lose nothing to floating point. "007.129" for 8
// bytes and 2 decimals becomes "7.12" behind four blanks. Dest is written only once the result is
// known to fit, so a false answer leaves it as it was.
bool ReformatNumberText(const char* Number, std::int32_t NumberSize, std::int32_t Size, std::int32_t Decimals,
                        char* Dest) {
  std::string text(Number, static_cast<std::size_t>(std::max(NumberSize, 0)));
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);

  bool negative = false;
  std::string whole, fraction;
  if (!SplitPlainNumber(text, negative, whole, fraction)) {
    // Exponent notation, as other programs write into 'F' fields: through the value.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return false;
    // Room for the largest double: 309 integer digits, the point, at most 30 decimals and a sign.
    // Unlike plain digits, which are cut, a value that comes this way is rounded to the decimals:
    // "1.5E3" becomes "1500.00".
    char formatted[512];
    const int length = std::snprintf(formatted, sizeof formatted, "%.*f", std::clamp(Decimals, 0, 30), value);
    if (length <= 0 || length >= static_cast<int>(sizeof formatted) ||
        !SplitPlainNumber(formatted, negative, whole, fraction))
      return false;
  }
  // For nothing but zeros the search finds no position, and the minimum then erases the whole
  // text; the next line puts one zero back.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  // Pads or cuts to the new decimals without rounding: with two decimals "5" becomes "50" and
  // "129" becomes "12".
  fraction.resize(static_cast<std::size_t>(std::max(Decimals, 0)), '0');
  // Cutting decimals can leave zero: "-0.004" with two decimals is written as "0.00", not "-0.00".
  if (whole == "0" && fraction.find_first_not_of('0') == std::string::npos) negative = false;

  std::string result = (negative ? "-" : "") + whole;
  if (Decimals > 0) result += "." + fraction;
  if (result.size() > static_cast<std::size_t>(Size)) return false;
  std::memset(Dest, ' ', static_cast<std::size_t>(Size));
  std::memcpy(Dest + Size - static_cast<std::int32_t>(result.size()), result.data(), result.size());
  return true;
}

TFieldCopyMap::TFieldCopyMap(const TDbfFieldDefs& OldDefs, const TDbfFieldDefs& NewDefs) {
  const int oldFlags = OldDefs.NullFlagsIndex();
  const int newFlags = NewDefs.NullFlagsIndex();
  if (oldFlags >= 0) {
    FSourceFlags = OldDefs.GetItem(oldFlags)->Offset();
    FSourceFlagsSize = OldDefs.GetItem(oldFlags)->Size();
  }
  if (newFlags >= 0) {
    FDestFlags = NewDefs.GetItem(newFlags)->Offset();
    FDestFlagsSize = NewDefs.GetItem(newFlags)->Size();
  }
  for (int i = 0; i < NewDefs.Count(); ++i) {
    const TDbfFieldDef& target = *NewDefs.GetItem(i);
    const std::int32_t from = target.CopyFrom();
    // The null flags are made field by field: the layout of the bits may have changed.
    if (from < 0 || from >= OldDefs.Count() || i == newFlags || from == oldFlags) continue;
    const TDbfFieldDef& source = *OldDefs.GetItem(from);
    TEntry entry;
    entry.Source = source.Offset();
    entry.Dest = target.Offset();
    entry.SourceSize = source.Size();
    entry.DestSize = target.Size();
    entry.DestDecimals = target.Precision();
    // A character field that becomes a number is carried by value too; a number that becomes a
    // character field is copied as bytes.
    entry.Number = target.IsTextNumber() && (source.IsTextNumber() || source.NativeFieldType() == 'C');
    // A byte copy into a narrower field cuts the end; in a wider one the remaining bytes keep the
    // initial image.
    entry.Length = std::min(source.Size(), target.Size());
    entry.SourceNullBit = source.NullPosition();
    entry.DestNullBit = target.NullPosition();
    entry.SourceVarLengthBit = source.VarLengthPosition();
    entry.DestVarLengthBit = target.VarLengthPosition();
    FEntries.push_back(entry);
  }
}

namespace {

// Bits count from the lowest bit of the first flag byte: bit 10 is the bit of value 4 in the
// second byte. No answer means that the field has no such bit or that it lies outside the flags,
// which holds for every bit when a table has none.
std::optional<bool> FlagBit(const std::uint8_t* Record, std::int32_t Flags, std::int32_t Size, std::int32_t Bit) {
  if (Bit < 0 || Bit / 8 >= Size) return std::nullopt;
  return ((Record[Flags + Bit / 8] >> (Bit % 8)) & 1) != 0;
}

void SetFlagBit(std::uint8_t* Record, std::int32_t Flags, std::int32_t Size, std::int32_t Bit, bool Value) {
  if (Bit < 0 || Bit / 8 >= Size) return;
  const auto mask = static_cast<std::uint8_t>(1u << (Bit % 8));
  std::uint8_t& flags = Record[Flags + Bit / 8];
  flags = Value ? static_cast<std::uint8_t>(flags | mask) : static_cast<std::uint8_t>(flags & ~mask);
}

}  // namespace

std::int32_t TFieldCopyMap::Apply(const std::uint8_t* OldRecord, std::uint8_t* NewRecord) const {
  std::int32_t lost = 0;
  for (const TEntry& entry : FEntries) {
    // A value that was not null is not null in the new table, nor a null one taken as a value.
    if (const std::optional<bool> null = FlagBit(OldRecord, FSourceFlags, FSourceFlagsSize, entry.SourceNullBit))
      SetFlagBit(NewRecord, FDestFlags, FDestFlagsSize, entry.DestNullBit, *null);
    else
      SetFlagBit(NewRecord, FDestFlags, FDestFlagsSize, entry.DestNullBit, false);
    if (entry.DestVarLengthBit >= 0) {
      // A set bit says that the value is shorter than its field and that the field's last byte
      // holds the length; a clear bit says that the value fills the field.
      const bool shorter = FlagBit(OldRecord, FSourceFlags, FSourceFlagsSize, entry.SourceVarLengthBit).value_or(false);
      if (entry.SourceVarLengthBit < 0 || entry.SourceSize == entry.DestSize || entry.SourceSize <= 0 ||
          entry.DestSize <= 0) {
        // The bytes themselves are copied further down. With equal widths the length byte stays in
        // place, and a source without such a bit counts as filling its field.
        SetFlagBit(NewRecord, FDestFlags, FDestFlagsSize, entry.DestVarLengthBit, shorter);
      } else {
        // A varchar of another width: its length byte moves to the new last byte.
        const std::int32_t length =
            shorter ? std::min<std::int32_t>(OldRecord[entry.Source + entry.SourceSize - 1], entry.SourceSize - 1)
                    : entry.SourceSize;
        // Three bytes from a 10-byte field go into a 5-byte one with length 3 in the last byte and
        // the bit set. A value of five bytes or more fills the field, leaving no room for a length
        // byte, and the bit is cleared.
        const std::int32_t kept = std::min(length, entry.DestSize);
        std::memset(NewRecord + entry.Dest, 0, static_cast<std::size_t>(entry.DestSize));
        std::memcpy(NewRecord + entry.Dest, OldRecord + entry.Source, static_cast<std::size_t>(kept));
        if (kept < entry.DestSize) NewRecord[entry.Dest + entry.DestSize - 1] = static_cast<std::uint8_t>(kept);
        SetFlagBit(NewRecord, FDestFlags, FDestFlagsSize, entry.DestVarLengthBit, kept < entry.DestSize);
        continue;
      }
    }
    if (!entry.Number) {
      std::memcpy(NewRecord + entry.Dest, OldRecord + entry.Source, static_cast<std::size_t>(entry.Length));
      continue;
    }
    const auto* number = reinterpret_cast<const char*>(OldRecord + entry.Source);
    auto* dest = reinterpret_cast<char*>(NewRecord + entry.Dest);
    const bool blank = std::all_of(number, number + entry.SourceSize, [](char c) { return c == ' ' || c == '\0'; });
    // A blank number had no value to begin with, so it is not counted as lost.
    if (blank) continue;
    if (!ReformatNumberText(number, entry.SourceSize, entry.DestSize, entry.DestDecimals, dest)) {
      // Left as the new record's initial image: no value.
      ++lost;
    }
  }
  return lost;
}
