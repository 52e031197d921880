// The numeric functions: STR, VAL, INT, ROUND, ABS, MAX, MIN, SQRT, EXP, LOG, CEILING, FLOOR.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/decimal_rounding.h"
#include "engine/expr/math_error.h"
#include "engine/expr/parser_exception.h"
#include "engine/expr/routine_support.h"
#include "engine/messages/expr_messages.h"

using namespace routines;

namespace {

// Widths and decimal counts of STR beyond this are refused, so that a stray argument cannot
// demand gigabytes.
constexpr std::int32_t kMaxStrWidth = 255;
// dBase's width when none is given.
constexpr std::int32_t kDefaultStrWidth = 10;

// A width or decimals argument of STR; above the limit it is refused.
std::int32_t StrLimitArg(const TExpressionRec* Rec, int Index) {
  const std::int32_t value = ArgValue<std::int32_t>(Rec, Index);
  if (value > kMaxStrWidth) throw EParserException(FormatExprMessage(kMsgStrArgumentTooLarge, std::to_string(value)));
  return value;
}

// Values from here on are written in exponent form.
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

// STR as dBase writes it: rounded to the decimals, right-aligned in the width (10 unless
// given); fewer decimals when the width cannot hold them all, stars when it cannot hold the
// integer digits.
void StrNumber(TExpressionRec* Rec, double Value) {
  const std::int32_t width = HasArg(Rec, 1) ? StrLimitArg(Rec, 1) : kDefaultStrWidth;
  const std::int32_t decimals = HasArg(Rec, 2) ? std::max(StrLimitArg(Rec, 2), 0) : 0;
  char text[2 * kMaxStrWidth + 64];
  int length;
  if (!(std::fabs(Value) < kExponentFormFrom)) {
    length = FormatExponent(Value, width, text);
  } else {
    for (std::int32_t places = decimals;; --places) {
      length = FixedText(RoundDecimal(Value, places), places, text);
      if (length <= width || places == 0) break;
    }
    if (length > width) {
      length = std::max(width, 0);
      std::memset(text, '*', static_cast<std::size_t>(length));
    }
  }
  if (length < width) {
    std::memmove(text + (width - length), text, static_cast<std::size_t>(length));
    std::memset(text, ' ', static_cast<std::size_t>(width - length));
    length = width;
  }
  Rec->Res->Append(text, std::max(length, 0));
}

void StrFloat(TExpressionRec* Rec) { StrNumber(Rec, ArgValue<double>(Rec, 0)); }
void StrInteger(TExpressionRec* Rec) { StrNumber(Rec, ArgValue<std::int32_t>(Rec, 0)); }

// VAL: the number at the start of the text (after blanks), as far as it reads; 0 when none.
void TextValue(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  std::size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  std::size_t end = start;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  const std::size_t digitsStart = end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end < text.size() && text[end] == '.') {
    ++end;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  }
  double value = 0;
  if (end > digitsStart && !(end == digitsStart + 1 && text[digitsStart] == '.')) {
    std::string number(text.substr(digitsStart, end - digitsStart));
    if (number.front() == '.') number.insert(number.begin(), '0');
    std::from_chars(number.data(), number.data() + number.size(), value);
    if (text[start] == '-') value = -value;
  }
  WriteValue(Rec, value);
}

template <class T>
void Truncate(TExpressionRec* Rec) {
  if constexpr (kIsFloat<T>) WriteValue(Rec, std::trunc(ArgValue<double>(Rec, 0)));
  else WriteValue(Rec, ArgValue<T>(Rec, 0));
}

void RoundNumber(TExpressionRec* Rec) {
  const double value = ArgValue<double>(Rec, 0);
  const std::int32_t places = std::clamp(ArgValue<std::int32_t>(Rec, 1), -400, 400);
  WriteValue(Rec, std::isfinite(value) ? DecimalValue(RoundDecimal(value, places)) : value);
}

template <class T>
void Absolute(TExpressionRec* Rec) {
  const T value = ArgValue<T>(Rec, 0);
  if constexpr (kIsFloat<T>) WriteValue(Rec, std::fabs(value));
  else WriteValue(Rec, value < 0 ? static_cast<T>(-static_cast<std::make_unsigned_t<T>>(value)) : value);
}

