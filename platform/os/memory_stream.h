#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/stream.h"

namespace os {

// A stream over bytes held in memory; exclusive by nature, so every lock succeeds.
class TMemoryStream final : public TStream {
 public:
  TMemoryStream() = default;
  // Starts with a copy of the given bytes, position 0.
  explicit TMemoryStream(std::vector<std::uint8_t> bytes);

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  [[nodiscard]] bool SetSize(std::int64_t newSize) override;
  [[nodiscard]] bool Flush() override;
  TLockResult LockRange(std::uint64_t offset, std::uint64_t count) override;
  bool UnlockRange(std::uint64_t offset, std::uint64_t count) override;

  // The stream's bytes.
  const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
  // Empties the stream and sets the position to 0.
  void Clear();

 private:
  std::vector<std::uint8_t> FBytes;
  std::int64_t FPosition = 0;
};

}  // namespace os
