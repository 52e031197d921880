// The locks FoxPro and Clipper programs take, taken beside ours in shared use: FoxPro's record,
// header and file bytes of a table (2,147,483,646 - n), the same byte of a CDX file while it
// changes (readers hold it shared), Clipper's lock byte of an NTX file; and the whole-file locks
// by which Harbour's drivers keep their share modes. Another program (a child holding classic
// fcntl or flock locks) makes us wait and give up naming the file, with nothing changed; and
// while we hold ours, its attempts are refused.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/paged_file.h"
#include "engine/table/table_file.h"
#include "platform/os/file_layer.h"
#include "platform/os/os_error.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/child_process.h"
#include "tests/platform/os/fault_file_layer.h"
#include "tests/platform/os/lock_holder.h"

namespace {

constexpr std::chrono::milliseconds kWait{300};
constexpr off_t kFoxBase = 2147483646;
constexpr off_t kClipperByte = 1000000000;

// What a lock of the other program is: an fcntl byte range of a kind, or a whole-file lock.
struct TOtherLock {
  const char* What;
  enum TKind { Write, Read, FlockShared, FlockAlone } Kind;
  off_t Start = 0;
};

bool TakeLock(int Fd, const TOtherLock& Lock) {
  if (Lock.Kind == TOtherLock::FlockShared) return ::flock(Fd, LOCK_SH | LOCK_NB) == 0;
  if (Lock.Kind == TOtherLock::FlockAlone) return ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
  struct flock lock {};
  lock.l_type = Lock.Kind == TOtherLock::Write ? F_WRLCK : F_RDLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = Lock.Start;
  lock.l_len = 1;
  return ::fcntl(Fd, F_SETLK, &lock) == 0;
}

// A child that holds the lock on the file until released.
class THolder : public TLockHolder {
 public:
  THolder(const std::string& FileName, const TOtherLock& Lock)
      : TLockHolder(FileName, [&](int Fd) { return TakeLock(Fd, Lock); }) {}
};

// Whether another program gets the lock now: 1 yes, 0 refused, -1 could not try.
int OtherGets(const std::string& FileName, const TOtherLock& Lock) {
  TChildProcess child([&](const TChildProcess::TChannel& Channel) {
    const int fd = ::open(FileName.c_str(), O_RDWR);
    if (fd < 0) return 1;
    Channel.Signal(TakeLock(fd, Lock) ? 'y' : 'n');
    return 0;
  });
  const char answer = child.WaitForSignal();
  child.Finish();
  return answer == 'y' ? 1 : answer == 'n' ? 0 : -1;
}

std::vector<std::uint8_t> NamedRecord(TDbfFile& Table, const std::string& Name) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
  std::memcpy(record.data() + 1, Name.data(), Name.size());
  return record;
}

// A FoxPro table with its structural CDX (tag NAME) or a Clipper table with an NTX order.
struct TSharedSet {
  TTempFolder Folder;
  std::string Table;
  std::string Index;
  bool FoxPro;
  explicit TSharedSet(bool AFoxPro) : FoxPro(AFoxPro) {
    Table = Folder.File("T.DBF");
    WriteFileBytes(Table, TableBytes(FoxPro ? 0x30 : 0x03, 0, {{"NAME", 'C', 10}}, {"Abel", "Berg", "Cole"}));
    TDbfFile table;
    Open(table, pfExclusiveOpen);
    if (FoxPro) {
      TIndexFile* cdx = OpenIndex(table, "NAME", "NAME", {}, true);
      EXPECT_NE(cdx, nullptr);
      Index = cdx != nullptr ? cdx->FileName() : std::string();
    } else {
      OpenIndex(table, "NAME.NTX", "NAME", {}, true);
      Index = GetNtxIndexFile(table, "NAME.NTX")->FileName();
    }
  }
  void Open(TDbfFile& Target, TPagedFileMode Mode) const {
    Target.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Target, Table, Mode);
    if (!FoxPro) OpenIndex(Target, "NAME.NTX", "", {}, false);
    Target.SetLockWait(kWait);
    for (TIndexFile* file : OpenIndexFiles(Target)) file->SetLockWait(kWait);
    for (TNtxIndexFile* file : OpenNtxFiles(Target)) file->SetLockWait(kWait);
  }
};

