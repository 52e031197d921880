/*
 * Holds a blob's bytes in a memory buffer with one position, which reads, writes and seeks share
 * and move.
 */
#include "platform/db/blob_stream.h"

#include <algorithm>
#include <cstring>

std::int64_t TBlobMemoryStream::Read(void* buffer, std::int64_t count) {
  // The position may lie past the end, where the remaining size would be negative.
  if (count <= 0 || FPosition >= Size()) return 0;
  const std::int64_t n = std::min(count, Size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TBlobMemoryStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  // Growing fills any gap with zeros: with 4 bytes held and position 6, writing 3 makes 9.
  if (FPosition + count > Size()) FData.resize(static_cast<std::size_t>(FPosition + count));
  std::memcpy(FData.data() + FPosition, buffer, static_cast<std::size_t>(count));
  FPosition += count;
  return count;
}

std::int64_t TBlobMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == soCurrent) base = FPosition;
  if (origin == soEnd) base = Size();
  // Stops at zero but not at the end.
  FPosition = std::max<std::int64_t>(0, base + offset);
  return FPosition;
}

void TBlobMemoryStream::SetSize(std::int64_t size) {
  FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
  FPosition = std::min(FPosition, Size());
}

void TBlobMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}
