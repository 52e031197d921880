#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/db/dataset_types.h"

// A point in time split into a day number (1 January 0001 is day 1) and the milliseconds
// since midnight.
struct TTimeStamp {
  std::int32_t Time = 0;
  std::int32_t Date = 0;
};

inline constexpr std::int32_t MSecsPerDay = 86'400'000;
// Day number of 30 December 1899, the day the date-time number counts from.
inline constexpr std::int32_t DateDelta = 693'594;

TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);
double TimeStampToMSecs(const TTimeStamp& stamp);
TTimeStamp MSecsToTimeStamp(double msecs);

bool IsLeapYear(int year);
bool IsValidDate(int year, int month, int day);
// The date-time number of a calendar day, or nothing when the day does not exist.
std::optional<TDateTime> TryEncodeDate(int year, int month, int day);
std::optional<TDateTime> TryEncodeTime(int hour, int minute, int second, int msec);

struct TDateParts {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, MSec = 0;
};
TDateParts DecodeDateTime(TDateTime value);

// Text forms "YYYY-MM-DD" and "YYYY-MM-DD HH:MM:SS"; the same forms the table tools print.
std::string DateToText(TDateTime value);
std::string DateTimeToText(TDateTime value);
// Reads "YYYY-MM-DD", "YYYYMMDD" or "DD.MM.YYYY", optionally followed by " HH:MM[:SS]" when
// a time is allowed; nothing when the text is no valid date.
std::optional<TDateTime> TextToDateTime(const std::string& text, bool allowTime);
