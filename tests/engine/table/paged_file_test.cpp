/*
 * Checks TPagedFile, which stores fixed-size records behind a header and numbers them from 1. A
 * typical test makes a temporary folder, opens a file through OpenWith and compares what the
 * object reports with the bytes on disk or with what a second open can lock. The later tests use
 * THoldingFile to check that blocks kept in memory never stand in for newer bytes. They do this by
 * filling the blocks with reads, changing the file and reading again. Each test builds its own
 * folder, streams and files, so the tests share no state and may run in any order.
 */
#include "engine/table/paged_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_stream.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/failing_stream.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

// Gives tests the descendants' switch to real lock positions.
class TRealLockFile : public TPagedFile {
 public:
  // Set in the constructor, so the choice stands before the file is opened and before any lock is
  // taken.
  TRealLockFile() { SetVirtualLocks(false); }
};

// A file that holds record blocks, as the table file does.
class THoldingFile : public TPagedFile {
 public:
  THoldingFile() { SetHoldsRecordBlocks(true); }
};

// Record images that differ from record to record and from one version to the next; 37 bytes,
// so that records do not divide a block evenly.
constexpr int kHeldRecordSize = 37;
// Each byte is the low 8 bits of RecNo * 31 + i + Version * 101. The first byte of record 500 is
// 140 in version 0 (15500 mod 256) and 241 in version 1 (15601 mod 256), so a stale copy shows up
// in every byte. Versions 0 to 5, the ones used here, shift the bytes by 0, 101, 202, 47, 148 and
// 249, all different.
std::vector<std::uint8_t> Versioned(int RecNo, int Version) {
  std::vector<std::uint8_t> record(kHeldRecordSize);
  for (int i = 0; i < kHeldRecordSize; ++i) record[i] = static_cast<std::uint8_t>(RecNo * 31 + i + Version * 101);
  return record;
}

// Record numbers 1..Count in a hopping order (an index order), every one once.
std::vector<int> HoppingOrder(int Count) {
  // Steps through the numbers by 7919 modulo Count. With Count 2000 the order starts 1, 1920,
  // 1839. As 7919 is prime, no number repeats unless Count is a multiple of it. The product is
  // taken in 64 bits because it would overflow an int for large counts.
  std::vector<int> order;
  for (int i = 0; i < Count; ++i) order.push_back(static_cast<int>((static_cast<long long>(i) * 7919) % Count) + 1);
  return order;
}

// Whether another open of the file could lock that one byte right now.
bool ByteIsFree(const std::string& FileName, std::uint64_t Offset) {
  // The probe is an open of its own because it has to compete with the tested object's locks. Any
  // result but lrLocked counts as not free, and a lock that was gained is given back at once so
  // that the probe leaves no trace for the checks that follow.
  os::TFileStream probe(FileName, os::faReadOnly, os::fcOpenExisting);
  const os::TLockResult result = probe.LockRange(Offset, 1);
  if (result == os::lrLocked) probe.UnlockRange(Offset, 1);
  return result == os::lrLocked;
}

// Name and mode must be set before OpenFile, which acts on them. The header and record sizes
// follow once the file is open, and until then record numbers cannot be turned into positions.
void OpenWith(TPagedFile& File, const std::string& FileName, TPagedFileMode Mode, int HeaderSize, int RecordSize) {
  File.SetFileName(FileName);
  File.SetMode(Mode);
  File.OpenFile();
  File.SetHeaderSize(HeaderSize);
  File.SetRecordSize(RecordSize);
}

}  // namespace

