// Another program's byte-range locks as programs that know nothing of ours take them: a classic
// fcntl write lock on the whole file (bytes 0 to 0xEFFFFFFF, as some take for exclusive use) or
// on the header's lock byte. Exclusive use is refused while it is held; a wait for it ends after
// the time set, naming the table; nothing of the table changes meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"
#include "platform/os/os_error.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/lock_holder.h"

namespace {

struct TForeignLock {
  const char* Name;
  off_t Start;
  off_t Length;
};

const std::vector<TForeignLock> kForeignLocks = {
    {"the whole file", 0, 0xF0000000},
    {"the header's lock byte", 0xEFFFFFFE, 1},
};

// A child that holds a classic (process-associated) write lock on the range until released.
class TLockingProgram : public TLockHolder {
 public:
  TLockingProgram(const std::string& FileName, const TForeignLock& Lock)
      : TLockHolder(FileName, [&](int Fd) {
          struct flock lock {};
          lock.l_type = F_WRLCK;
          lock.l_whence = SEEK_SET;
          lock.l_start = Lock.Start;
          lock.l_len = Lock.Length;
          return ::fcntl(Fd, F_SETLK, &lock) == 0;
        }) {}
};

void AppendText(TDbfFile& Table, const std::string& Text) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  Table.InitRecord(record.data());
  std::memcpy(record.data() + 1, Text.data(), std::min<std::size_t>(Text.size(), 10));
  Table.Insert(record.data());
}

std::string MakeTable(const TTempFolder& Folder) {
  const std::string name = Folder.File("held.dbf");
  CreateTable(name, xBaseIV, {{"TEXT", {ftString, 10}}});
  TDbfFile table;
  OpenTable(table, name, pfExclusiveOpen);
  AppendText(table, "before");
  return name;
}

}  // namespace

TEST(ForeignLocks, ExclusiveUseIsRefusedAndAWaitEndsNamingTheTable) {
  for (const TForeignLock& foreign : kForeignLocks) {
    SCOPED_TRACE(foreign.Name);
    TTempFolder folder;
    const std::string name = MakeTable(folder);
    const std::vector<std::uint8_t> before = ReadFileBytes(name);
    TLockingProgram program(name, foreign);
    ASSERT_TRUE(program.Locked());
    const std::string inUse = TableInUseMessage(name);
    {
      TDbfFile table;
      table.SetFileName(name);
      table.SetMode(pfExclusiveOpen);
      try {
        table.Open();
        ADD_FAILURE() << "opened exclusively";
      } catch (const os::EOSError& error) {
        EXPECT_EQ(error.Kind(), os::oeSharingViolation);
        EXPECT_EQ(std::string(error.what()), inUse);
      }
    }
    {
      // Shared use reads; a switch to exclusive use falls back to it.
      TDbfFile table;
      OpenTable(table, name, pfReadWriteOpen);
      EXPECT_EQ(table.RecordCount(), 1);
      table.TryExclusive();
      EXPECT_TRUE(table.IsSharedAccess());
      // An append waits for the header lock as long as it was told to, then says who is in the way.
      table.SetLockWait(std::chrono::milliseconds(300));
      const auto start = std::chrono::steady_clock::now();
      try {
        AppendText(table, "new");
        ADD_FAILURE() << "appended under the other program's lock";
      } catch (const EDbfError& error) {
        EXPECT_EQ(std::string(error.what()), inUse);
      }
      EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    }
    EXPECT_EQ(ReadFileBytes(name), before);
    EXPECT_EQ(program.Finish(), 0);
    // Once the other program lets go, the table is ours again.
    TDbfFile table;
    EXPECT_NO_THROW(OpenTable(table, name, pfExclusiveOpen));
  }
}

// The command-line tool's exclusive commands meet the same refusal.
TEST(ForeignLocks, ExclusiveCommandsOfTheToolAreRefused) {
  TTempFolder folder;
  const std::string name = MakeTable(folder);
  const std::vector<std::uint8_t> before = ReadFileBytes(name);
  TLockingProgram program(name, kForeignLocks[0]);
  ASSERT_TRUE(program.Locked());
  for (const std::string command : {"pack", "index rebuild"}) {
    const TProcessResult result = RunProcess(BuiltTool("dbftool") + " " + command + " " + ShellQuoted(name) + " 2>&1");
    EXPECT_NE(result.Status, 0) << command;
    // pack asks for exclusive use through the shared opening, which says that it is refused.
    const bool told = result.Out.find("the table is in use by another program") != std::string::npos ||
                      result.Out.find("Exclusive access is required for this operation.") != std::string::npos;
    EXPECT_TRUE(told) << command << ": " << result.Out;
  }
  EXPECT_EQ(ReadFileBytes(name), before);
  EXPECT_EQ(program.Finish(), 0);
}

// dbftool waits for another program's lock as long as --lock-wait says, then names the table;
// a count it cannot take is refused before anything is opened.
TEST(ForeignLocks, TheToolWaitsAsLongAsItIsTold) {
  TTempFolder folder;
  const std::string name = MakeTable(folder);
  const std::string csv = folder.File("more.csv");
  WriteFileBytes(csv, std::vector<std::uint8_t>{'T', 'E', 'X', 'T', '\n', 'n', 'e', 'w', '\n'});
  const std::vector<std::uint8_t> before = ReadFileBytes(name);
  for (const std::string bad : {"", "-1", "x", "86401"}) {
    const TProcessResult result =
        RunProcess(BuiltTool("dbftool") + " append " + ShellQuoted(name) + " " + ShellQuoted(csv) + " --lock-wait " + bad + " 2>&1");
    EXPECT_EQ(result.Status, 2) << bad << ": " << result.Out;
    EXPECT_NE(result.Out.find("--lock-wait needs a number of seconds"), std::string::npos) << bad << ": " << result.Out;
  }
  TLockingProgram program(name, kForeignLocks[1]);
  ASSERT_TRUE(program.Locked());
  const auto start = std::chrono::steady_clock::now();
  const TProcessResult result =
      RunProcess(BuiltTool("dbftool") + " append " + ShellQuoted(name) + " " + ShellQuoted(csv) + " --lock-wait 1 2>&1");
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_NE(result.Status, 0);
  EXPECT_NE(result.Out.find(TableInUseMessage(name)), std::string::npos) << result.Out;
  EXPECT_GE(waited, std::chrono::seconds(1));
  // Not the five seconds it waits unless told.
  EXPECT_LT(waited, std::chrono::seconds(5));
  EXPECT_EQ(ReadFileBytes(name), before);
  EXPECT_EQ(program.Finish(), 0);
}
