#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The order, separator and year width of dates as DTOC writes and CTOD reads them, given as a
// pattern: "MM/DD/YY" (dBase's default), "DD.MM.YYYY" (German), "YYYY-MM-DD" and the like.
class TDateFormat {
 public:
  // Longest text Format writes.
  static constexpr int kMaxLength = 10;

  TDateFormat() = default;
  // Nothing when Pattern is not two-letter day and month and a two- or four-letter year,
  // each once, between one separator character.
  static std::optional<TDateFormat> FromPattern(std::string_view Pattern);
  std::string Pattern() const;

  int Length() const { return FCentury ? 10 : 8; }
  // The text of a date value into Out (room for kMaxLength); a blank date (day 0) or one
  // outside the years 1 to 9999 is blanks between the separators. Answers the length.
  int Format(double Date, char* Out) const;
  // The date value of a text in this order; day numbers and months are taken as written,
  // separated by anything that is not a digit. A year of one or two digits is of the 1900s,
  // as dBase reads it. A blank text, or one that is no valid day, gives the blank date 0.
  double Parse(std::string_view Text) const;

 private:
  enum TOrder : std::uint8_t { oMonthDayYear, oDayMonthYear, oYearMonthDay };
  TOrder FOrder = oMonthDayYear;
  char FSeparator = '/';
  bool FCentury = false;
};
