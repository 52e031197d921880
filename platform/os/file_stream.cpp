#include "platform/os/file_stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <limits>
#include <thread>

namespace os {

namespace {

constexpr std::int64_t kMaxOffset = std::numeric_limits<off_t>::max();

// Share-mode bookkeeping bytes. Every open with write access holds a shared lock on
// kWriterByte; every open that denies writing holds one on kDenyWriteByte. An open then
// conflicts exactly when another description holds the byte it must not see.
constexpr std::uint64_t kWriterByte = kShareLockBase;
constexpr std::uint64_t kDenyWriteByte = kShareLockBase + 1;

// How long a shared open waits out an exclusive one before it reports the sharing violation.
constexpr std::chrono::milliseconds kShareConflictWait{200};
// Every byte dBase programs lock lies below this: records and the header at 0xEFFFFFFE and down,
// the whole file at 0 to 0xEFFFFFFF.
constexpr std::uint64_t kLockedRangeEnd = 0xF0000000u;

struct flock MakeLock(short type, std::uint64_t offset, std::uint64_t count) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = static_cast<off_t>(offset);
  lock.l_len = static_cast<off_t>(count);
  lock.l_pid = 0;  // required by open-file-description locks
  return lock;
}

std::string Describe(const std::string& fileName, int error) {
  return "\"" + fileName + "\": " + std::strerror(error);
}

std::size_t SystemPageSize() {
  static const std::size_t size = [] {
    const long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<std::size_t>(page) : std::size_t{4096};
  }();
  return size;
}

[[noreturn]] void Fail(TOsError kind, int error, const std::string& fileName, const std::string& message) {
  throw EOSError(kind, error, message, fileName);
}

}  // namespace

TFileStream::TFileStream(const std::string& fileName, TFileAccess access, TFileCreation creation)
    : FFileName(fileName), FAccess(access) {
  int flags = O_CLOEXEC | (access == faReadOnly ? O_RDONLY : O_RDWR);
  if (creation == fcCreate) flags |= O_CREAT;
  do {
    FHandle = ::open(fileName.c_str(), flags, 0666);
  } while (FHandle < 0 && errno == EINTR);
  if (FHandle < 0) {
    const int error = errno;
    Fail(OsErrorFromErrno(error), error, fileName, Describe(fileName, error));
  }
  try {
    struct stat info {};
    if (::fstat(FHandle, &info) != 0) {
      const int error = errno;
      Fail(OsErrorFromErrno(error), error, fileName, Describe(fileName, error));
    }
    if (S_ISDIR(info.st_mode)) Fail(oeAccessDenied, EISDIR, fileName, Describe(fileName, EISDIR));
    AcquireShareMode();
    // Emptying waits until the share check passed: a refused open must not destroy the
    // file another holder is working on.
    if (creation == fcCreate && access != faReadOnly && ::ftruncate(FHandle, 0) != 0) {
      const int error = errno;
      Fail(OsErrorFromErrno(error), error, fileName, Describe(fileName, error));
    }
  } catch (...) {
    ::close(FHandle);
    FHandle = -1;
    throw;
  }
}

TFileStream::~TFileStream() {
  UnmapHead();
  if (FHandle >= 0) ::close(FHandle);
}