template <class T, bool Greatest>
void Extreme(TExpressionRec* Rec) {
  const T a = ArgValue<T>(Rec, 0);
  const T b = ArgValue<T>(Rec, 1);
  WriteValue(Rec, Greatest ? (a < b ? b : a) : (b < a ? b : a));
}

// A floating-point function whose result must be a number.
template <double (*Function)(double)>
void FloatFunction(TExpressionRec* Rec) {
  const double value = ArgValue<double>(Rec, 0);
  const double result = Function(value);
  if (std::isnan(result) && !std::isnan(value)) throw EInvalidOp(kMsgFloatInvalidOperation);
  if (std::isinf(result) && std::isfinite(value)) {
    if (value == 0) throw EZeroDivide(kMsgFloatDivisionByZero);
    throw EOverflow(kMsgFloatOverflow);
  }
  WriteValue(Rec, result);
}

double SquareRoot(double Value) { return std::sqrt(Value); }
double Exponential(double Value) { return std::exp(Value); }
double Logarithm(double Value) { return Value < 0 ? std::numeric_limits<double>::quiet_NaN() : std::log(Value); }
double Ceiling(double Value) { return std::ceil(Value); }
double Floor(double Value) { return std::floor(Value); }

template <class T>
void AddExtremes(TExpressList& Words, const char* TypeLetters, TExpressionType Result) {
  AddFunction(Words, "MAX", TypeLetters, -1, Result, Extreme<T, true>);
  AddFunction(Words, "MIN", TypeLetters, -1, Result, Extreme<T, false>);
}

std::int32_t StrLength(const TExpressionRec* Rec, const std::int32_t*) {
  std::int32_t width = kDefaultStrWidth;
  if (Rec->ArgList[1] && !ConstantIntArg(Rec, 1, width)) return -1;
  return std::clamp(width, 0, kMaxStrWidth);
}

}  // namespace

void RegisterNumberFunctions(TExpressList& Words) {
  // The float STR stands first, so that a float argument selects it.
  AddFunction(Words, "STR", "FII", 1, etString, StrFloat)->SetLengthRule(StrLength);
  AddFunction(Words, "STR", "III", 1, etString, StrInteger)->SetLengthRule(StrLength);
  AddFunction(Words, "VAL", "S", -1, etFloat, TextValue);
  AddFunction(Words, "INT", "I", -1, etInteger, Truncate<std::int32_t>);
  AddFunction(Words, "INT", "L", -1, etLargeInt, Truncate<std::int64_t>);
  AddFunction(Words, "INT", "F", -1, etFloat, Truncate<double>);
  AddFunction(Words, "ROUND", "FI", -1, etFloat, RoundNumber);
  AddFunction(Words, "ABS", "I", -1, etInteger, Absolute<std::int32_t>);
  AddFunction(Words, "ABS", "L", -1, etLargeInt, Absolute<std::int64_t>);
  AddFunction(Words, "ABS", "F", -1, etFloat, Absolute<double>);
  AddExtremes<std::int32_t>(Words, "II", etInteger);
  AddExtremes<std::int64_t>(Words, "LL", etLargeInt);
  AddExtremes<double>(Words, "FF", etFloat);
  AddExtremes<double>(Words, "DD", etDateTime);
  AddFunction(Words, "SQRT", "F", -1, etFloat, FloatFunction<SquareRoot>);
  AddFunction(Words, "EXP", "F", -1, etFloat, FloatFunction<Exponential>);
  AddFunction(Words, "LOG", "F", -1, etFloat, FloatFunction<Logarithm>);
  AddFunction(Words, "CEILING", "I", -1, etInteger, Truncate<std::int32_t>);
  AddFunction(Words, "CEILING", "F", -1, etFloat, FloatFunction<Ceiling>);
  AddFunction(Words, "FLOOR", "I", -1, etInteger, Truncate<std::int32_t>);
  AddFunction(Words, "FLOOR", "F", -1, etFloat, FloatFunction<Floor>);
}
