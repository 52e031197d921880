/*
 * Turns integers into decimal characters by taking the lowest digit off an unsigned magnitude
 * again and again, with the sign handled apart. The 32-bit functions widen their value and share
 * two workers with the 64-bit ones, so both give the same characters for the same number. The
 * caller provides the room; nothing is terminated.
 */
#include "engine/table/digits.h"

namespace {

std::uint64_t Magnitude(std::int64_t value) {
  // Written so that the most negative value does not overflow.
  return value < 0 ? ~static_cast<std::uint64_t>(value) + 1 : static_cast<std::uint64_t>(value);
}

int WriteDigits(char* destination, std::uint64_t magnitude) {
  // The largest unsigned 64-bit value has twenty digits.
  char reversed[20];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int i = 0; i < count; ++i) destination[i] = reversed[count - 1 - i];
  return count;
}

void WritePaddedDigits(int width, char* destination, char padChar, std::int64_t value) {
  if (width < 1) return;
  std::uint64_t magnitude = Magnitude(value);
  int position = width;
  // Runs at least once so that 0 still gives a digit, and stops at the left edge: 12345 in width 3
  // leaves 345.
  do {
    destination[--position] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0 && position > 0);
  for (int i = 0; i < position; ++i) destination[i] = padChar;
  if (value >= 0) return;
  if (padChar == '0') {
    // -5 in width 4 becomes -005.
    if (position > 0) destination[0] = '-';
  } else if (position > 0) {
    destination[position - 1] = '-';
  } else {
    destination[0] = '-';
  }
}

}  // namespace

int IntToDigits(std::int32_t Value, char* Destination) {
  return WriteDigits(Destination, Magnitude(Value));
}

int Int64ToDigits(char* Destination, std::int64_t Value) {
  return WriteDigits(Destination, Magnitude(Value));
}

void IntToPaddedDigits(std::int32_t Value, int Width, char* Destination, char PadChar) {
  WritePaddedDigits(Width, Destination, PadChar, Value);
}

void Int64ToPaddedDigits(int Width, char* Destination, char PadChar, std::int64_t Value) {
  WritePaddedDigits(Width, Destination, PadChar, Value);
}