void TFileStream::AcquireShareMode() {
  const bool writes = FAccess != faReadOnly;
  const bool deniesWrite = FAccess == faReadWriteExclusive;
  auto hold = [this](std::uint64_t byte) {
    struct flock lock = MakeLock(F_RDLCK, byte, 1);
    if (::fcntl(FHandle, F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      // Another program holds the byte in the way the lock asks for: it uses the file itself.
      if (error == EAGAIN || error == EACCES)
        Fail(oeSharingViolation, error, FFileName,
             "\"" + FFileName + "\": the file is in use by another program (sharing violation)");
      Fail(OsErrorFromErrno(error), error, FFileName, Describe(FFileName, error));
    }
  };
  // True when another open file description holds a lock on the byte.
  auto heldByOthers = [this](std::uint64_t byte) {
    struct flock probe = MakeLock(F_WRLCK, byte, 1);
    if (::fcntl(FHandle, F_OFD_GETLK, &probe) != 0) {
      const int error = errno;
      Fail(OsErrorFromErrno(error), error, FFileName, Describe(FFileName, error));
    }
    return probe.l_type != F_UNLCK;
  };
  // Register first, then look: of two racing opens that exclude each other at least one
  // sees the other, so both can never succeed. Both can fail, though, so a shared open that
  // met an exclusive one gives way and looks again for a while: an attempt at exclusive use
  // that fails refuses nobody, and one that holds is still there when the waiting ends.
  if (writes) hold(kWriterByte);
  if (deniesWrite) hold(kDenyWriteByte);
  auto refused = [&] {
    return (writes && heldByOthers(kDenyWriteByte)) || (deniesWrite && heldByOthers(kWriterByte));
  };
  auto release = [this](std::uint64_t byte) {
    struct flock unlock = MakeLock(F_UNLCK, byte, 1);
    ::fcntl(FHandle, F_OFD_SETLK, &unlock);
  };
  // A program that locks any part of the file dBase programs lock in (a record, the header, or
  // all of it, as some take the file for their use alone) is using it: nobody may hold the file
  // alone and write it under that lock.
  auto lockedByOthers = [this] {
    struct flock probe = MakeLock(F_WRLCK, 0, kLockedRangeEnd);
    return ::fcntl(FHandle, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  };
  if (deniesWrite && lockedByOthers()) {
    if (writes) release(kWriterByte);
    release(kDenyWriteByte);
    Fail(oeSharingViolation, EAGAIN, FFileName, "\"" + FFileName + "\": the table is in use by another program");
  }
  const bool mayWait = writes && !deniesWrite;
  const auto waitUntil = std::chrono::steady_clock::now() + kShareConflictWait;
  auto pause = std::chrono::microseconds(100);
  while (refused()) {
    // The loser lets go at once, before the error is built, so that it stands in nobody's way.
    if (writes) release(kWriterByte);
    if (deniesWrite) release(kDenyWriteByte);
    if (!mayWait || std::chrono::steady_clock::now() >= waitUntil) {
      Fail(oeSharingViolation, EAGAIN, FFileName,
           "\"" + FFileName + "\": the file is in use by another program (sharing violation)");
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
    hold(kWriterByte);
  }
  // Other programs keep their share modes with whole-file locks of the other kind (Harbour's
  // drivers, seen with strace: shared opens hold one shared, exclusive ones alone). A writer
  // holds it shared and exclusive use alone too, so that they and we refuse each other as our
  // own openings do. Readers take none: exclusive use here lets them read.
  if (writes && ::flock(FHandle, (deniesWrite ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    const int error = errno;
    // A file system without such locks keeps to the byte locks alone.
    if (error != EWOULDBLOCK) return;
    release(kWriterByte);
    if (deniesWrite) release(kDenyWriteByte);
    Fail(oeSharingViolation, error, FFileName,
         "\"" + FFileName + "\": the file is in use by another program (sharing violation)");
  }
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  SetLastError(oeNone);
  auto* target = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
    const ssize_t n = ::pread(FHandle, target + done, chunk, static_cast<off_t>(FPosition));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(OsErrorFromErrno(errno));
      break;
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
    FPosition += n;
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  SetLastError(oeNone);
  if (FAccess == faReadOnly) {
    if (count > 0) SetLastError(oeAccessDenied);
    return 0;
  }
  const auto* source = static_cast<const char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t chunk = std::min<std::size_t>(count - done, 1u << 30);
    const ssize_t n = ::pwrite(FHandle, source + done, chunk, static_cast<off_t>(FPosition));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(OsErrorFromErrno(errno));
      break;
    }
    if (n == 0) {
      SetLastError(oeOther);
      break;
    }
    done += static_cast<std::size_t>(n);
    FPosition += n;
  }
  return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case soBeginning: base = 0; break;
    case soCurrent: base = FPosition; break;
    case soEnd:
      base = Size();
      if (base < 0) return -1;
      break;
  }
  if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > kMaxOffset - base)) {
    SetLastError(oeOther);
    return -1;
  }
  SetLastError(oeNone);
  FPosition = base + offset;
  return FPosition;
}

