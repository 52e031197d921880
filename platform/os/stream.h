#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/os/lock_result.h"
#include "platform/os/os_error.h"

namespace os {

// Where a seek offset counts from.
enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream with a current position at 64-bit offsets (disk file or memory).
// Failures do not throw: the call answers 0 / false and LastError() tells why.
class TStream {
 public:
  virtual ~TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;

  // Reads up to count bytes at the position and advances it; 0 at the end or on failure.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes at the position and advances it; answers the bytes written (0 on failure).
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  // Moves the position (may go past the end); answers the new position, -1 on failure.
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // Current size in bytes (re-read from the system for files), -1 on failure.
  virtual std::int64_t Size() = 0;
  // Truncates or extends (with zero bytes) to newSize; the position stays.
  [[nodiscard]] virtual bool SetSize(std::int64_t newSize) = 0;
  // Pushes written data to the storage device.
  [[nodiscard]] virtual bool Flush() = 0;

  // Locks count bytes at offset for this stream alone; tried once, never waits.
  virtual TLockResult LockRange(std::uint64_t offset, std::uint64_t count) = 0;
  // Releases a range locked before by this stream.
  virtual bool UnlockRange(std::uint64_t offset, std::uint64_t count) = 0;
  // As LockRange, but other streams may lock the range shared too (readers of a range that
  // writers lock alone). Streams without such locks lock it as LockRange does.
  virtual TLockResult LockSharedRange(std::uint64_t offset, std::uint64_t count) { return LockRange(offset, count); }

  // Puts count bytes at position, within the file's first page and its present size, straight
  // into the file's cached pages, without a system call once the page is mapped: other readers
  // see them at once and a process that dies afterwards leaves them there, as after a Write
  // without Flush. False when the stream has no such way (the caller then writes them); the
  // position stays.
  virtual bool StoreInPlace(const void* buffer, std::size_t count, std::int64_t position);

  // Current position.
  std::int64_t Position() { return Seek(0, soCurrent); }
  // Sets the current position; false when it is negative.
  bool SetPosition(std::int64_t position) { return Seek(position, soBeginning) == position; }
  // Reads up to count bytes at position (moves the position); bytes read.
  std::size_t ReadAt(void* buffer, std::size_t count, std::int64_t position);
  // Writes count bytes at position (moves the position); bytes written.
  std::size_t WriteAt(const void* buffer, std::size_t count, std::int64_t position);

  // Category of the last failure of this stream; oeNone after a successful call.
  TOsError LastError() const { return FLastError; }

 protected:
  TStream() = default;
  void SetLastError(TOsError error) { FLastError = error; }

 private:
  TOsError FLastError = oeNone;
};

}  // namespace os