TEST(PagedFile, MissingFileFailsUnlessAutoCreated) {
  TTempFolder folder;
  const std::string name = folder.File("missing.dat");
  TPagedFile file;
  file.SetFileName(name);
  // No mode is set, so the default pfReadOnly applies. FAIL returns from the test at once, so the
  // lines after the handler run only if the exception came.
  try {
    file.OpenFile();
    FAIL() << "a missing file opened";
  } catch (const EDatabaseError& error) {
    EXPECT_EQ(std::string(error.what()), "Open: file not found: \"" + name + "\".");
  }
  EXPECT_FALSE(file.Active());

  file.SetAutoCreate(true);
  file.OpenFile();
  EXPECT_TRUE(file.Active());
  // Creating the file raises the mode from read-only to a shared writing one, which is why locks
  // are needed. Closing puts back pfReadOnly, the mode from before the opening.
  EXPECT_EQ(file.Mode(), pfReadWriteCreate);
  EXPECT_TRUE(file.NeedLocks());
  file.CloseFile();
  EXPECT_EQ(file.Mode(), pfReadOnly);
  EXPECT_TRUE(std::filesystem::exists(name));
}

TEST(PagedFile, CreatingModeEmptiesAnExistingFile) {
  TTempFolder folder;
  const std::string name = folder.File("old.dat");
  WriteFileBytes(name, std::vector<std::uint8_t>(100, 'x'));
  TPagedFile file;
  OpenWith(file, name, pfExclusiveCreate, 0, 10);
  // Had the old 100 bytes survived, the count would be 10 records of 10 bytes.
  EXPECT_EQ(file.RecordCount(), 0);
  file.CloseFile();
  EXPECT_TRUE(ReadFileBytes(name).empty());
}

TEST(PagedFile, RecordCountComesFromTheFileSize) {
  TTempFolder folder;
  const std::string name = folder.File("count.dat");
  // Header of 10 bytes, three records of 8 bytes, one trailing byte that fills no page.
  WriteFileBytes(name, std::vector<std::uint8_t>(10 + 3 * 8 + 1, 0));
  TPagedFile file;
  OpenWith(file, name, pfExclusiveOpen, 10, 8);
  // (35 - 10) / 8 is 3, and the odd last byte is dropped by the whole-number division.
  EXPECT_EQ(file.RecordCount(), 3);
  EXPECT_TRUE(file.IsRecordPresent(3));
  EXPECT_FALSE(file.IsRecordPresent(4));
  EXPECT_FALSE(file.IsRecordPresent(-1));
  // Page 0 is the header itself at position 0. Record 2 starts at 10 + (2 - 1) * 8 = 18.
  EXPECT_EQ(file.CalcPageOffset(0), 0);
  EXPECT_EQ(file.CalcPageOffset(2), 18);

  // Without the header in the sum, a page starts at its number times the record size, so page 2 is
  // at 2 * 8 = 16, and the count is 35 / 8 = 4.
  file.SetPageOffsetByHeader(false);
  EXPECT_EQ(file.RecordCount(), 4);  // 35 bytes from position 0
  EXPECT_EQ(file.CalcPageOffset(2), 16);
  file.SetPageOffsetByHeader(true);

  // Setting the count to 0 cuts the file right after the header, which takes the trailing byte
  // away too and leaves 10 bytes.
  file.SetRecordCount(0);
  EXPECT_EQ(file.RecordCount(), 0);
  file.CloseFile();
  EXPECT_EQ(ReadFileBytes(name).size(), 10u);
}

TEST(PagedFile, ReadsPastTheEndGiveNothingAndTheHeaderReadsAsZeros) {
  TTempFolder folder;
  const std::string name = folder.File("short.dat");
  WriteFileBytes(name, {1, 2, 3});
  TPagedFile file;
  OpenWith(file, name, pfExclusiveOpen, 8, 4);
  // Only 3 of the 8 header bytes exist in the file. The other 5 must be zeros and not whatever the
  // memory held before.
  const std::vector<std::uint8_t> expected = {1, 2, 3, 0, 0, 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(file.Header(), file.Header() + 8), expected);
  std::uint8_t record[4] = {9, 9, 9, 9};
  // Record 1 would start at byte 8, past the 3 bytes of the file. The result is the number of
  // bytes read, so 0 means there is no such record.
  EXPECT_EQ(file.ReadRecord(1, record), 0);
  EXPECT_EQ(file.ReadRecord(100000, record), 0);
}

