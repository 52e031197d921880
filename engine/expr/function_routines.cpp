// The built-in functions STR, DTOS, SUBSTR, UPPERCASE and LOWERCASE.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/expr_words.h"
#include "engine/expr/parser_exception.h"
#include "engine/expr/routine_support.h"
#include "engine/messages/expr_messages.h"
#include "engine/table/digits.h"
#include "platform/db/date_time.h"
#include "platform/os/case_mapping.h"

using namespace routines;

namespace {

// Widths and decimal counts of STR beyond this are refused, so that a stray argument cannot
// demand gigabytes.
constexpr std::int32_t kMaxStrWidth = 255;
constexpr std::int32_t kDefaultStrWidth = 18;
constexpr int kSignificantDigits = 18;


// A width or decimals argument of STR; above the limit it is refused.
std::int32_t StrLimitArg(const TExpressionRec* Rec, int Index) {
  const std::int32_t value = ArgValue<std::int32_t>(Rec, Index);
  if (value > kMaxStrWidth) throw EParserException(FormatExprMessage(kMsgStrArgumentTooLarge, std::to_string(value)));
  return value;
}

// Values from here on have more integer digits than STR's significant ones.
constexpr double kExponentFormFrom = 1e18;

// Exponent form of Value in at most Width characters: the shortest text that reads back as the
// same number when it fits, else the same rounded to fewer digits; stars when not even one
// digit fits. Answers the length written into Text (room for Width + 32 characters).
int FormatExponent(double Value, int Width, char* Text) {
  int length;
  if (std::isnan(Value) || std::isinf(Value)) {
    length = std::snprintf(Text, 8, "%s", std::isnan(Value) ? "NAN" : Value < 0 ? "-INF" : "INF");
  } else {
    char* end = std::to_chars(Text, Text + 32, Value, std::chars_format::scientific).ptr;
    std::replace(Text, end, 'e', 'E');
    length = static_cast<int>(end - Text);
    const int fraction = static_cast<int>(std::find(Text, end, 'E') - std::find(Text, end, '.')) - 1;
    for (int decimals = fraction - 1; length > Width && decimals >= 0; --decimals)
      length = std::snprintf(Text, 32, "%.*E", decimals, Value);
  }
  if (length <= Width) return length;
  std::memset(Text, '*', static_cast<std::size_t>(std::max(Width, 0)));
  return std::max(Width, 0);
}

// Fixed-point text of Value (below 10^18 in magnitude) with Decimals digits after the point, at
// most 18 significant digits. Answers the length written into Text (room for 320 characters).
int FormatFixed(double Value, int Decimals, char* Text) {
  const double magnitude = std::fabs(Value);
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
  const std::int32_t width = hasWidth ? StrLimitArg(Rec, 1) : kDefaultStrWidth;
  const std::int32_t decimals = HasArg(Rec, 2) ? std::max(StrLimitArg(Rec, 2), 0) : 0;
  char text[2 * kMaxStrWidth + 64];
  int length;
  if (!(std::fabs(value) < kExponentFormFrom)) {
    length = FormatExponent(value, width, text);
  } else {
    length = FormatFixed(value, decimals, text);
    // The point is a period whatever the system's decimal separator is.
    if (decimals > 0 && length > decimals) text[length - decimals - 1] = '.';
  }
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
    const std::int32_t width = StrLimitArg(Rec, 1);
    Int64ToPaddedDigits(width, text, ' ', value);
    length = std::max(width, 0);
    if (HasArg(Rec, 2)) {
      const std::int32_t decimals = std::max(StrLimitArg(Rec, 2), 0);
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

// Maps by the code page of the expression's texts, the same for every user's language.
template <void (*Map)(std::uint32_t, char*, std::size_t)>
void MapCase(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::int32_t offset = Rec->Res->Used();
  Rec->Res->Append(text.data(), static_cast<std::int64_t>(text.size()));
  Map(TextCodePageOf(Rec), *Rec->Res->Memory() + offset, text.size());
}

}  // namespace

void RegisterFunctionWords(TExpressList& Words) {
  Words.Add(TFunction::Create("STR", "", "FII", 1, etString, StrFloat, ""));
  Words.Add(TFunction::Create("STR", "", "III", 1, etString, StrInteger, ""));
  Words.Add(TFunction::Create("DTOS", "", "D", 1, etString, DateToDigits, ""));
  Words.Add(TFunction::Create("SUBSTR", "SUBS", "SII", 3, etString, SubString, ""));
  Words.Add(TFunction::Create("UPPERCASE", "UPPER", "S", 1, etString, MapCase<os::CodePageUpperBuffer>, ""));
  Words.Add(TFunction::Create("LOWERCASE", "LOWER", "S", 1, etString, MapCase<os::CodePageLowerBuffer>, ""));
}
