// The built-in functions STR, DTOS, SUBSTR, UPPERCASE and LOWERCASE.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/expr_words.h"
#include "engine/table/digits.h"
#include "platform/db/date_time.h"
#include "platform/os/case_mapping.h"

namespace {

// Widths and decimal counts of STR beyond this are taken as this, so that a stray argument
// cannot demand gigabytes.
constexpr std::int32_t kMaxStrWidth = 255;
constexpr std::int32_t kDefaultStrWidth = 18;
constexpr int kSignificantDigits = 18;

bool HasArg(const TExpressionRec* Rec, int Index) { return Rec->ArgsType[Index] != etUnknown; }

std::string_view TextArg(const TExpressionRec* Rec, int Index) { return std::string_view(Rec->Args[Index]); }

std::int32_t ClampWidth(std::int32_t Value) { return std::min(Value, kMaxStrWidth); }

// Fixed-point text of Value with Decimals digits after the point, at most 18 significant digits;
// exponent form from 10^18 on. Answers the length written into Text (room for 320 characters).
int FormatFixed(double Value, int Decimals, char* Text) {
  if (std::isnan(Value)) return std::snprintf(Text, 8, "NAN");
  if (std::isinf(Value)) return std::snprintf(Text, 8, Value < 0 ? "-INF" : "INF");
  const double magnitude = std::fabs(Value);
  if (magnitude >= 1e18) return std::snprintf(Text, 40, "%.*E", kSignificantDigits - 1, Value);
  char digits[40];
  std::snprintf(digits, sizeof digits, "%.*e", kSignificantDigits - 1, magnitude);
  const int exponent = std::atoi(digits + kSignificantDigits + 2);
  int length;
  if (Decimals + exponent + 1 < kSignificantDigits) {
    // The requested digits lie within the significant ones: the C library rounds exactly.
    length = std::snprintf(Text, 320, "%.*f", Decimals, magnitude);
  } else {
    // Past 18 significant digits the text continues with zeros.
    char mantissa[kSignificantDigits];
    mantissa[0] = digits[0];
    std::memcpy(mantissa + 1, digits + 2, kSignificantDigits - 1);
    const auto digitAt = [&](int Index) { return Index >= 0 && Index < kSignificantDigits ? mantissa[Index] : '0'; };
    // Below 10^18 the exponent is at most 17, so the integer digits are all significant ones.
    const int integerDigits = exponent >= 0 ? exponent + 1 : 0;
    length = 0;
    if (integerDigits == 0) Text[length++] = '0';
    for (int i = 0; i < integerDigits; ++i) Text[length++] = mantissa[i];
    if (Decimals > 0) {
      Text[length++] = '.';
      for (int i = 0; i < Decimals; ++i) Text[length++] = digitAt(exponent + 1 + i);
    }
  }
  // A value that rounds to zero shows no sign.
  const bool allZero = std::all_of(Text, Text + length, [](char c) { return c == '0' || c == '.'; });
  if (Value < 0 && !allZero) {
    std::memmove(Text + 1, Text, static_cast<std::size_t>(length));
    Text[0] = '-';
    ++length;
  }
  return length;
}

void StrFloat(TExpressionRec* Rec) {
  const double value = ArgValue<double>(Rec, 0);
  const bool hasWidth = HasArg(Rec, 1);
  const std::int32_t width = hasWidth ? ClampWidth(ArgValue<std::int32_t>(Rec, 1)) : kDefaultStrWidth;
  const std::int32_t decimals = HasArg(Rec, 2) ? std::clamp(ArgValue<std::int32_t>(Rec, 2), 0, kMaxStrWidth) : 0;
  char text[2 * kMaxStrWidth + 64];
  int length = FormatFixed(value, decimals, text);
  // The point is a period whatever the system's decimal separator is.
  if (decimals > 0 && length > decimals) text[length - decimals - 1] = '.';
  if (hasWidth && length < width) {
    std::memmove(text + (width - length), text, static_cast<std::size_t>(length));
    std::memset(text, ' ', static_cast<std::size_t>(width - length));
    length = width;
  }
  length = std::clamp(length, 0, std::max(width, 0));
  Rec->Res->Append(text, length);
}

void StrInteger(TExpressionRec* Rec) {
  const std::int32_t value = ArgValue<std::int32_t>(Rec, 0);
  char text[2 * kMaxStrWidth + 32];
  int length = 0;
  if (HasArg(Rec, 1)) {
    const std::int32_t width = ClampWidth(ArgValue<std::int32_t>(Rec, 1));
    Int64ToPaddedDigits(width, text, ' ', value);
    length = std::max(width, 0);
    if (HasArg(Rec, 2)) {
      const std::int32_t decimals = std::clamp(ArgValue<std::int32_t>(Rec, 2), 0, kMaxStrWidth);
      text[length++] = '.';
      std::memset(text + length, '0', static_cast<std::size_t>(decimals));
      length += decimals;
    }
  } else {
    if (value < 0) text[length++] = '-';
    length += Int64ToDigits(text + length, value);
  }
  Rec->Res->Append(text, length);
}

void DateToDigits(TExpressionRec* Rec) {
  // 1 January 0001 to 31 December 9999; anything else has no calendar day.
  constexpr double kFirstDay = -693593;
  constexpr double kLastDay = 2958465;
  const double value = std::trunc(ArgValue<double>(Rec, 0));
  char text[8];
  if (!(value >= kFirstDay && value <= kLastDay)) {
    std::memset(text, '0', sizeof text);
  } else {
    const TDateParts parts = DecodeDateTime(value);
    IntToPaddedDigits(parts.Year, 4, text, '0');
    IntToPaddedDigits(parts.Month, 2, text + 4, '0');
    IntToPaddedDigits(parts.Day, 2, text + 6, '0');
  }
  Rec->Res->Append(text, sizeof text);
}

void SubString(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::int64_t length = static_cast<std::int64_t>(text.size());
  // A start before the text starts at its beginning; a negative count takes nothing.
  const std::int64_t start = std::clamp<std::int64_t>(static_cast<std::int64_t>(ArgValue<std::int32_t>(Rec, 1)) - 1, 0, length);
  const std::int64_t count = std::max<std::int64_t>(ArgValue<std::int32_t>(Rec, 2), 0);
  const std::int64_t taken = start + count <= length ? count : length - start;
  Rec->Res->Append(text.data() + start, taken);
}

template <void (*Map)(char*, std::size_t)>
void MapCase(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::int32_t offset = Rec->Res->Used();
  Rec->Res->Append(text.data(), static_cast<std::int64_t>(text.size()));
  Map(*Rec->Res->Memory() + offset, text.size());
}

}  // namespace

void RegisterFunctionWords(TExpressList& Words) {
  Words.Add(TFunction::Create("STR", "", "FII", 1, etString, StrFloat, ""));
  Words.Add(TFunction::Create("STR", "", "III", 1, etString, StrInteger, ""));
  Words.Add(TFunction::Create("DTOS", "", "D", 1, etString, DateToDigits, ""));
  Words.Add(TFunction::Create("SUBSTR", "SUBS", "SII", 3, etString, SubString, ""));
  Words.Add(TFunction::Create("UPPERCASE", "UPPER", "S", 1, etString, MapCase<os::AnsiUpperBuffer>, ""));
  Words.Add(TFunction::Create("LOWERCASE", "LOWER", "S", 1, etString, MapCase<os::AnsiLowerBuffer>, ""));
}