// A change under another program's lock waits for it as long as it was told, then gives up
// naming the file in the way (a record held by another program is refused at once, as our own
// record locks are), and the table and its index stay as they were.
TEST(FoxProClipperLocks, OurChangesWaitForTheirsAndGiveUpNamingTheFile) {
  struct TCase {
    bool FoxPro;
    bool OnIndex;
    TOtherLock Lock;
    bool Edit;  // else an append
  };
  const std::vector<TCase> cases = {
      {true, false, {"FoxPro's lock of record 2", TOtherLock::Write, kFoxBase - 2}, true},
      {true, false, {"FoxPro's header lock", TOtherLock::Write, kFoxBase}, false},
      {true, true, {"a FoxPro program changing the CDX", TOtherLock::Write, kFoxBase}, false},
      {true, true, {"a FoxPro program reading the CDX", TOtherLock::Read, kFoxBase}, true},
      {false, true, {"a Clipper program changing the NTX", TOtherLock::Write, kClipperByte}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Lock.What);
    TSharedSet set(c.FoxPro);
    const std::string locked = c.OnIndex ? set.Index : set.Table;
    const std::vector<std::uint8_t> tableBefore = ReadFileBytes(set.Table);
    const std::vector<std::uint8_t> indexBefore = ReadFileBytes(set.Index);
    TDbfFile table;
    set.Open(table, pfReadWriteOpen);
    THolder other(locked, c.Lock);
    ASSERT_TRUE(other.Locked());
    const auto start = std::chrono::steady_clock::now();
    try {
      if (c.Edit) {
        std::vector<std::uint8_t> record = NamedRecord(table, "Zorn");
        table.LockRecord(2, record.data());
        std::memcpy(record.data() + 1, "Zorn", 4);
        table.UnlockRecord(2, record.data());
      } else {
        table.Insert(NamedRecord(table, "Dorn").data());
      }
      ADD_FAILURE() << "changed under the other program's lock";
    } catch (const EDbfError& error) {
      const bool record = c.Edit && !c.OnIndex;
      EXPECT_EQ(std::string(error.what()), record ? std::string(kMsgRecordLocked) : TableInUseMessage(locked));
      if (!record) {
        EXPECT_GE(std::chrono::steady_clock::now() - start, kWait);
      }
    }
    EXPECT_EQ(other.Finish(), 0);
    table.Close();
    EXPECT_EQ(ReadFileBytes(set.Table), tableBefore);
    EXPECT_EQ(ReadFileBytes(set.Index), indexBefore);
    // Once it lets go, the change goes through.
    set.Open(table, pfReadWriteOpen);
    table.Insert(NamedRecord(table, "Dorn").data());
    EXPECT_EQ(CheckIndexes(table), std::vector<std::string>{});
  }
}

// A reader of a shared index waits for a change another program holds its lock byte for.
TEST(FoxProClipperLocks, OurReadsWaitForTheirChanges) {
  for (const bool foxPro : {true, false}) {
    SCOPED_TRACE(foxPro ? "CDX" : "NTX");
    TSharedSet set(foxPro);
    TDbfFile table;
    set.Open(table, pfReadWriteOpen);
    THolder other(set.Index, {"", TOtherLock::Write, foxPro ? kFoxBase : kClipperByte});
    ASSERT_TRUE(other.Locked());
    AfterTheFreshnessLife();
    try {
      if (foxPro) {
        TIndexFile& cdx = *table.MdxFile()->AsIndexFile();
        cdx.SetIndexName("NAME");
        WalkTag(cdx);
      } else {
        GetNtxIndexFile(table, "NAME.NTX")->First();
      }
      ADD_FAILURE() << "read during the other program's change";
    } catch (const EDbfError& error) {
      EXPECT_EQ(std::string(error.what()), TableInUseMessage(set.Index));
    }
    EXPECT_EQ(other.Finish(), 0);
    if (foxPro) {
      TIndexFile& cdx = *table.MdxFile()->AsIndexFile();
      EXPECT_EQ(WalkTag(cdx), (std::vector<std::int32_t>{1, 2, 3}));
    } else {
      EXPECT_TRUE(GetNtxIndexFile(table, "NAME.NTX")->First());
    }
  }
}

