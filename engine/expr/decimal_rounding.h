#pragma once

#include <cstdint>

// A double as the decimal number dBase would hold: the shortest decimal text that reads back as
// the same double, rounded to a number of decimals half away from zero (2.5 is 3, 1.005 to two
// decimals is 1.01, as typed and as stored in a numeric field). Kept without allocating, so
// that evaluating STR and ROUND allocates nothing.
struct TDecimal {
  // Significant digits, without trailing zeros; none for zero. A double has at most 17, and
  // rounding may carry one more.
  char Digits[20] = {};
  int Count = 0;
  // Digits before the decimal point: the value is 0.Digits times 10^PointPos.
  int PointPos = 0;
  // Never set for zero: a value that rounds to zero has no sign.
  bool Negative = false;
};

// Value (finite) rounded to Decimals places; a negative count rounds before the point.
TDecimal RoundDecimal(double Value, int Decimals);
double DecimalValue(const TDecimal& Number);
// Fixed-point text with exactly Decimals (0 or more) places and a "." as the point, a "-" before
// a negative value. Out has room for PointPos + Decimals + 3 characters; answers the length.
int FixedText(const TDecimal& Number, int Decimals, char* Out);