TEST(PagedFile, HeaderIsWrittenAtOnceOnlyWhenShared) {
  TTempFolder folder;
  for (const TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen}) {
    const std::string name = folder.File("header.dat");
    WriteFileBytes(name, std::vector<std::uint8_t>(4, 0));
    TPagedFile file;
    OpenWith(file, name, mode, 4, 4);
    file.Header()[0] = 0x42;
    file.WriteHeader();
    // In exclusive mode no one else needs to see the header yet, so the old byte is still on disk
    // after WriteHeader and the new one arrives with CloseFile. A shared file must show it to
    // other opens at once.
    EXPECT_EQ(ReadFileBytes(name)[0], mode == pfReadWriteOpen ? 0x42 : 0x00) << int(mode);
    file.CloseFile();
    EXPECT_EQ(ReadFileBytes(name)[0], 0x42) << int(mode);
  }
}

// Read-ahead must not change what is read or written, in any mix of reads and writes.
TEST(PagedFile, ReadAheadKeepsTheSameBytes) {
  TTempFolder folder;
  const int recordSize = 37;  // 65536 is no multiple of it
  const int count = 5000;     // several buffer fills
  auto recordFor = [](int recNo, char salt) {
    std::vector<std::uint8_t> record(recordSize);
    for (int i = 0; i < recordSize; ++i) record[i] = static_cast<std::uint8_t>(recNo * 31 + i + salt);
    return record;
  };
  // Each pass writes with one setting and reads with the opposite one, so both the buffered writes
  // and the buffered reads are checked against the unbuffered way.
  for (const bool aheadWhileWriting : {false, true}) {
    const std::string name = folder.File("ahead.dat");
    {
      TPagedFile file;
      OpenWith(file, name, pfExclusiveCreate, 16, recordSize);
      file.SetBufferAhead(aheadWhileWriting);
      for (int recNo = 1; recNo <= count; ++recNo) file.WriteRecord(recNo, recordFor(recNo, 0).data());
      // Rewrite a few behind the buffer and ahead of it.
      for (int recNo : {3, 4000, 2}) file.WriteRecord(recNo, recordFor(recNo, 7).data());
      // The count must include records that may still wait in the buffer, since the file has not
      // been closed yet.
      EXPECT_EQ(file.RecordCount(), count);
      file.CloseFile();
    }
    EXPECT_EQ(ReadFileBytes(name).size(), static_cast<std::size_t>(16 + count * recordSize));
    TPagedFile file;
    OpenWith(file, name, pfExclusiveOpen, 16, recordSize);
    file.SetBufferAhead(!aheadWhileWriting);
    std::vector<std::uint8_t> record(recordSize);
    // Record 1771 takes the file bytes 65506 to 65542 and so runs across position 65536. The jump
    // from the last record back to 10 makes a reader that has moved ahead go back.
    for (int recNo : {1, 2, 3, 1770, 1771, 4000, count, 10}) {
      ASSERT_EQ(file.ReadRecord(recNo, record.data()), recordSize) << recNo;
      const char salt = (recNo == 2 || recNo == 3 || recNo == 4000) ? 7 : 0;
      EXPECT_EQ(record, recordFor(recNo, salt)) << recNo << " ahead while writing " << aheadWhileWriting;
    }
    EXPECT_EQ(file.ReadRecord(count + 1, record.data()), 0);
  }
}

