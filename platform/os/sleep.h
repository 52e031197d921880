#pragma once

#include <cstdint>

namespace os {

// Blocks the calling thread for the given number of milliseconds.
void SleepMs(std::uint32_t milliseconds);

}  // namespace os
