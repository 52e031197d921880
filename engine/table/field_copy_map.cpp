#include "engine/table/field_copy_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
  return at == Text.size() && (!Whole.empty() || !Fraction.empty());
}

}  // namespace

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
    char formatted[512];
    const int length = std::snprintf(formatted, sizeof formatted, "%.*f", std::clamp(Decimals, 0, 30), value);
    if (length <= 0 || length >= static_cast<int>(sizeof formatted) ||
        !SplitPlainNumber(formatted, negative, whole, fraction))
      return false;
  }
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.empty()) whole = "0";
  fraction.resize(static_cast<std::size_t>(std::max(Decimals, 0)), '0');
  if (whole == "0" && fraction.find_first_not_of('0') == std::string::npos) negative = false;

  std::string result = (negative ? "-" : "") + whole;
  if (Decimals > 0) result += "." + fraction;
  if (result.size() > static_cast<std::size_t>(Size)) return false;
  std::memset(Dest, ' ', static_cast<std::size_t>(Size));
  std::memcpy(Dest + Size - static_cast<std::int32_t>(result.size()), result.data(), result.size());
  return true;
}

TFieldCopyMap::TFieldCopyMap(const TDbfFieldDefs& OldDefs, const TDbfFieldDefs& NewDefs) {
  for (int i = 0; i < NewDefs.Count(); ++i) {
    const TDbfFieldDef& target = *NewDefs.GetItem(i);
    const std::int32_t from = target.CopyFrom();
    if (from < 0 || from >= OldDefs.Count()) continue;
    const TDbfFieldDef& source = *OldDefs.GetItem(from);
    TEntry entry;
    entry.Source = source.Offset();
    entry.Dest = target.Offset();
    entry.SourceSize = source.Size();
    entry.DestSize = target.Size();
    entry.DestDecimals = target.Precision();
    entry.Number = target.IsTextNumber() && (source.IsTextNumber() || source.NativeFieldType() == 'C');
    entry.Length = std::min(source.Size(), target.Size());
    FEntries.push_back(entry);
  }
}

std::int32_t TFieldCopyMap::Apply(const std::uint8_t* OldRecord, std::uint8_t* NewRecord) const {
  std::int32_t lost = 0;
  for (const TEntry& entry : FEntries) {
    if (!entry.Number) {
      std::memcpy(NewRecord + entry.Dest, OldRecord + entry.Source, static_cast<std::size_t>(entry.Length));
      continue;
    }
    const auto* number = reinterpret_cast<const char*>(OldRecord + entry.Source);
    auto* dest = reinterpret_cast<char*>(NewRecord + entry.Dest);
    const bool blank = std::all_of(number, number + entry.SourceSize, [](char c) { return c == ' ' || c == '\0'; });
    if (blank) continue;
    if (!ReformatNumberText(number, entry.SourceSize, entry.DestSize, entry.DestDecimals, dest)) {
      // Left as the new record's initial image: no value.
      ++lost;
    }
  }
  return lost;
}
