/*
 * Builds positioned access from a seek followed by the derived stream's own Read or Write.
 */
#include "platform/os/stream.h"

namespace os {

std::size_t TStream::ReadAt(void* buffer, std::size_t count, std::int64_t position) {
  // After a failed seek nothing is read, so the buffer stays untouched.
  if (!SetPosition(position)) return 0;
  return Read(buffer, count);
}

std::size_t TStream::WriteAt(const void* buffer, std::size_t count, std::int64_t position) {
  if (!SetPosition(position)) return 0;
  return Write(buffer, count);
}

bool TStream::StoreInPlace(const void*, std::size_t, std::int64_t) { return false; }

}  // namespace os