TEST(PagedFile, VirtualLocksSitAtTheirFixedBytes) {
  TTempFolder folder;
  const std::string name = folder.File("locks.dbf");
  WriteFileBytes(name, std::vector<std::uint8_t>(64, 0));
  TPagedFile file;
  OpenWith(file, name, pfReadWriteOpen, 32, 8);

  ASSERT_TRUE(file.LockPage(5, false));
  // The lock byte counts down from 0xEFFFFFFE by the page number, so page 5 sits at 0xEFFFFFF9.
  // The two neighbours must stay free, or pages 4 and 6 would be blocked as well.
  EXPECT_FALSE(ByteIsFree(name, 0xEFFFFFF9));
  EXPECT_TRUE(ByteIsFree(name, 0xEFFFFFF8));
  EXPECT_TRUE(ByteIsFree(name, 0xEFFFFFFA));
  file.UnlockPage(5);
  EXPECT_TRUE(ByteIsFree(name, 0xEFFFFFF9));

  ASSERT_TRUE(file.LockPage(0, false));
  EXPECT_FALSE(ByteIsFree(name, 0xEFFFFFFE));
  file.UnlockPage(0);

  ASSERT_TRUE(file.LockAllPages(false));
  EXPECT_TRUE(file.FileLocked());
  // The whole-file lock runs from 0xB46535FE to 0xEFFFFFFF, which is 1,000,000,002 bytes. It
  // covers the byte of page 0 and those of the pages up to 1,000,000,000, so it collides with any
  // of these record locks held by another open.
  EXPECT_FALSE(ByteIsFree(name, 0xB46535FE));
  EXPECT_FALSE(ByteIsFree(name, 0xEFFFFFFF));
  EXPECT_TRUE(ByteIsFree(name, 0xB46535FD));
  EXPECT_TRUE(ByteIsFree(name, 0xF0000000));
  // Under the whole-file lock record locks succeed without locking anything more.
  EXPECT_TRUE(file.LockPage(7, false));
  file.UnlockAllPages();
  EXPECT_FALSE(file.FileLocked());
  // This is the byte of page 7. It is free without an UnlockPage(7), because LockPage took nothing
  // of its own under the whole-file lock.
  EXPECT_TRUE(ByteIsFree(name, 0xEFFFFFF7));
  EXPECT_TRUE(ByteIsFree(name, 0xB46535FE));
}

TEST(PagedFile, RealLocksCoverTheRecordBytes) {
  TTempFolder folder;
  const std::string name = folder.File("locks.dbt");
  WriteFileBytes(name, std::vector<std::uint8_t>(64, 0));
  TRealLockFile file;
  OpenWith(file, name, pfReadWriteOpen, 10, 8);
  // The lock covers 10 + (2 - 1) * 8 = 18 and the 7 bytes after it, so it lies on the data itself
  // and depends on the header and record sizes.
  ASSERT_TRUE(file.LockPage(2, false));  // bytes 18 to 25
  EXPECT_TRUE(ByteIsFree(name, 17));
  EXPECT_FALSE(ByteIsFree(name, 18));
  EXPECT_FALSE(ByteIsFree(name, 25));
  EXPECT_TRUE(ByteIsFree(name, 26));
  file.UnlockPage(2);
  ASSERT_TRUE(file.LockAllPages(false));
  EXPECT_FALSE(ByteIsFree(name, 0));
  EXPECT_FALSE(ByteIsFree(name, 0x7FFFFFFE));
  EXPECT_TRUE(ByteIsFree(name, 0x7FFFFFFF));
  file.UnlockAllPages();
}

TEST(PagedFile, ALockHeldByAnotherOpenIsRefusedAndWaitedFor) {
  TTempFolder folder;
  const std::string name = folder.File("wait.dbf");
  WriteFileBytes(name, std::vector<std::uint8_t>(64, 0));
  TPagedFile first;
  TPagedFile second;
  OpenWith(first, name, pfReadWriteOpen, 32, 8);
  OpenWith(second, name, pfReadWriteOpen, 32, 8);
  ASSERT_TRUE(first.LockPage(3, false));
  EXPECT_FALSE(second.LockPage(3, false));
  // The refusal concerns page 3 alone. A neighbouring page is still free to the second open.
  EXPECT_TRUE(second.LockPage(4, false));
  first.UnlockPage(3);
  EXPECT_TRUE(second.LockPage(3, true));
}

