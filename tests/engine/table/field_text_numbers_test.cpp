/*
 * Checks the conversions between numbers and the fixed-width text of table fields. Parsing takes a
 * pointer and a length and falls back to a default, or to 0 for decimals, when the text is no
 * number; formatting fills exactly the field's width.
 */
#include "engine/table/field_text_numbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

TEST(FieldTextNumbers, ParsesIntegersOrGivesTheDefault) {
  struct Case { const char* text; int length; std::int32_t expected; };
  // Only the given length counts: "20140517" with length 4 gives 2014. Leading blanks are skipped,
  // but a blank between digits, a lone sign or a value beyond 32 bits gives the default, not a
  // partial number.
  const Case cases[] = {
      {"2014", 4, 2014}, {"  -5", 4, -5}, {"+17", 3, 17}, {"20140517", 4, 2014},
      {"05", 2, 5}, {"12ab", 4, -1}, {"", 0, -1}, {"   ", 3, -1}, {"99999999999", 11, -1},
      {"1 2", 3, -1}, {"-", 1, -1}, {"+-3", 3, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFieldInt(c.text, c.length, -1), c.expected) << c.text;
  EXPECT_EQ(ParseFieldInt64("-9223372036854775808", 20, 0), INT64_MIN);
  EXPECT_EQ(ParseFieldInt64("99999999999", 11, 0), 99999999999LL);
  EXPECT_EQ(ParseFieldInt64("9x", 2, 3), 3);
}

TEST(FieldTextNumbers, ParsesDecimalsWithAPointInAnyLocale) {
  // The user's locale must not change what a number field means.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_DOUBLE_EQ(ParseFieldFloat("  3.14", 6), 3.14);
  EXPECT_DOUBLE_EQ(ParseFieldFloat("-0.5 ", 5), -0.5);
  EXPECT_DOUBLE_EQ(ParseFieldFloat("1e3", 3), 1000.0);
  EXPECT_DOUBLE_EQ(ParseFieldFloat("3,14", 4), 0.0);
  EXPECT_DOUBLE_EQ(ParseFieldFloat("abc", 3), 0.0);
  EXPECT_DOUBLE_EQ(ParseFieldFloat("", 0), 0.0);
  // Null means the German locale was not available and nothing was changed. Otherwise the C locale
  // is put back for the tests that follow.
  if (previous != nullptr) std::setlocale(LC_NUMERIC, "C");
}

TEST(FieldTextNumbers, FormatsFloatsRightAlignedInTheFieldWidth) {
  struct Case { int size; int precision; double value; const char* text; };
  // -0.001 rounds to zero and must lose its minus sign. 123456 in width 4 becomes 1.235 with an
  // exponent, of which the first four characters are "1.23".
  const Case cases[] = {
      {10, 2, 3.14159, "      3.14"},
      {10, 2, -5, "     -5.00"},
      {5, 0, 42, "   42"},
      {8, 3, 0, "   0.000"},
      {6, 2, -0.001, "  0.00"},
      {10, 4, 1234.5678, " 1234.5678"},
      {5, 2, 1234.5678, "1234."},     // five significant digits, cut to the width
      {20, 18, 0.25, "0.250000000000000000"},
      {4, 0, 123456, "1.23"},          // too many integer digits: exponent form, cut
      {20, 0, 1e19, "10000000000000000000"},  // 20 digits fit a 20-digit field
  };
  for (const Case& c : cases) {
    // The extra last character is a guard: the formatter must neither write past the width nor add
    // a terminator.
    std::string field(static_cast<std::size_t>(c.size) + 1, '#');
    FormatFieldFloat(c.size, c.precision, field.data(), c.value);
    EXPECT_EQ(field.back(), '#');
    EXPECT_EQ(field.substr(0, static_cast<std::size_t>(c.size)), c.text) << c.value;
  }
}

}  // namespace
