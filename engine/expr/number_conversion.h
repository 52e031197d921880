#pragma once

#include <cstdint>
#include <string>

// Strict conversion of number texts as they appear in expressions; EConvertError naming the
// text when it is not entirely a number of that kind.

// Optional sign, decimal digits; the value must fit in 32 bits.
std::int32_t StrToInt(const std::string& Text);
// The same within 64 bits.
std::int64_t StrToInt64(const std::string& Text);
// Optional sign, digits with an optional '.' fraction, optional exponent (e or E, sign, digits).
double StrToFloat(const std::string& Text);
// Hexadecimal digits read as a 32-bit two's-complement value (FFFFFFFF is -1); at most 8 digits.
std::int32_t HexToInt(const std::string& Digits);
