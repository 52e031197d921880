/*
 * Turns number texts into 32-bit, 64-bit, floating-point and hexadecimal values, throwing
 * EConvertError when the whole text does not fit the form. The decimal integer conversions share
 * one digit loop that differs only in its limit. The floating-point one checks the grammar by hand
 * first and then leaves the arithmetic to from_chars. Blanks are not skipped anywhere, so a
 * leading or trailing one is refused.
 */
#include "engine/expr/number_conversion.h"

#include <charconv>
#include <cmath>

#include "engine/expr/convert_error.h"
#include "engine/messages/expr_messages.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Being noreturn, it lets HexToInt's last branch leave the digit unassigned.
[[noreturn]] void RaiseInvalid(const char* Message, const std::string& Text) {
  throw EConvertError(FormatExprMessage(Message, Text));
}

}  // namespace

namespace {

// Optional sign and decimal digits, within [-Limit - 1, Limit].
std::int64_t SignedDigits(const std::string& Text, std::uint64_t Limit) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < Text.size() && (Text[pos] == '+' || Text[pos] == '-')) negative = Text[pos++] == '-';
  // Refuses an empty text and a lone sign.
  if (pos == Text.size()) RaiseInvalid(kMsgInvalidInteger, Text);
  std::uint64_t value = 0;
  for (; pos < Text.size(); ++pos) {
    if (!IsDigit(Text[pos])) RaiseInvalid(kMsgInvalidInteger, Text);
    const auto digit = static_cast<std::uint64_t>(Text[pos] - '0');
    // Tested before multiplying, so the value never passes Limit + 1, the magnitude of the lowest
    // negative. With Limit 2147483647 and 214748364 read so far, a digit 8 passes (2147483640 / 10
    // = 214748364) but a 9 does not (214748363).
    if (value > (Limit + 1 - digit) / 10) RaiseInvalid(kMsgInvalidInteger, Text);
    value = value * 10 + digit;
  }
  // Limit + 1 is valid only behind a minus.
  if (!negative && value > Limit) RaiseInvalid(kMsgInvalidInteger, Text);
  // Negating while unsigned avoids signed overflow for the lowest value.
  return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

}  // namespace

std::int32_t StrToInt(const std::string& Text) { return static_cast<std::int32_t>(SignedDigits(Text, 2147483647u)); }

std::int64_t StrToInt64(const std::string& Text) { return SignedDigits(Text, 9223372036854775807u); }

double StrToFloat(const std::string& Text) {
  std::size_t pos = 0;
  bool negative = false;
  if (pos < Text.size() && (Text[pos] == '+' || Text[pos] == '-')) negative = Text[pos++] == '-';
  // from_chars accepts no leading plus, so it starts past the sign, which is applied on return.
  const std::size_t start = pos;
  std::size_t mantissaDigits = 0;
  while (pos < Text.size() && IsDigit(Text[pos])) ++pos, ++mantissaDigits;
  if (pos < Text.size() && Text[pos] == '.') {
    ++pos;
    while (pos < Text.size() && IsDigit(Text[pos])) ++pos, ++mantissaDigits;
  }
  // "5." and ".5" pass, a lone "." does not.
  if (mantissaDigits == 0) RaiseInvalid(kMsgInvalidFloat, Text);
  if (pos < Text.size() && (Text[pos] == 'e' || Text[pos] == 'E')) {
    ++pos;
    if (pos < Text.size() && (Text[pos] == '+' || Text[pos] == '-')) ++pos;
    std::size_t exponentDigits = 0;
    while (pos < Text.size() && IsDigit(Text[pos])) ++pos, ++exponentDigits;
    if (exponentDigits == 0) RaiseInvalid(kMsgInvalidFloat, Text);
  }
  if (pos != Text.size()) RaiseInvalid(kMsgInvalidFloat, Text);
  double value = 0;
  const char* first = Text.data() + start;
  const char* last = Text.data() + Text.size();
  // from_chars wants an exponent after 'e' and digits before '.'; both are checked above.
  const auto [end, error] = std::from_chars(first, last, value, std::chars_format::general);
  if (error == std::errc::result_out_of_range) {
    // Underflow gives zero; overflow has no value.
    const std::size_t e = Text.find_first_of("eE", start);
    // The error code is the same for both directions, so the exponent's sign decides: 1e-400
    // becomes 0, 1e400 is refused.
    const bool underflow = e != std::string::npos && e + 1 < Text.size() && Text[e + 1] == '-';
    if (!underflow) RaiseInvalid(kMsgInvalidFloat, Text);
    value = 0;
  } else if (error != std::errc() || end != last) {
    RaiseInvalid(kMsgInvalidFloat, Text);
  }
  return negative ? -value : value;
}

std::int32_t HexToInt(const std::string& Digits) {
  // Eight digits fill 32 bits, so the loop cannot overflow.
  if (Digits.empty() || Digits.size() > 8) RaiseInvalid(kMsgInvalidInteger, "$" + Digits);
  std::uint32_t value = 0;
  for (char c : Digits) {
    std::uint32_t digit;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else RaiseInvalid(kMsgInvalidInteger, "$" + Digits);
    value = value * 16 + digit;
  }
  return static_cast<std::int32_t>(value);
}
