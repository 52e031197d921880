/*
 * Converts between numbers and field text with from_chars and to_chars, which ignore the locale.
 * The parsers strip what those functions do not accept and then insist that the whole remaining
 * text is consumed, so "12a" counts as no number. The formatter first finds out how many integer
 * digits the rounded value has, then spends the remaining significant digits on decimals and
 * places the text at the right edge.
 */
#include "engine/table/field_text_numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace {

std::string_view LeadingBlanksRemoved(const char* text, int length) {
  if (text == nullptr || length <= 0) return {};
  std::string_view view(text, static_cast<std::size_t>(length));
  while (!view.empty() && view.front() == ' ') view.remove_prefix(1);
  return view;
}

template <typename Int>
Int ParseInteger(const char* text, int length, Int defaultValue) {
  // Trailing blanks stay and count as stray characters, so "12 " gives the default value.
  std::string_view view = LeadingBlanksRemoved(text, length);
  // from_chars does not accept a plus sign, so it is removed by hand. What follows may not bring a
  // second sign, or "+-5" would pass as -5.
  if (!view.empty() && view.front() == '+') {
    view.remove_prefix(1);
    if (!view.empty() && view.front() == '-') return defaultValue;
  }
  Int value = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value, 10);
  if (error != std::errc() || end != view.data() + view.size() || view.empty()) return defaultValue;
  return value;
}

}  // namespace

std::int32_t ParseFieldInt(const char* Text, int Length, std::int32_t Default) {
  return ParseInteger<std::int32_t>(Text, Length, Default);
}

std::int64_t ParseFieldInt64(const char* Text, int Length, std::int64_t Default) {
  return ParseInteger<std::int64_t>(Text, Length, Default);
}

double ParseFieldFloat(const char* Text, int Length) {
  std::string_view view = LeadingBlanksRemoved(Text, Length);
  while (!view.empty() && view.back() == ' ') view.remove_suffix(1);
  if (!view.empty() && view.front() == '+') view.remove_prefix(1);
  if (view.empty()) return 0;
  double value = 0;
  auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value,
                                      std::chars_format::general);
  // from_chars also understands "inf" and "nan", which are turned into 0 here.
  if (error != std::errc() || end != view.data() + view.size() || !std::isfinite(value)) return 0;
  return value;
}

void FormatFieldFloat(int Size, int Precision, char* Dest, double Value) {
  if (Size <= 0 || Dest == nullptr) return;
  std::memset(Dest, ' ', static_cast<std::size_t>(Size));
  // A value no text can express leaves the field without a value rather than writing "inf".
  if (!std::isfinite(Value)) return;
  Precision = std::max(0, Precision);
  const int significant = std::clamp(Size, 1, 18);

  char buffer[400];
  // The exponent after rounding to the significant digits tells how many integer digits remain.
  auto scientific = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(Value),
                                  std::chars_format::scientific, significant - 1);
  // Rounding can add an integer digit: 999.96 with four significant digits is 1.000e+03, so the
  // exponent is read from the rounded text. The plus sign is skipped because from_chars would stop
  // at it.
  const char* exponentMark = std::find(buffer, scientific.ptr, 'e');
  int exponent = 0;
  std::from_chars(exponentMark + 1 + (exponentMark[1] == '+' ? 1 : 0), scientific.ptr, exponent);

  std::string text;
  if (Value < 0) text.push_back('-');
  if (Value != 0 && exponent + 1 > Size) {
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(Value),
                                std::chars_format::scientific, significant - 1);
    text.append(buffer, result.ptr);
  } else {
    const int integerDigits = std::max(1, exponent + 1);
    // Decimals get what the integer digits leave over. With Size 20 and Precision 2, a value of 17
    // integer digits has one of the 18 significant digits left, and the second decimal is filled
    // with a zero below.
    const int decimals = std::min(Precision, std::max(0, significant - integerDigits));
    auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(Value),
                                std::chars_format::fixed, decimals);
    text.append(buffer, result.ptr);
    if (Precision > decimals) {
      // Fixed notation without decimals has no point, so one is needed before the zeros.
      if (decimals == 0) text.push_back('.');
      text.append(static_cast<std::size_t>(Precision - decimals), '0');
    }
  }
  if (text == "-0" || text.find_first_not_of("-0.") == std::string::npos) {
    // A value that rounds to zero is written without a sign.
    if (!text.empty() && text.front() == '-') text.erase(0, 1);
  }
  if (static_cast<int>(text.size()) > Size) text.resize(static_cast<std::size_t>(Size));
  std::memcpy(Dest + Size - static_cast<int>(text.size()), text.data(), text.size());
}
