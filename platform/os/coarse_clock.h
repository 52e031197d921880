#pragma once

#include <chrono>

namespace os {

// A monotonic clock that is cheap enough to read for every record of a walk: it reads the time
// the kernel last noted instead of the hardware counter, so it lags by up to one tick.
struct TCoarseClock {
  using duration = std::chrono::nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<TCoarseClock>;
  static constexpr bool is_steady = true;

  static time_point now() noexcept;
  // The tick: how far now() may lag behind the exact time.
  static duration resolution() noexcept;
};

}  // namespace os
