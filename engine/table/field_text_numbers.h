#pragma once

#include <cstdint>

// Numbers written as text in a field: decimal digits with '.' as the decimal point, whatever the
// user's locale says.

// The integer in the first Length characters of Text (leading blanks and a sign allowed), or
// Default when they are not a valid decimal integer or it does not fit.
std::int32_t ParseFieldInt(const char* Text, int Length, std::int32_t Default);
std::int64_t ParseFieldInt64(const char* Text, int Length, std::int64_t Default);

// The decimal number in the first Length characters of Text, or 0 when they are not one.
double ParseFieldFloat(const char* Text, int Length);

// Writes Value right-aligned into Dest (Size bytes, blank-filled) rounded to Size significant
// digits with Precision decimals; a value with more than Size integer digits is written in
// exponent form. A text longer than Size keeps its start.
void FormatFieldFloat(int Size, int Precision, char* Dest, double Value);
