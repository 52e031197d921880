#pragma once

namespace os {

// A moment in the local time zone, split into its parts.
struct TLocalTime {
  int FYear;         // e.g. 2026
  int FMonth;        // 1..12
  int FDay;          // 1..31
  int FDayOfWeek;    // 0 = Sunday .. 6
  int FHour;         // 0..23
  int FMinute;       // 0..59
  int FSecond;       // 0..59 (60 on a leap second)
  int FMillisecond;  // 0..999
};

// The current local date and time.
TLocalTime LocalTime();

}  // namespace os
