#pragma once

#include <cstdint>

// Decimal digits of integers, written without a terminator. Field encoding, numeric index keys and
// the STR function all share these so that numbers look the same wherever the engine writes them.

// Writes the digits of |Value|, most significant first, without sign; returns their count (1 for 0).
int IntToDigits(std::int32_t Value, char* Destination);
int Int64ToDigits(char* Destination, std::int64_t Value);

// Writes exactly Width characters (nothing when Width < 1): the lowest Width digits of |Value|
// right-aligned, the rest PadChar. A negative value with pad '0' gets its '-' in the first position
// (none when the digits fill the width); with any other pad the '-' stands right before the digits
// and, when the digits fill the width, takes the first position in place of the highest digit.
void IntToPaddedDigits(std::int32_t Value, int Width, char* Destination, char PadChar);
void Int64ToPaddedDigits(int Width, char* Destination, char PadChar, std::int64_t Value);
