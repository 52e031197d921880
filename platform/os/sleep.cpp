/*
 * Delegates to the standard library's sleep, which may overrun the requested time.
 */
#include "platform/os/sleep.h"

#include <chrono>
#include <thread>

namespace os {

void SleepMs(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace os
