/*
 * Wraps a memory stream and passes reads, seeks and size changes on to it, so that a test can make
 * the writing alone fail. The flag is looked at on each write and may be switched between calls.
 */
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/os/memory_stream.h"

// A memory stream whose writes fail while FailWrites is set, as on a full disk.
class TFailingStream : public os::TStream {
 public:
  TFailingStream() = default;
  explicit TFailingStream(std::vector<std::uint8_t> Bytes) : FBytes(std::move(Bytes)) {}
  bool FailWrites = false;
  std::size_t Read(void* buffer, std::size_t count) override { return FBytes.Read(buffer, count); }
  std::size_t Write(const void* buffer, std::size_t count) override {
    // A count of 0 reports the failure; the stored bytes and the position stay as they were.
    return FailWrites ? 0 : FBytes.Write(buffer, count);
  }
  std::int64_t Seek(std::int64_t offset, os::TSeekOrigin origin) override { return FBytes.Seek(offset, origin); }
  std::int64_t Size() override { return FBytes.Size(); }
  // Does not look at FailWrites, so a size change is still passed on while writes fail.
  bool SetSize(std::int64_t newSize) override { return FBytes.SetSize(newSize); }
  bool Flush() override { return true; }
  os::TLockResult LockRange(std::uint64_t, std::uint64_t) override { return os::lrLocked; }
  bool UnlockRange(std::uint64_t, std::uint64_t) override { return true; }
  const std::vector<std::uint8_t>& Bytes() const { return FBytes.Bytes(); }

 private:
  os::TMemoryStream FBytes;
};