TEST(PagedFile, LocksAreNotTakenOnAFileOpenedExclusively) {
  TTempFolder folder;
  const std::string name = folder.File("exclusive.dbf");
  WriteFileBytes(name, std::vector<std::uint8_t>(64, 0));
  TPagedFile file;
  OpenWith(file, name, pfExclusiveOpen, 32, 8);
  EXPECT_FALSE(file.NeedLocks());
  EXPECT_TRUE(file.LockPage(5, false));
  // LockPage reports success but leaves the byte of page 5 untouched, since an exclusive open
  // already keeps other writers out.
  EXPECT_TRUE(ByteIsFree(name, 0xEFFFFFF9));
  EXPECT_NO_THROW(file.CheckExclusiveAccess());
}

TEST(PagedFile, TryExclusiveFallsBackWhileAnotherHolderWrites) {
  TTempFolder folder;
  const std::string name = folder.File("shared.dbf");
  WriteFileBytes(name, std::vector<std::uint8_t>(64, 0));
  TPagedFile file;
  OpenWith(file, name, pfReadWriteOpen, 32, 8);
  EXPECT_THROW(file.CheckExclusiveAccess(), EDbfError);
  {
    os::TFileStream other(name, os::faReadWriteShared, os::fcOpenExisting);
    // The other open stands in the way, so TryExclusive does not throw but leaves the file open in
    // its old mode. TempMode stays pfNone, which tells that there is no mode to go back to.
    file.TryExclusive();
    EXPECT_TRUE(file.Active());
    EXPECT_EQ(file.Mode(), pfReadWriteOpen);
    EXPECT_EQ(file.TempMode(), pfNone);
    try {
      file.CheckExclusiveAccess();
      FAIL() << "shared access passed as exclusive";
    } catch (const EDbfError& error) {
      EXPECT_STREQ(error.what(), "Exclusive access is required for this operation.");
    }
  }
  // The other stream has gone with its scope, so this attempt succeeds. TempMode now holds the
  // mode that EndExclusive restores.
  file.TryExclusive();
  EXPECT_EQ(file.Mode(), pfExclusiveOpen);
  EXPECT_EQ(file.TempMode(), pfReadWriteOpen);
  EXPECT_FALSE(file.NeedLocks());
  EXPECT_THROW(os::TFileStream(name, os::faReadWriteShared, os::fcOpenExisting), os::EOSError);
  file.EndExclusive();
  EXPECT_EQ(file.Mode(), pfReadWriteOpen);
  EXPECT_TRUE(file.NeedLocks());
  EXPECT_NO_THROW(os::TFileStream(name, os::faReadWriteShared, os::fcOpenExisting));
}

TEST(PagedFile, SharedModeSeesRecordsOthersAppend) {
  TTempFolder folder;
  const std::string name = folder.File("grow.dbf");
  WriteFileBytes(name, std::vector<std::uint8_t>(32, 0));
  TPagedFile reader;
  TPagedFile writer;
  OpenWith(reader, name, pfReadWriteOpen, 32, 8);
  OpenWith(writer, name, pfReadWriteOpen, 32, 8);
  EXPECT_EQ(reader.RecordCount(), 0);
  const std::uint8_t record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  writer.WriteRecord(1, record);
  writer.WriteRecord(2, record);
  // The reader takes the count from the current file size: (48 - 32) / 8 = 2. A count remembered
  // from the call before would still be 0.
  EXPECT_EQ(reader.RecordCount(), 2);
  EXPECT_TRUE(reader.IsRecordPresent(2));
}

