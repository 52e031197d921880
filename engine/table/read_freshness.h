#pragma once

#include <chrono>

#include "platform/os/coarse_clock.h"

// Bytes read from a file that other programs may change at the same time (records read ahead,
// held table blocks, held index blocks) count as current for 50 ms after they were read; within
// that life a reader saves itself the read, so another program's change is seen within it. The
// clock is read for every record, so it is the cheap one; it lags by up to a tick, which the
// life allows for.
class TReadFreshness {
 public:
  static constexpr std::chrono::milliseconds kLife{50};

  // The bytes were read just now.
  void Renew() noexcept {
    FReadAt = os::TCoarseClock::now();
    FHeld = true;
  }
  void Drop() noexcept { FHeld = false; }
  bool Fresh() const noexcept { return FHeld && os::TCoarseClock::now() - FReadAt < Life(); }

 private:
  static os::TCoarseClock::duration Life() noexcept {
    static const os::TCoarseClock::duration life = kLife - os::TCoarseClock::resolution();
    return life;
  }

  os::TCoarseClock::time_point FReadAt{};
  bool FHeld = false;
};
