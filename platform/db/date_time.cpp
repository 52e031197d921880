/*
 * Converts between the date-time number, the day-and-milliseconds stamp, calendar parts and text.
 * Reading a number goes through DateTimeToTimeStamp, which rounds to whole milliseconds, then
 * DecodeDateTime, whose parts the text writers print. The other way, TextToDateTime parses digits
 * and lets TryEncodeDate and TryEncodeTime check the ranges; bad input answers nullopt. Below zero
 * the whole part counts days backwards while the fraction still runs forward from midnight, so
 * joining or splitting day and time depends on the sign.
 */
#include "platform/db/date_time.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

TTimeStamp DateTimeToTimeStamp(TDateTime value) {
  const std::int64_t msecs = std::llround(value * MSecsPerDay);
  TTimeStamp stamp;
  stamp.Date = static_cast<std::int32_t>(DateDelta + msecs / MSecsPerDay);
  stamp.Time = static_cast<std::int32_t>(std::llabs(msecs) % MSecsPerDay);
  return stamp;
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp) {
  std::int64_t msecs = (static_cast<std::int64_t>(stamp.Date) - DateDelta) * MSecsPerDay;
  // Before day zero the time is subtracted, mirroring DateTimeToTimeStamp: Date 693593 at 06:00
  // becomes -1.25, not -0.75.
  msecs += msecs >= 0 ? stamp.Time : -static_cast<std::int64_t>(stamp.Time);
  return static_cast<double>(msecs) / MSecsPerDay;
}

// A plain running count with no sign rule, unlike the date-time number; MSecsToTimeStamp reverses
// it for counts from zero up.
double TimeStampToMSecs(const TTimeStamp& stamp) {
  return static_cast<double>(stamp.Date) * MSecsPerDay + stamp.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs) {
  const std::int64_t whole = std::llround(msecs);
  TTimeStamp stamp;
  stamp.Date = static_cast<std::int32_t>(whole / MSecsPerDay);
  stamp.Time = static_cast<std::int32_t>(whole % MSecsPerDay);
  return stamp;
}

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

static int DaysInMonth(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool IsValidDate(int year, int month, int day) {
  // The month must be tested before DaysInMonth runs, since that indexes its table unchecked.
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

// Day number of a valid date, 1 January 0001 being day 1.
static std::int64_t DayNumber(int year, int month, int day) {
  std::int64_t days = day;
  for (int m = 1; m < month; ++m) days += DaysInMonth(year, m);
  // Leap days come from the full years before this one. For 30 December 1899, y is 1898: 364 +
  // 692770 + 474 - 18 + 4 = 693594, which is DateDelta.
  const std::int64_t y = year - 1;
  return days + y * 365 + y / 4 - y / 100 + y / 400;
}

std::optional<TDateTime> TryEncodeDate(int year, int month, int day) {
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return static_cast<double>(DayNumber(year, month, day) - DateDelta);
}

std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec) {
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      msec < 0 || msec > 999)
    return std::nullopt;
  // The result stays below 1, so adding it to a day never spills into the next.
  return ((hour * 60.0 + minute) * 60.0 * 1000.0 + second * 1000.0 + msec) / MSecsPerDay;
}

TDateParts DecodeDateTime(TDateTime value) {
  const TTimeStamp stamp = DateTimeToTimeStamp(value);
  TDateParts parts;
  // Civil date from the day number by 400-year cycles.
  std::int64_t n = static_cast<std::int64_t>(stamp.Date) - 1;
  // Days before 1 January 0001 are shown as that day; the time of day is kept.
  if (n < 0) n = 0;
  const std::int64_t n400 = n / 146097;
  n %= 146097;
  std::int64_t n100 = n / 36524;
  // The last day of a 400-year cycle would otherwise open a fifth century. For 31 December 2000
  // the rest is 146096, and 146096 / 36524 is 4. The cap on n1 does the same for the last day of a
  // leap year.
  if (n100 == 4) n100 = 3;
  n -= n100 * 36524;
  const std::int64_t n4 = n / 1461;
  n %= 1461;
  std::int64_t n1 = n / 365;
  if (n1 == 4) n1 = 3;
  n -= n1 * 365;
  parts.Year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
  parts.Month = 1;
  while (n >= DaysInMonth(parts.Year, parts.Month)) {
    n -= DaysInMonth(parts.Year, parts.Month);
    ++parts.Month;
  }
  parts.Day = static_cast<int>(n + 1);
  std::int32_t ms = stamp.Time;
  parts.Hour = ms / 3'600'000;
  ms %= 3'600'000;
  parts.Minute = ms / 60'000;
  ms %= 60'000;
  parts.Second = ms / 1000;
  parts.MSec = ms % 1000;
  return parts;
}