// While we hold a record, the whole table or a CDX for a change, FoxPro's locks of them are
// refused to other programs; once we let go they get them.
TEST(FoxProClipperLocks, TheirLocksWaitForOurs) {
  TFaultFileLayer layer;  // outlives the table's streams
  TSharedSet set(true);
  TDbfFile table;
  set.Open(table, pfReadWriteOpen);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  table.LockRecord(3, record.data());
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::Write, kFoxBase - 3}), 0);
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::Write, kFoxBase - 2}), 1);
  table.UnlockPage(3);
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::Write, kFoxBase - 3}), 1);
  ASSERT_TRUE(table.LockAllPages(false));
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::Write, kFoxBase - 1}), 0);
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::Write, kFoxBase}), 0);
  table.UnlockAllPages();
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::Write, kFoxBase - 1}), 1);
  table.Close();
  // A reader of the CDX asks for its byte at every write of our append: the writes that change
  // the CDX are made holding it.
  os::TFileLayerScope scope(layer);
  set.Open(table, pfReadWriteOpen);
  std::vector<int> answers;
  layer.OnStep = [&](std::int64_t) { answers.push_back(OtherGets(set.Index, {"", TOtherLock::Read, kFoxBase})); };
  table.Insert(NamedRecord(table, "Dorn").data());
  layer.OnStep = nullptr;
  EXPECT_NE(std::find(answers.begin(), answers.end(), 0), answers.end());
  EXPECT_EQ(std::find(answers.begin(), answers.end(), -1), answers.end());
  EXPECT_EQ(OtherGets(set.Index, {"", TOtherLock::Read, kFoxBase}), 1);
  table.Close();
}

// Harbour's drivers hold a whole-file lock shared while they have a file open and alone while
// they use it exclusively: each side's exclusive use refuses the other's opening.
TEST(FoxProClipperLocks, WholeFileLocksKeepTheShareModesOfBothSides) {
  TSharedSet set(true);
  {
    THolder alone(set.Table, {"", TOtherLock::FlockAlone});
    ASSERT_TRUE(alone.Locked());
    TDbfFile table;
    try {
      set.Open(table, pfReadWriteOpen);
      ADD_FAILURE() << "opened beside the other program's exclusive use";
    } catch (const os::EOSError& error) {
      EXPECT_EQ(error.Kind(), os::oeSharingViolation);
    }
    // Reading goes on, as beside our own exclusive use.
    EXPECT_NO_THROW(set.Open(table, pfReadOnly));
    EXPECT_EQ(alone.Finish(), 0);
  }
  {
    THolder shared(set.Table, {"", TOtherLock::FlockShared});
    ASSERT_TRUE(shared.Locked());
    TDbfFile table;
    EXPECT_THROW(set.Open(table, pfExclusiveOpen), os::EOSError);
    EXPECT_NO_THROW(set.Open(table, pfReadWriteOpen));
    EXPECT_EQ(shared.Finish(), 0);
  }
  TDbfFile table;
  set.Open(table, pfReadWriteOpen);
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::FlockAlone}), 0);
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::FlockShared}), 1);
  table.Close();
  set.Open(table, pfExclusiveOpen);
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::FlockShared}), 0);
  table.Close();
  EXPECT_EQ(OtherGets(set.Table, {"", TOtherLock::FlockAlone}), 1);
}

}  // namespace
