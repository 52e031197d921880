/*
 * Converts date values to text and back under a pattern such as "DD.MM.YYYY". FromPattern reduces
 * the pattern to an order, a separator and a year width, which Format, Parse and Pattern then work
 * from. Day 0 stands for the blank date in both directions. With a two-digit year the century is
 * lost: 2024 is written as 24 and read back as 1924.
 */
#include "engine/expr/date_format.h"

#include <array>
#include <cmath>

#include "platform/db/date_time.h"

namespace {

// 1 January 0001 and 31 December 9999 as day numbers since 30 December 1899.
constexpr double kFirstDay = -693593;
constexpr double kLastDay = 2958465;

// Fills from the right, padding with zeros and dropping higher digits that do not fit: 7 in width
// 2 is "07". Value must not be negative.
void PutDigits(int Value, int Width, char* Out) {
  for (int i = Width - 1; i >= 0; --i) {
    Out[i] = static_cast<char>('0' + Value % 10);
    Value /= 10;
  }
}

}  // namespace

std::optional<TDateFormat> TDateFormat::FromPattern(std::string_view Pattern) {
  std::array<std::string_view, 3> parts;
  char separator = '\0';
  std::size_t start = 0;
  int count = 0;
  // Runs one step past the end so that the last part is closed by the same code as the others.
  for (std::size_t i = 0; i <= Pattern.size(); ++i) {
    const bool end = i == Pattern.size();
    // Clearing bit 0x20 turns a lower-case letter into its capital, so "dd/mm/yy" is accepted too.
    const char c = end ? '\0' : static_cast<char>(Pattern[i] & ~0x20);
    if (!end && (c == 'D' || c == 'M' || c == 'Y')) continue;
    // An empty part means a leading or doubled separator, or an empty pattern; a count of 3 means
    // a fourth part.
    if (count == 3 || i == start) return std::nullopt;
    if (!end && separator != '\0' && Pattern[i] != separator) return std::nullopt;
    if (!end) separator = Pattern[i];
    parts[static_cast<std::size_t>(count++)] = Pattern.substr(start, i - start);
    start = i + 1;
  }
  if (count != 3) return std::nullopt;
  std::string letters;
  bool century = false;
  for (std::string_view part : parts) {
    const char letter = static_cast<char>(part[0] & ~0x20);
    for (char c : part)
      if ((c & ~0x20) != letter) return std::nullopt;
    const bool fits = letter == 'Y' ? part.size() == 2 || part.size() == 4 : part.size() == 2;
    // The search refuses a repeated letter, as in "DD/DD/YY".
    if (!fits || letters.find(letter) != std::string::npos) return std::nullopt;
    if (letter == 'Y') century = part.size() == 4;
    letters += letter;
  }
  TDateFormat format;
  // Three different letters can still stand in an unsupported order, such as "YDM", which ends in
  // the last branch.
  if (letters == "MDY") format.FOrder = oMonthDayYear;
  else if (letters == "DMY") format.FOrder = oDayMonthYear;
  else if (letters == "YMD") format.FOrder = oYearMonthDay;
  else return std::nullopt;
  format.FSeparator = separator;
  format.FCentury = century;
  return format;
}

std::string TDateFormat::Pattern() const {
  const std::string year = FCentury ? "YYYY" : "YY";
  const std::string s(1, FSeparator);
  switch (FOrder) {
    case oDayMonthYear: return "DD" + s + "MM" + s + year;
    case oYearMonthDay: return year + s + "MM" + s + "DD";
    default: return "MM" + s + "DD" + s + year;
  }
}

int TDateFormat::Format(double Date, char* Out) const {
  const double day = std::trunc(Date);
  // Written as a negated range so that NaN, which fails both comparisons, is blank as well.
  const bool blank = day == 0 || !(day >= kFirstDay && day <= kLastDay);
  const TDateParts parts = blank ? TDateParts{} : DecodeDateTime(day);
  const int yearWidth = FCentury ? 4 : 2;
  const int year = FCentury ? parts.Year : parts.Year % 100;
  std::array<std::pair<int, int>, 3> fields;  // value, width
  switch (FOrder) {
    case oDayMonthYear: fields = {{{parts.Day, 2}, {parts.Month, 2}, {year, yearWidth}}}; break;
    case oYearMonthDay: fields = {{{year, yearWidth}, {parts.Month, 2}, {parts.Day, 2}}}; break;
    default: fields = {{{parts.Month, 2}, {parts.Day, 2}, {year, yearWidth}}}; break;
  }
  int length = 0;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Separators are written for a blank date too, so the result has the same length as Length()
    // gives. No terminator is added.
    if (i > 0) Out[length++] = FSeparator;
    const auto [value, width] = fields[i];
    if (blank) {
      for (int k = 0; k < width; ++k) Out[length + k] = ' ';
    } else {
      PutDigits(value, width, Out + length);
    }
    length += width;
  }
  return length;
}

double TDateFormat::Parse(std::string_view Text) const {
  std::array<int, 3> numbers{};
  std::array<int, 3> digits{};
  int count = 0;
  for (std::size_t i = 0; i < Text.size();) {
    if (Text[i] < '0' || Text[i] > '9') {
      ++i;
      continue;
    }
    if (count == 3) return 0;
    int value = 0;
    int width = 0;
    // The width counts every digit, but the value stops growing after six, so a long run cannot
    // overflow before the width check refuses it.
    for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i, ++width)
      if (width < 6) value = value * 10 + (Text[i] - '0');
    if (width > 4) return 0;
    numbers[static_cast<std::size_t>(count)] = value;
    digits[static_cast<std::size_t>(count++)] = width;
  }
  if (count != 3) return 0;
  int year, month, day, yearDigits;
  switch (FOrder) {
    case oDayMonthYear: day = numbers[0], month = numbers[1], year = numbers[2], yearDigits = digits[2]; break;
    case oYearMonthDay: year = numbers[0], month = numbers[1], day = numbers[2], yearDigits = digits[0]; break;
    default: month = numbers[0], day = numbers[1], year = numbers[2], yearDigits = digits[2]; break;
  }
  // The digits written decide, not the value: "24" becomes 1924, while "0024" stays the year 24.
  if (yearDigits <= 2) year += 1900;
  const std::optional<double> date = TryEncodeDate(year, month, day);
  return date ? *date : 0;
}
