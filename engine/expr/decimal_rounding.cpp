/*
 * Rounds doubles in decimal instead of binary. RoundDecimal takes the shortest digits that read
 * back as the same double and rounds those; DecimalValue and FixedText turn the resulting TDecimal
 * into a double or a text. All work stays in fixed buffers.
 */
#include "engine/expr/decimal_rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

TDecimal RoundDecimal(double Value, int Decimals) {
  TDecimal number;
  const double magnitude = std::fabs(Value);
  if (magnitude == 0 || !std::isfinite(magnitude)) return number;
  char text[40];
  char* end = std::to_chars(text, text + sizeof text - 1, magnitude, std::chars_format::scientific).ptr;
  *end = '\0';
  // d.ddde+XX or de+XX
  const char* exponent = static_cast<const char*>(std::memchr(text, 'e', static_cast<std::size_t>(end - text)));
  number.Digits[number.Count++] = text[0];
  if (text[1] == '.')
    for (const char* c = text + 2; c < exponent; ++c) number.Digits[number.Count++] = *c;
  number.PointPos = std::atoi(exponent + 1) + 1;
  // The number of leading digits that survive. For 1.005 to two places the digits are 1005 and
  // PointPos is 1, so 3 are kept; the next digit, 5, rounds 100 up to 101, which is 1.01.
  const long keep = static_cast<long>(number.PointPos) + Decimals;
  if (keep < number.Count) {
    const bool up = keep >= 0 && number.Digits[keep] >= '5';
    number.Count = static_cast<int>(std::max(keep, 0L));
    if (up) {
      int i = number.Count;
      while (i > 0 && number.Digits[i - 1] == '9') number.Digits[--i] = '0';
      // The carry ran through every kept digit: 9.99 to one place becomes 00, then 100 with
      // PointPos 2, which is 10.
      if (i == 0) {
        std::memmove(number.Digits + 1, number.Digits, static_cast<std::size_t>(number.Count));
        number.Digits[0] = '1';
        ++number.Count;
        ++number.PointPos;
      } else {
        ++number.Digits[i - 1];
      }
    }
  }
  while (number.Count > 0 && number.Digits[number.Count - 1] == '0') --number.Count;
  // Set after trimming, so that -0.004 rounded to two places has no sign.
  number.Negative = Value < 0 && number.Count > 0;
  return number;
}

double DecimalValue(const TDecimal& Number) {
  if (Number.Count == 0) return 0;
  char text[48];
  const int length = std::snprintf(text, sizeof text, "%.*se%d", Number.Count, Number.Digits, Number.PointPos - Number.Count);
  double value = 0;
  std::from_chars(text, text + length, value);
  return Number.Negative ? -value : value;
}

int FixedText(const TDecimal& Number, int Decimals, char* Out) {
  // Positions outside the stored digits read as zeros, which gives 0.05 its zero after the point.
  const auto digitAt = [&Number](long Index) { return Index >= 0 && Index < Number.Count ? Number.Digits[Index] : '0'; };
  int length = 0;
  if (Number.Negative) Out[length++] = '-';
  if (Number.PointPos <= 0 || Number.Count == 0) Out[length++] = '0';
  else
    for (long i = 0; i < Number.PointPos; ++i) Out[length++] = digitAt(i);
  if (Decimals > 0) {
    Out[length++] = '.';
    for (long k = 0; k < Decimals; ++k) Out[length++] = digitAt(Number.PointPos + k);
  }
  return length;
}
