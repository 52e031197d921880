#pragma once

#include <cstdint>

namespace os {

// The machine's physical memory in bytes; 1 GiB when the system does not say.
std::uint64_t PhysicalMemoryBytes();

}  // namespace os
