/*
 * Multiplies the system's page count by its page size.
 */
#include "platform/os/machine_memory.h"

#include <unistd.h>

namespace os {

std::uint64_t PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 30;
  // Both factors are widened first, so a 32-bit long cannot overflow.
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

}  // namespace os
