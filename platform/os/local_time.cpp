/*
 * Splits a single clock reading into local calendar parts and milliseconds, so the two cannot come
 * from different seconds.
 */
#include "platform/os/local_time.h"

#include <chrono>
#include <ctime>

namespace os {

TLocalTime LocalTime() {
  const auto now = std::chrono::system_clock::now();
  const auto sinceEpoch = now.time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch - seconds);
  const std::time_t t = static_cast<std::time_t>(seconds.count());
  std::tm parts{};
  localtime_r(&t, &parts);
  // tm counts years from 1900 and months from 0: 126 and 0 become 2026 and 1.
  return TLocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
                    parts.tm_hour,        parts.tm_min,     parts.tm_sec,  static_cast<int>(millis.count())};
}

}  // namespace os
