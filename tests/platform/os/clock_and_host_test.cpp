/*
 * Checks the host name, the local time and the sleep function against the system's own calls, with
 * bounds instead of exact values where time passes between two readings.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <ctime>
#include <string>

#include "platform/os/host_name.h"
#include "platform/os/local_time.h"
#include "platform/os/sleep.h"

namespace {

TEST(HostName, IsTheSystemNameCutToSixteenCharacters) {
  char buffer[HOST_NAME_MAX + 1] = {};
  // One byte is held back, so the zeroed last byte ends the name even if gethostname fills all it
  // was given.
  ASSERT_EQ(gethostname(buffer, sizeof buffer - 1), 0);
  const std::string expected = std::string(buffer).substr(0, 16);
  EXPECT_EQ(os::ComputerName(), expected);
}

TEST(LocalTime, AgreesWithTheSystemClockInTheLocalZone) {
  const std::time_t before = std::time(nullptr);
  const os::TLocalTime now = os::LocalTime();
  const std::time_t after = std::time(nullptr);
  std::tm parts{};
  parts.tm_year = now.FYear - 1900;
  parts.tm_mon = now.FMonth - 1;
  parts.tm_mday = now.FDay;
  parts.tm_hour = now.FHour;
  parts.tm_min = now.FMinute;
  parts.tm_sec = now.FSecond;
  // -1 makes mktime work out daylight saving time itself. The call also fills in tm_wday, which
  // the weekday check below compares.
  parts.tm_isdst = -1;
  const std::time_t back = std::mktime(&parts);
  // The readings before and after bracket the call, so a second that ticks over in between does no
  // harm.
  EXPECT_GE(back, before);
  EXPECT_LE(back, after);
  EXPECT_GE(now.FMillisecond, 0);
  EXPECT_LE(now.FMillisecond, 999);
  EXPECT_EQ(now.FDayOfWeek, parts.tm_wday);
}

TEST(Sleep, WaitsAtLeastTheGivenTime) {
  const auto start = std::chrono::steady_clock::now();
  os::SleepMs(20);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