TEST(PagedFile, WriteErrorStaysUntilReset) {
  auto stream = std::make_shared<TFailingStream>();
  TPagedFile file;
  file.SetStream(stream);
  file.SetMode(pfMemoryOpen);
  file.OpenFile();
  file.SetRecordSize(4);
  const std::uint8_t record[4] = {1, 2, 3, 4};
  file.WriteRecord(1, record);
  EXPECT_FALSE(file.WriteError());
  // The test keeps its own pointer to the stream so that it can switch failures on and off beneath
  // the open file.
  stream->FailWrites = true;
  file.WriteRecord(2, record);
  EXPECT_TRUE(file.WriteError());
  stream->FailWrites = false;
  file.WriteRecord(3, record);
  // A later write that succeeds must not hide the earlier failure. The flag is cleared by
  // ResetError, so a caller can check once after a run of writes.
  EXPECT_TRUE(file.WriteError());
  file.ResetError();
  EXPECT_FALSE(file.WriteError());
}

TEST(PagedFile, MemoryStreamSurvivesClosing) {
  TPagedFile file;
  file.SetMode(pfMemoryCreate);
  file.OpenFile();
  file.SetRecordSize(2);
  const std::uint8_t record[2] = {7, 8};
  file.WriteRecord(1, record);
  file.CloseFile();
  ASSERT_TRUE(file.Stream());
  file.SetMode(pfMemoryOpen);
  file.OpenFile();
  std::uint8_t read[2] = {};
  // The record size is not set again after the reopening, so it has to survive CloseFile along
  // with the stream.
  EXPECT_EQ(file.ReadRecord(1, read), 2);
  EXPECT_EQ(read[1], 8);
}

// Records read in a hopping order come from held blocks; every kind of write of the file's own
// object must leave what is read afterwards equal to what was written.
TEST(PagedFile, HeldBlocksFollowEveryWriteOfAnExclusiveFile) {
  // At 885 records to a block, 2000 records fill two blocks and leave 230 in the third.
  constexpr int kCount = 2000;  // several blocks, the last one short
  using TRecords = std::vector<std::optional<std::vector<std::uint8_t>>>;
  struct TCase {
    const char* Name;
    // Must make the same change in the file and in the expected records, because the reading pass
    // compares the two.
    std::function<void(TPagedFile&, TRecords&)> Change;
  };
  const TCase cases[] = {
      {"record rewritten",
       [](TPagedFile& file, TRecords& records) {
         // Records 1 and 700 lie in the first held block, record 2000 in the short last one.
         for (int recNo : {1, 700, kCount}) {
           file.WriteRecord(recNo, Versioned(recNo, 1).data());
           records[recNo] = Versioned(recNo, 1);
         }
       }},
      {"record appended into the short last block",
       [](TPagedFile& file, TRecords& records) {
         file.WriteRecord(kCount + 1, Versioned(kCount + 1, 1).data());
         records.push_back(Versioned(kCount + 1, 1));
       }},
      {"records written behind",
       [](TPagedFile& file, TRecords& records) {
         file.SetBufferAhead(true);
         // Records 5 and 6 adjoin while 1500 lies in another block, so the buffered writes both
         // continue and jump.
         for (int recNo : {5, 6, 1500}) {
           file.WriteRecord(recNo, Versioned(recNo, 2).data());
           records[recNo] = Versioned(recNo, 2);
         }
         file.SetBufferAhead(false);
       }},
      {"records written in one piece across two held blocks",
       [](TPagedFile& file, TRecords& records) {
         // A block holds 885 records of 37 bytes: the write runs over the end of the first.
         std::vector<std::uint8_t> piece;
         // Six of the eleven records, 880 to 885, belong to the first block and five to the
         // second, so both held blocks go stale in a single call.
         for (int recNo = 880; recNo <= 890; ++recNo) {
           records[recNo] = Versioned(recNo, 5);
           piece.insert(piece.end(), records[recNo]->begin(), records[recNo]->end());
         }
         file.WriteRecords(880, 11, piece.data());
       }},
      {"cut and grown again",
       [](TPagedFile& file, TRecords& records) {
         // The cut falls inside the second block. Records 1002 to 1200 had contents before it, and
         // those must not come back from memory when the file grows again.
         file.SetRecordCount(1000);
         file.WriteRecord(1001, Versioned(1001, 3).data());
         records.resize(1002);
         records[1001] = Versioned(1001, 3);
         file.SetRecordCount(1200);  // the new records read as zeros
         records.resize(1201, std::vector<std::uint8_t>(kHeldRecordSize, 0));
       }},
      {"emptied and filled anew",
       [](TPagedFile& file, TRecords& records) {
         file.SetRecordCount(0);
         records.assign(1, std::nullopt);
         for (int recNo = 1; recNo <= 10; ++recNo) {
           file.WriteRecord(recNo, Versioned(recNo, 4).data());
           records.push_back(Versioned(recNo, 4));
         }
       }},
  };
  TTempFolder folder;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string name = folder.File("held.dat");
    THoldingFile file;
    OpenWith(file, name, pfExclusiveCreate, 16, kHeldRecordSize);
    // Slot 0 stays empty, so that the record number is the index and the count is the size less
    // one.
    TRecords records(1);
    for (int recNo = 1; recNo <= kCount; ++recNo) {
      file.WriteRecord(recNo, Versioned(recNo, 0).data());
      records.push_back(Versioned(recNo, 0));
    }
    std::vector<std::uint8_t> read(kHeldRecordSize);
    // Brings the blocks into memory before the change. Without this pass there would be no held
    // copy that could go stale.
    for (int recNo : HoppingOrder(kCount)) ASSERT_EQ(file.ReadRecord(recNo, read.data()), kHeldRecordSize);
    c.Change(file, records);
    const int count = static_cast<int>(records.size()) - 1;
    for (int recNo : HoppingOrder(count + 1)) {
      if (!records[recNo]) continue;
      ASSERT_EQ(file.ReadRecord(recNo, read.data()), kHeldRecordSize) << recNo;
      ASSERT_EQ(read, *records[recNo]) << recNo;
    }
    EXPECT_EQ(file.ReadRecord(count + 1, read.data()), 0);
  }
}

