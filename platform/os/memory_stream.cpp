/*
 * Implements the stream over one byte vector and a separate position. The position may lie beyond
 * the last byte: reading there yields nothing, and writing there first fills the gap with zeros.
 * Seek and Write keep it between 0 and kMaxMemorySize, and their overflow checks depend on that
 * range.
 */
#include "platform/os/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

namespace os {

namespace {

// A memory stream never grows beyond what a vector of bytes can address.
const std::int64_t kMaxMemorySize =
    static_cast<std::int64_t>(std::min<std::uint64_t>(std::numeric_limits<std::int64_t>::max(),
                                                      std::vector<std::uint8_t>().max_size()));

}  // namespace

TMemoryStream::TMemoryStream(std::vector<std::uint8_t> bytes) : FBytes(std::move(bytes)) {}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  SetLastError(oeNone);
  const auto size = static_cast<std::int64_t>(FBytes.size());
  // The position can be past the end after a Seek or a shrinking SetSize; that counts as end of
  // data, not as an error.
  if (FPosition >= size || count == 0) return 0;
  const std::size_t available = static_cast<std::size_t>(size - FPosition);
  const std::size_t n = std::min(count, available);
  std::memcpy(buffer, FBytes.data() + FPosition, n);
  FPosition += static_cast<std::int64_t>(n);
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  SetLastError(oeNone);
  if (count == 0) return 0;
  // Compares with the room left instead of adding first, so the sum below cannot overflow.
  if (static_cast<std::uint64_t>(count) > static_cast<std::uint64_t>(kMaxMemorySize - FPosition)) {
    SetLastError(oeOther);
    return 0;
  }
  const std::int64_t end = FPosition + static_cast<std::int64_t>(count);
  try {
    // With 4 bytes held and position 10, writing 3 bytes resizes to 13 and leaves bytes 4 to 9
    // zero. If memory runs out, contents and position stay as they were.
    if (end > static_cast<std::int64_t>(FBytes.size())) FBytes.resize(static_cast<std::size_t>(end));
  } catch (const std::bad_alloc&) {
    SetLastError(oeOther);
    return 0;
  }
  std::memmove(FBytes.data() + FPosition, buffer, count);
  FPosition = end;
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = FPosition; break;
    case soEnd: base = static_cast<std::int64_t>(FBytes.size()); break;
  }
  // base is never negative, so adding a negative offset cannot overflow; a positive one is checked
  // against the room left. With 10 bytes, soEnd and -4 give 6, while -11 fails and leaves the
  // position alone.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > kMaxMemorySize - base)) {
    SetLastError(oeOther);
    return -1;
  }
  SetLastError(oeNone);
  FPosition = base + offset;
  return FPosition;
}

std::int64_t TMemoryStream::Size() {
  SetLastError(oeNone);
  return static_cast<std::int64_t>(FBytes.size());
}

bool TMemoryStream::SetSize(std::int64_t newSize) {
  if (newSize < 0 || newSize > kMaxMemorySize) {
    SetLastError(oeOther);
    return false;
  }
  try {
    // Growth adds zero bytes; FPosition is left alone even when the new end falls before it.
    FBytes.resize(static_cast<std::size_t>(newSize));
  } catch (const std::bad_alloc&) {
    SetLastError(oeOther);
    return false;
  }
  SetLastError(oeNone);
  return true;
}

bool TMemoryStream::Flush() {
  SetLastError(oeNone);
  return true;
}

// Ranges are not recorded, so UnlockRange also succeeds for one that was never locked.
TLockResult TMemoryStream::LockRange(std::uint64_t, std::uint64_t) {
  SetLastError(oeNone);
  return lrLocked;
}

bool TMemoryStream::UnlockRange(std::uint64_t, std::uint64_t) {
  SetLastError(oeNone);
  return true;
}

void TMemoryStream::Clear() {
  FBytes.clear();
  FPosition = 0;
  SetLastError(oeNone);
}

}  // namespace os
