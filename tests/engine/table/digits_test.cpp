/*
 * Checks the routines that write integers as decimal digits into a caller's buffer, plain or
 * padded to a fixed width. The table of padded cases goes through Padded, which puts guard
 * characters around the target to catch writes outside the width.
 */
#include "engine/table/digits.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

std::string Padded(std::int64_t value, int width, char pad) {
  // For width 3 the buffer is "#####" and only the middle three may change. A negative width
  // counts as 0 and leaves just the two guards.
  std::string text(static_cast<std::size_t>(width > 0 ? width : 0) + 2, '#');
  Int64ToPaddedDigits(width, text.data() + 1, pad, value);
  EXPECT_EQ(text.front(), '#');
  EXPECT_EQ(text.back(), '#') << "wrote past the width";
  return text.substr(1, text.size() - 2);
}

TEST(Digits, PlainDigitsOfTheMagnitude) {
  struct Case { std::int64_t value; const char* digits; };
  const Case cases[] = {{0, "0"}, {7, "7"}, {-42, "42"}, {1234567890123LL, "1234567890123"},
                        {std::numeric_limits<std::int64_t>::min(), "9223372036854775808"}};
  for (const Case& c : cases) {
    char buffer[24] = {};
    // The text's length is taken from the returned count, not from a terminator. The smallest
    // value is the hard case: its magnitude is one more than the type's largest positive number.
    const int count = Int64ToDigits(buffer, c.value);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), c.digits) << c.value;
  }
  char buffer[16] = {};
  const int count = IntToDigits(std::numeric_limits<std::int32_t>::min(), buffer);
  EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(count)), "2147483648");
}

TEST(Digits, PaddedDigitsKeepTheLowestDigitsAndPlaceTheSign) {
  struct Case { std::int64_t value; int width; char pad; const char* text; };
  const Case cases[] = {
      {42, 5, ' ', "   42"},
      {-5, 4, ' ', "  -5"},
      {123456, 4, ' ', "3456"},
      {12, 10, '0', "0000000012"},
      {-12, 5, '0', "-0012"},
      {-1234, 4, '0', "1234"},   // no room for the sign
      {-1234, 4, ' ', "-234"},   // the sign replaces the highest digit
      {-123, 4, ' ', "-123"},
      {0, 3, ' ', "  0"},
      {987, 2, ' ', "87"},
      {5, 0, ' ', ""},
      {5, -3, ' ', ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Padded(c.value, c.width, c.pad), c.text) << c.value;

  char buffer[6] = "#####";
  // The value comes first here but last in the 64-bit form. Width 4 must leave the fifth mark in
  // place.
  IntToPaddedDigits(-7, 4, buffer, ' ');
  EXPECT_EQ(std::string(buffer), "  -7#");
}

}  // namespace
