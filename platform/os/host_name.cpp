/*
 * Fetches the host name, shortened to the length limit.
 */
#include "platform/os/host_name.h"

#include <unistd.h>

#include <climits>

namespace os {

std::string ComputerName() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero, so even a truncated name is terminated.
  if (gethostname(buffer, sizeof buffer - 1) != 0) return {};
  std::string name(buffer);
  if (name.size() > kMaxComputerNameLength) name.resize(kMaxComputerNameLength);
  return name;
}

}  // namespace os
