#include "platform/os/file_stream.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/file_system.h"
#include "tests/platform/os/child_process.h"
#include "tests/platform/os/temp_folder.h"

namespace {

std::unique_ptr<os::TFileStream> Open(const std::string& path, os::TFileAccess access,
                                      os::TFileCreation creation = os::fcOpenExisting) {
  return std::make_unique<os::TFileStream>(path, access, creation);
}

// The error category an open fails with; oeNone when it succeeds.
os::TOsError TryOpen(const std::string& path, os::TFileAccess access,
                     os::TFileCreation creation = os::fcOpenExisting) {
  // The stream closes again on return, so a successful probe leaves no share mode behind. With
  // fcCreate it does empty the file.
  try {
    os::TFileStream stream(path, access, creation);
    return os::oeNone;
  } catch (const os::EOSError& error) {
    return error.Kind();
  }
}

const char* Name(os::TFileAccess access) {
  switch (access) {
    case os::faReadOnly: return "read only";
    case os::faReadWriteShared: return "read-write shared";
    case os::faReadWriteExclusive: return "exclusive";
  }
  return "?";
}

// Windows share semantics: exclusive = read-write access denying others write; shared =
// read-write denying nothing; read only = read access denying nothing.
struct TShareCase {
  // The holder opens first and stays open while the opener tries.
  os::TFileAccess FHolder;
  os::TFileAccess FOpener;
  bool FAllowed;
};
// All nine pairs of the three modes. An open is refused exactly when both sides want to write and
// at least one of them is exclusive.
constexpr TShareCase kShareCases[] = {
    {os::faReadOnly, os::faReadOnly, true},
    {os::faReadOnly, os::faReadWriteShared, true},
    {os::faReadOnly, os::faReadWriteExclusive, true},
    {os::faReadWriteShared, os::faReadOnly, true},
    {os::faReadWriteShared, os::faReadWriteShared, true},
    {os::faReadWriteShared, os::faReadWriteExclusive, false},
    {os::faReadWriteExclusive, os::faReadOnly, true},
    {os::faReadWriteExclusive, os::faReadWriteShared, false},
    {os::faReadWriteExclusive, os::faReadWriteExclusive, false},
};

class FileStreamTest : public testing::Test {
 protected:
  void SetUp() override { WriteWholeFile(FPath, "0123456789"); }
  // Must stay declared before FPath, whose initializer asks it for the path.
  TTempFolder FFolder;
  std::string FPath = FFolder.File("table.dbf");
};

TEST_F(FileStreamTest, ReadsWritesSeeksAndResizes) {
  auto stream = Open(FPath, os::faReadWriteShared);
  EXPECT_EQ(stream->Size(), 10);
  char buffer[4] = {};
  EXPECT_EQ(stream->ReadAt(buffer, 4, 8), 2u);  // short read at the end
  EXPECT_EQ(std::string(buffer, 2), "89");
  // ReadAt left the position at the end, 10. Reading there gives 0 bytes and no error, so callers
  // tell the end of the file from a failure by LastError.
  EXPECT_EQ(stream->Read(buffer, 4), 0u);
  EXPECT_EQ(stream->LastError(), os::oeNone);
  EXPECT_EQ(stream->WriteAt("ab", 2, 12), 2u);  // past the end: a zero-filled gap
  // WriteAt moves the position as well: 12 + 2 = 14, which is now also the size, so 3 back from
  // the end is 11.
  EXPECT_EQ(stream->Position(), 14);
  EXPECT_EQ(stream->Seek(-3, os::soEnd), 11);
  ASSERT_TRUE(stream->SetSize(5));
  ASSERT_TRUE(stream->Flush());
  stream.reset();
  // Read only after the stream is gone; the cut to 5 bytes removed both the gap and the late
  // write.
  EXPECT_EQ(ReadWholeFile(FPath), "01234");
}

TEST_F(FileStreamTest, MissingFileIsNotFoundUnlessCreated) {
  const std::string missing = FFolder.File("missing.dbf");
  EXPECT_EQ(TryOpen(missing, os::faReadOnly), os::oeNotFound);
  EXPECT_EQ(TryOpen(missing, os::faReadWriteExclusive), os::oeNotFound);
  // The failed read-write open must not have created the file on its way.
  EXPECT_FALSE(os::FileExists(missing));
  EXPECT_EQ(TryOpen(missing, os::faReadWriteExclusive, os::fcCreate), os::oeNone);
  EXPECT_TRUE(os::FileExists(missing));
  EXPECT_EQ(TryOpen(FFolder.Path(), os::faReadOnly), os::oeAccessDenied);  // a folder
}

TEST_F(FileStreamTest, CreatingEmptiesAnExistingFileOnlyWhenTheOpenIsAllowed) {
  {
    auto holder = Open(FPath, os::faReadWriteShared);
    // The share check has to come before the file is emptied; otherwise a refused open would
    // destroy the holder's data, which the next line looks for.
    EXPECT_EQ(TryOpen(FPath, os::faReadWriteExclusive, os::fcCreate), os::oeSharingViolation);
    EXPECT_EQ(ReadWholeFile(FPath), "0123456789");
  }
  // The holder went out of scope above, so the same kind of creating open now succeeds and empties
  // the file.
  EXPECT_EQ(TryOpen(FPath, os::faReadWriteShared, os::fcCreate), os::oeNone);
  EXPECT_EQ(ReadWholeFile(FPath), "");
}

TEST_F(FileStreamTest, ReadOnlyStreamRefusesToWrite) {
  auto stream = Open(FPath, os::faReadOnly);
  EXPECT_EQ(stream->Write("x", 1), 0u);
  EXPECT_EQ(stream->LastError(), os::oeAccessDenied);
  EXPECT_FALSE(stream->SetSize(0));
  EXPECT_FALSE(stream->StoreInPlace("x", 1, 0));
  EXPECT_EQ(ReadWholeFile(FPath), "0123456789");
}

// Bytes stored in place are in the file at once, as another open reads it; a store never
// reaches past the file's end or its first page (the caller writes those), and shortening the
// file first gives the mapping up, so a later store cannot touch a page the file lost.
TEST_F(FileStreamTest, StoresInPlaceWithinTheFilesHeadOnly) {
  const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  auto stream = Open(FPath, os::faReadWriteExclusive);
  ASSERT_TRUE(stream->SetPosition(7));
  EXPECT_TRUE(stream->StoreInPlace("ab", 2, 3));
  EXPECT_EQ(ReadWholeFile(FPath), "012ab56789");
  EXPECT_EQ(stream->Position(), 7);
  EXPECT_FALSE(stream->StoreInPlace("xy", 2, 9));
  EXPECT_FALSE(stream->StoreInPlace("x", 1, -1));
  EXPECT_EQ(ReadWholeFile(FPath), "012ab56789");

  ASSERT_TRUE(stream->SetSize(4));
  EXPECT_TRUE(stream->StoreInPlace("Z", 1, 3));
  EXPECT_FALSE(stream->StoreInPlace("Z", 1, 4));
  EXPECT_EQ(ReadWholeFile(FPath), "012Z");
  ASSERT_TRUE(stream->SetSize(0));
  EXPECT_FALSE(stream->StoreInPlace("Z", 1, 0));
  EXPECT_EQ(ReadWholeFile(FPath), "");

  // Grown, the file is mapped again, up to its first page.
  ASSERT_TRUE(stream->SetSize(2 * page));
  EXPECT_TRUE(stream->StoreInPlace("end", 3, page - 3));
  EXPECT_FALSE(stream->StoreInPlace("xy", 2, page - 1));
  EXPECT_FALSE(stream->StoreInPlace("x", 1, page));
  const std::string bytes = ReadWholeFile(FPath);
  ASSERT_EQ(bytes.size(), static_cast<std::size_t>(2 * page));
  EXPECT_EQ(bytes.substr(static_cast<std::size_t>(page) - 3, 4), std::string("end") + '\0');
}

TEST_F(FileStreamTest, ShareModesBetweenTwoOpensInOneProcess) {
  for (const auto& c : kShareCases) {
    SCOPED_TRACE(std::string(Name(c.FHolder)) + " holder, " + Name(c.FOpener) + " opener");
    auto holder = Open(FPath, c.FHolder);
    EXPECT_EQ(TryOpen(FPath, c.FOpener), c.FAllowed ? os::oeNone : os::oeSharingViolation);
  }
  // Once the holder is gone its share mode is gone too.
  auto exclusive = Open(FPath, os::faReadWriteExclusive);
  // Closed explicitly before the probe; still open, it would refuse the shared open below.
  exclusive.reset();
  EXPECT_EQ(TryOpen(FPath, os::faReadWriteShared), os::oeNone);
}

// Another program's attempt at exclusive use that fails (the file is open elsewhere) must
// not refuse a shared open that comes at the same instant: only a holder refuses.
TEST_F(FileStreamTest, AFailedExclusiveAttemptNeverRefusesASharedOpen) {
  // Stays open for the whole test, so each exclusive attempt in the thread must fail while shared
  // opens remain allowed.
  auto holder = Open(FPath, os::faReadWriteShared);
  std::atomic<bool> stop{false};
  std::thread attempts([&] {
    while (!stop) EXPECT_EQ(TryOpen(FPath, os::faReadWriteExclusive), os::oeSharingViolation);
  });
  int refused = 0;
  // Many rounds, because the clash would need an open to fall into the short time an exclusive
  // attempt takes. Refusals are added up and judged after the join.
  for (int i = 0; i < 3000; ++i) refused += TryOpen(FPath, os::faReadWriteShared) != os::oeNone;
  stop = true;
  // Nothing between the start of the thread and this join may leave the test early: destroying a
  // thread that is still joinable ends the program.
  attempts.join();
  EXPECT_EQ(refused, 0);
}

TEST_F(FileStreamTest, ShareModesBetweenProcesses) {
  for (const auto& c : kShareCases) {
    SCOPED_TRACE(std::string(Name(c.FHolder)) + " holder in a child, " + Name(c.FOpener) + " opener");
    const os::TFileAccess holderAccess = c.FHolder;
    TChildProcess child([&](const TChildProcess::TChannel& channel) {
      os::TFileStream held(FPath, holderAccess, os::fcOpenExisting);
      // Sent only once the file is open, so the parent cannot probe too soon.
      channel.Signal();
      channel.WaitForParent();
      return 0;
    });
    // If the open throws in the child, it ends without a signal and this gives 0 instead of 'r'.
    ASSERT_EQ(child.WaitForSignal(), 'r');
    EXPECT_EQ(TryOpen(FPath, c.FOpener), c.FAllowed ? os::oeNone : os::oeSharingViolation);
    // Waits for the child's end, so its share mode is gone before the next pair is tried.
    EXPECT_EQ(child.Finish(), 0);
  }
}

TEST_F(FileStreamTest, ExclusiveOpenInAChildFailsWhileTheParentWrites) {
  auto writer = Open(FPath, os::faReadWriteShared);
  // The child makes an open of its own, and that must conflict although fork also gave it the
  // parent's open file.
  TChildProcess child([&](const TChildProcess::TChannel&) {
    return TryOpen(FPath, os::faReadWriteExclusive) == os::oeSharingViolation ? 0 : 1;
  });
  EXPECT_EQ(child.Finish(), 0);
}

// Lock positions as the engine uses them: virtual record locks near 0xEFFFFFFF, real ones
// at page offsets, and ranges beyond 32 bits.
struct TLockCase {
  // The range covers FOffset up to FOffset + FCount - 1.
  std::uint64_t FOffset;
  std::uint64_t FCount;
};
// The third range ends at 0xEFFFFFFF (0xB46535FE + 1000000002 = 0xF0000000) and so contains the
// second. The fourth covers 0xFFFFFFFF and 0x100000000, one byte on each side of the 32-bit limit.
constexpr TLockCase kLockCases[] = {
    {0, 1}, {0xEFFFFFF9, 1}, {0xB46535FE, 1000000002}, {0xFFFFFFFF, 2}, {0x123456789ULL, 4096}};

TEST_F(FileStreamTest, ByteRangeLocksConflictBetweenTwoOpensInOneProcess) {
  auto first = Open(FPath, os::faReadWriteShared);
  auto second = Open(FPath, os::faReadWriteShared);
  for (const auto& c : kLockCases) {
    SCOPED_TRACE(c.FOffset);
    ASSERT_EQ(first->LockRange(c.FOffset, c.FCount), os::lrLocked);
    EXPECT_EQ(second->LockRange(c.FOffset, c.FCount), os::lrLockViolation);
    EXPECT_EQ(second->LastError(), os::oeLockViolation);
    // Only the overlap matters: the byte just behind the range is free.
    EXPECT_EQ(second->LockRange(c.FOffset + c.FCount, 1), os::lrLocked);
    EXPECT_TRUE(second->UnlockRange(c.FOffset + c.FCount, 1));
    EXPECT_TRUE(first->UnlockRange(c.FOffset, c.FCount));
    // Shows that the unlock took effect: the range refused above is now free for the other stream.
    EXPECT_EQ(second->LockRange(c.FOffset, c.FCount), os::lrLocked);
    EXPECT_TRUE(second->UnlockRange(c.FOffset, c.FCount));
  }
}

TEST_F(FileStreamTest, ByteRangeLocksConflictBetweenProcesses) {
  TChildProcess child([&](const TChildProcess::TChannel& channel) {
    os::TFileStream stream(FPath, os::faReadWriteShared, os::fcOpenExisting);
    for (const auto& c : kLockCases) {
      // All ranges are held at once by one stream. The third overlaps the second, so a stream's
      // own locks must not conflict with each other.
      if (stream.LockRange(c.FOffset, c.FCount) != os::lrLocked) return 1;
    }
    channel.Signal();
    channel.WaitForParent();
    return 0;
  });
  ASSERT_EQ(child.WaitForSignal(), 'r');
  auto stream = Open(FPath, os::faReadWriteShared);
  for (const auto& c : kLockCases) {
    SCOPED_TRACE(c.FOffset);
    EXPECT_EQ(stream->LockRange(c.FOffset, c.FCount), os::lrLockViolation);
  }
  // The child must have ended before the loop below, which expects each range to be free.
  ASSERT_EQ(child.Finish(), 0);
  // The child's end released its locks.
  for (const auto& c : kLockCases) EXPECT_EQ(stream->LockRange(c.FOffset, c.FCount), os::lrLocked);
}

TEST_F(FileStreamTest, ClosingOneOpenKeepsTheLocksOfAnother) {
  auto locker = Open(FPath, os::faReadWriteShared);
  ASSERT_EQ(locker->LockRange(0xEFFFFFFE, 1), os::lrLocked);
  // With classic POSIX record locks, closing any descriptor of a file drops all locks the process
  // has on it. The lock taken above must survive this.
  Open(FPath, os::faReadWriteShared).reset();  // another open of the same file, closed again
  // The probe runs in another process, where a lock dropped by the close would show as free.
  TChildProcess child([&](const TChildProcess::TChannel&) {
    os::TFileStream probe(FPath, os::faReadWriteShared, os::fcOpenExisting);
    return probe.LockRange(0xEFFFFFFE, 1) == os::lrLockViolation ? 0 : 1;
  });
  EXPECT_EQ(child.Finish(), 0);
}

TEST_F(FileStreamTest, ReadOnlyStreamsLockAgainstWriters) {
  auto reader = Open(FPath, os::faReadOnly);
  auto writer = Open(FPath, os::faReadWriteShared);
  ASSERT_EQ(reader->LockRange(100, 10), os::lrLocked);
  // Byte 105 lies inside 100 to 109, and a lock taken through a read-only stream holds off a
  // writer too.
  EXPECT_EQ(writer->LockRange(105, 1), os::lrLockViolation);
  EXPECT_TRUE(reader->UnlockRange(100, 10));
  ASSERT_EQ(writer->LockRange(105, 1), os::lrLocked);
  // The other way round, one locked byte in the middle refuses the whole range.
  EXPECT_EQ(reader->LockRange(100, 10), os::lrLockViolation);
}

TEST_F(FileStreamTest, RefusesLocksThatWouldTouchTheShareModeRange) {
  auto stream = Open(FPath, os::faReadWriteShared);
  EXPECT_EQ(stream->LockRange(os::kShareLockBase, 1), os::lrFailed);
  // Starts just before the share mode range, but its second byte is the first one of it. Such a
  // request is answered with lrFailed, not as a conflict with another holder.
  EXPECT_EQ(stream->LockRange(os::kShareLockBase - 1, 2), os::lrFailed);
  // An empty range is refused as well; it does not count as a lock that trivially succeeds.
  EXPECT_EQ(stream->LockRange(0, 0), os::lrFailed);
  // A refused lock must not have disturbed the share mode.
  EXPECT_EQ(TryOpen(FPath, os::faReadWriteExclusive), os::oeSharingViolation);
}

}  // namespace
