/*
 * Reads the kernel's coarse monotonic time and its tick, both turned from seconds plus nanoseconds
 * into one nanosecond count.
 */
#include "platform/os/coarse_clock.h"

#include <time.h>

namespace os {

namespace {
std::chrono::nanoseconds ToDuration(const timespec& value) {
  return std::chrono::seconds(value.tv_sec) + std::chrono::nanoseconds(value.tv_nsec);
}
}  // namespace

TCoarseClock::time_point TCoarseClock::now() noexcept {
  timespec value{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &value);
  return time_point(ToDuration(value));
}

TCoarseClock::duration TCoarseClock::resolution() noexcept {
  // Asked of the kernel on the first call only, then kept.
  static const duration tick = [] {
    timespec value{};
    clock_getres(CLOCK_MONOTONIC_COARSE, &value);
    return ToDuration(value);
  }();
  return tick;
}

}  // namespace os