// After a failed write the file's bytes are read, not the ones that were meant to be written.
TEST(PagedFile, AFailedWriteLeavesNoHeldBlockBehind) {
  // Locals are destroyed in reverse order, so the file closes first, then the folder goes, and the
  // layer that the stream works through goes last.
  TFaultFileLayer layer;  // outlives the file's stream
  const os::TFileLayerScope scope(layer);
  TTempFolder folder;
  const std::string name = folder.File("fail.dat");
  THoldingFile file;
  OpenWith(file, name, pfExclusiveCreate, 16, kHeldRecordSize);
  for (int recNo = 1; recNo <= 1000; ++recNo) file.WriteRecord(recNo, Versioned(recNo, 0).data());
  std::vector<std::uint8_t> read(kHeldRecordSize);
  for (int recNo : HoppingOrder(1000)) ASSERT_EQ(file.ReadRecord(recNo, read.data()), kHeldRecordSize);
  layer.WriteFault = TFaultFileLayer::wfFail;
  // Aims the fault at the very next write, whatever number of writes filling the file took.
  layer.FaultAt = layer.Writes() + 1;
  file.WriteRecord(500, Versioned(500, 1).data());
  // Makes sure the fault really hit. Otherwise the comparisons below would say nothing about a
  // failed write.
  ASSERT_TRUE(layer.Struck());
  EXPECT_TRUE(file.WriteError());
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  // Record 500 starts at 16 + 499 * 37 = 18479.
  const auto at = bytes.begin() + 16 + 499 * kHeldRecordSize;
  ASSERT_EQ(file.ReadRecord(500, read.data()), kHeldRecordSize);
  EXPECT_EQ(read, std::vector<std::uint8_t>(at, at + kHeldRecordSize));
  EXPECT_EQ(read, Versioned(500, 0));
}