std::int64_t TFileStream::Size() {
  struct stat info {};
  if (::fstat(FHandle, &info) != 0) {
    SetLastError(OsErrorFromErrno(errno));
    return -1;
  }
  SetLastError(oeNone);
  return static_cast<std::int64_t>(info.st_size);
}

bool TFileStream::SetSize(std::int64_t newSize) {
  if (FAccess == faReadOnly) {
    SetLastError(oeAccessDenied);
    return false;
  }
  if (newSize < 0) {
    SetLastError(oeOther);
    return false;
  }
  // A mapped page the file no longer reaches would fault at the next store.
  if (static_cast<std::uint64_t>(newSize) < FHeadSize) UnmapHead();
  int result;
  do {
    result = ::ftruncate(FHandle, static_cast<off_t>(newSize));
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    SetLastError(OsErrorFromErrno(errno));
    return false;
  }
  SetLastError(oeNone);
  return true;
}

bool TFileStream::Flush() {
  if (FAccess != faReadOnly && ::fdatasync(FHandle) != 0) {
    SetLastError(OsErrorFromErrno(errno));
    return false;
  }
  SetLastError(oeNone);
  return true;
}

TLockResult TFileStream::LockRange(std::uint64_t offset, std::uint64_t count) {
  // A read-only description cannot hold an exclusive lock; a shared one still keeps
  // writers out, which is all a reader needs.
  return LockRangeAs(FAccess == faReadOnly ? F_RDLCK : F_WRLCK, offset, count);
}

TLockResult TFileStream::LockSharedRange(std::uint64_t offset, std::uint64_t count) {
  return LockRangeAs(F_RDLCK, offset, count);
}

TLockResult TFileStream::LockRangeAs(short type, std::uint64_t offset, std::uint64_t count) {
  // The share-mode bytes are off limits; a zero length would mean "to the end of all
  // offsets" to the system.
  if (count == 0 || offset >= kShareLockBase || count > kShareLockBase - offset) {
    SetLastError(oeOther);
    return lrFailed;
  }
  struct flock lock = MakeLock(type, offset, count);
  if (::fcntl(FHandle, F_OFD_SETLK, &lock) == 0) {
    SetLastError(oeNone);
    return lrLocked;
  }
  if (errno == EAGAIN || errno == EACCES) {
    SetLastError(oeLockViolation);
    return lrLockViolation;
  }
  SetLastError(OsErrorFromErrno(errno));
  return lrFailed;
}

bool TFileStream::UnlockRange(std::uint64_t offset, std::uint64_t count) {
  if (count == 0 || offset >= kShareLockBase || count > kShareLockBase - offset) {
    SetLastError(oeOther);
    return false;
  }
  struct flock lock = MakeLock(F_UNLCK, offset, count);
  if (::fcntl(FHandle, F_OFD_SETLK, &lock) != 0) {
    SetLastError(OsErrorFromErrno(errno));
    return false;
  }
  SetLastError(oeNone);
  return true;
}

bool TFileStream::StoreInPlace(const void* buffer, std::size_t count, std::int64_t position) {
  const std::size_t page = SystemPageSize();
  if (FAccess == faReadOnly || position < 0 || count > page || static_cast<std::uint64_t>(position) > page - count)
    return false;
  const std::size_t end = static_cast<std::size_t>(position) + count;
  if (end > FHeadSize && !MapHead(end)) return false;
  std::memcpy(static_cast<char*>(FHead) + position, buffer, count);
  SetLastError(oeNone);
  return true;
}

bool TFileStream::MapHead(std::size_t needed) {
  if (FHeadRefused) return false;
  const std::int64_t size = Size();
  if (size < static_cast<std::int64_t>(needed)) return false;
  UnmapHead();
  const std::size_t length = std::min(static_cast<std::size_t>(size), SystemPageSize());
  void* head = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, FHandle, 0);
  if (head == MAP_FAILED) {
    // Some file systems map no files; writing is as good there, so it is not tried again.
    FHeadRefused = true;
    return false;
  }
  FHead = head;
  FHeadSize = length;
  return true;
}

void TFileStream::UnmapHead() {
  if (FHead == nullptr) return;
  ::munmap(FHead, FHeadSize);
  FHead = nullptr;
  FHeadSize = 0;
}

}  // namespace os
