#pragma once

#include <cstdint>
#include <string>

#include "platform/os/stream.h"

namespace os {

// Access and share mode of a disk file, with the sharing rules of Windows share modes.
enum TFileAccess {
  faReadOnly,            // read access; others may do anything
  faReadWriteShared,     // read-write access; others may do anything
  faReadWriteExclusive   // read-write access; others may only read
};

// Whether the file must exist already.
enum TFileCreation {
  fcOpenExisting,  // a missing file fails with oeNotFound
  fcCreate         // a missing file is created; an existing one is emptied once the open
                   // succeeds (not with faReadOnly, which cannot write)
};

// First byte of the range reserved for share-mode bookkeeping locks; far above every
// position the engine or other dBase programs lock (those stay below 2^32).
inline constexpr std::uint64_t kShareLockBase = 0x4000000000000000ULL;

// A disk file stream. Share modes hold between processes and between two opens in one
// process (open-file-description locks). Byte-range locks belong to this stream's open
// file description: closing another stream of the same file never drops them.
class TFileStream final : public TStream {
 public:
  // Opens or creates the file; throws EOSError (oeNotFound, oeSharingViolation,
  // oeAccessDenied, ...) when the file cannot be opened in that mode.
  TFileStream(const std::string& fileName, TFileAccess access, TFileCreation creation);
  ~TFileStream() override;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override;
  [[nodiscard]] bool SetSize(std::int64_t newSize) override;
  [[nodiscard]] bool Flush() override;
  // Exclusive lock (shared lock on a read-only stream, which cannot hold an exclusive one).
  TLockResult LockRange(std::uint64_t offset, std::uint64_t count) override;
  TLockResult LockSharedRange(std::uint64_t offset, std::uint64_t count) override;
  bool UnlockRange(std::uint64_t offset, std::uint64_t count) override;
  // Through a shared writable mapping of the file's first page (no more of it than the file
  // holds), made at the first store; a file the system will not map is written instead.
  bool StoreInPlace(const void* buffer, std::size_t count, std::int64_t position) override;

  const std::string& FileName() const { return FFileName; }
  TFileAccess Access() const { return FAccess; }

 private:
  TLockResult LockRangeAs(short type, std::uint64_t offset, std::uint64_t count);
  void AcquireShareMode();
  // Maps as much of the first page as the file holds, which must be at least needed bytes.
  bool MapHead(std::size_t needed);
  void UnmapHead();

  std::string FFileName;
  TFileAccess FAccess;
  int FHandle = -1;
  std::int64_t FPosition = 0;
  // The mapped head of the file; never longer than the file, so no store into it can fault
  // while the file is only shortened through SetSize, which gives the mapping up first.
  void* FHead = nullptr;
  std::size_t FHeadSize = 0;
  bool FHeadRefused = false;
};

}  // namespace os