// Shared: a block serves only readers that accept bytes up to the freshness life old, and only
// within it; the object's own writes and plain reads (as a lock's) always reach the file.
TEST(PagedFile, ASharedFileServesHeldBlocksOnlyWhileFresh) {
  TTempFolder folder;
  const std::string name = folder.File("shared.dat");
  {
    // The inner scope ends the exclusive open before the reader and the writer open the same file
    // in shared mode.
    TPagedFile file;
    OpenWith(file, name, pfExclusiveCreate, 16, kHeldRecordSize);
    for (int recNo = 1; recNo <= 1000; ++recNo) file.WriteRecord(recNo, Versioned(recNo, 0).data());
  }
  THoldingFile reader;
  THoldingFile writer;
  OpenWith(reader, name, pfReadWriteOpen, 16, kHeldRecordSize);
  OpenWith(writer, name, pfReadWriteOpen, 16, kHeldRecordSize);
  std::vector<std::uint8_t> read(kHeldRecordSize);
  ASSERT_EQ(reader.ReadRecentRecord(5, read.data()), kHeldRecordSize);
  EXPECT_EQ(read, Versioned(5, 0));

  writer.WriteRecord(5, Versioned(5, 1).data());
  // The writer is a separate object and cannot tell the reader of its change, so a plain read has
  // to go to the file even though the reader has just read this block.
  ASSERT_EQ(reader.ReadRecord(5, read.data()), kHeldRecordSize);
  EXPECT_EQ(read, Versioned(5, 1));
  // Drops what the reader holds, so the next recent read sees version 1 without waiting for the
  // freshness life to pass.
  reader.ForgetRecentReads();
  ASSERT_EQ(reader.ReadRecentRecord(5, read.data()), kHeldRecordSize);
  EXPECT_EQ(read, Versioned(5, 1));

  // Record 6 shares its block with record 5, which the reader has just read. Once the freshness
  // life is over, that older copy may no longer serve and version 2 must come from the file.
  writer.WriteRecord(6, Versioned(6, 2).data());
  AfterTheFreshnessLife();
  ASSERT_EQ(reader.ReadRecentRecord(6, read.data()), kHeldRecordSize);
  EXPECT_EQ(read, Versioned(6, 2));

  // No wait is needed here, since the reader's own write has to show in its recent reads at once.
  reader.WriteRecord(7, Versioned(7, 3).data());
  ASSERT_EQ(reader.ReadRecentRecord(7, read.data()), kHeldRecordSize);
  EXPECT_EQ(read, Versioned(7, 3));
}

// Records read in an order that hops all over a file far larger than the held blocks: once
// blocks stop paying, a miss reads its record alone instead of a whole block each time.
TEST(PagedFile, ReadsThatHopAllOverReadRecordsNotBlocks) {
  TFaultFileLayer layer;  // outlives the file's stream
  const os::TFileLayerScope scope(layer);
  TTempFolder folder;
  THoldingFile file;
  OpenWith(file, folder.File("wide.dat"), pfExclusiveCreate, 16, kHeldRecordSize);
  constexpr int kCount = 200000;  // 7.4 MB
  file.SetBufferAhead(true);
  for (int recNo = 1; recNo <= kCount; ++recNo) file.WriteRecord(recNo, Versioned(recNo, 0).data());
  // Read-ahead is off during the measured reads, as it would add bytes of its own to the total
  // being checked.
  file.SetBufferAhead(false);
  std::vector<int> order(kCount);
  std::iota(order.begin(), order.end(), 1);
  // The fixed seed gives the same order on every run with the same standard library. Keeping the
  // first 20000 of the shuffled numbers leaves distinct records spread over the whole file.
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  order.resize(20000);
  // Comes after the filling so that the total checked at the end covers the reads below alone.
  layer.Reset();
  std::vector<std::uint8_t> read(kHeldRecordSize);
  for (int recNo : order) {
    ASSERT_EQ(file.ReadRecord(recNo, read.data()), kHeldRecordSize);
    ASSERT_EQ(read, Versioned(recNo, 0)) << recNo;
  }
  // A block of 32 KiB for every record would be 655 MB.
  EXPECT_LT(layer.BytesRead(), order.size() * 32768 / 8);
}