std::string DateToText(TDateTime value) {
  const TDateParts p = DecodeDateTime(value);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", p.Year, p.Month, p.Day);
  return text;
}

std::string DateTimeToText(TDateTime value) {
  const TDateParts p = DecodeDateTime(value);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day,
                p.Hour, p.Minute, p.Second);
  return text;
}

namespace {
// Reads exactly `count` digits at `pos`.
bool ReadDigits(const std::string& text, std::size_t& pos, std::size_t count, int& value) {
  if (pos + count > text.size()) return false;
  value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  return true;
}
// Reads one or two digits at `pos`.
bool ReadShort(const std::string& text, std::size_t& pos, int& value) {
  // A failed ReadDigits leaves pos alone, so the one-digit try starts at the same place.
  if (ReadDigits(text, pos, 2, value)) return true;
  return ReadDigits(text, pos, 1, value);
}
bool Expect(const std::string& text, std::size_t& pos, char c) {
  if (pos < text.size() && text[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}
}  // namespace

std::optional<TDateTime> TextToDateTime(const std::string& raw, bool allowTime) {
  std::size_t begin = raw.find_first_not_of(' ');
  if (begin == std::string::npos) return std::nullopt;
  const std::string text = raw.substr(begin, raw.find_last_not_of(' ') - begin + 1);
  std::size_t pos = 0;
  int year = 0, month = 0, day = 0;
  // With digits only, the search answers npos, which also passes as >= 8. The test on text[8]
  // keeps longer digit runs out, and the checked digits make the three reads certain to succeed.
  if (text.size() >= 8 && text.find_first_not_of("0123456789") >= 8 &&
      (text.size() == 8 || text[8] == ' ')) {
    ReadDigits(text, pos, 4, year);
    ReadDigits(text, pos, 2, month);
    ReadDigits(text, pos, 2, day);
  } else if (text.size() > 4 && text[4] == '-') {
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
        !ReadShort(text, pos, month) || !Expect(text, pos, '-') || !ReadShort(text, pos, day))
      return std::nullopt;
  } else {
    if (!ReadShort(text, pos, day) || !Expect(text, pos, '.') || !ReadShort(text, pos, month) ||
        !Expect(text, pos, '.') || !ReadDigits(text, pos, 4, year))
      return std::nullopt;
  }
  std::optional<TDateTime> date = TryEncodeDate(year, month, day);
  if (!date) return std::nullopt;
  if (pos == text.size()) return date;
  if (!allowTime) return std::nullopt;
  int hour = 0, minute = 0, second = 0;
  if (!Expect(text, pos, ' ') && !Expect(text, pos, 'T')) return std::nullopt;
  if (!ReadShort(text, pos, hour) || !Expect(text, pos, ':') || !ReadShort(text, pos, minute))
    return std::nullopt;
  // Seconds may be missing, but a colon without digits after it is an error.
  if (Expect(text, pos, ':') && !ReadShort(text, pos, second)) return std::nullopt;
  if (pos != text.size()) return std::nullopt;
  std::optional<TDateTime> time = TryEncodeTime(hour, minute, second, 0);
  if (!time) return std::nullopt;
  // Same sign rule as in the stamps: "1899-12-29 06:00" is -1 - 0.25 = -1.25.
  return *date >= 0 ? *date + *time : *date - *time;
}
