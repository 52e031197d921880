// Tables as other dBase, FoxPro and Clipper programs leave them: read as their writers meant,
// and left so that those programs read them after our changes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/table/byte_order.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_check.h"
#include "engine/table/table_file.h"
#include "platform/os/file_layer.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

std::string TextOf(const TDbfFile& Table, int Column, const std::vector<std::uint8_t>& Record) {
  std::vector<char> value(static_cast<std::size_t>(Table.FieldDefs().GetItem(Column)->Size()) + 1);
  Table.GetFieldData(Column, ftString, Record.data(), value.data(), true);
  return value.data();
}

std::int32_t AppendText(TDbfFile& Table, const std::string& Text) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  Table.InitRecord(record.data());
  Table.SetFieldData(0, ftString, Text.c_str(), record.data(), true);
  return Table.Insert(record.data());
}

std::string MemoText(TDbfFile& Table, std::int32_t BlockNo) {
  os::TMemoryStream text;
  EXPECT_TRUE(Table.MemoFile()->ReadMemo(BlockNo, text)) << BlockNo;
  return std::string(text.Bytes().begin(), text.Bytes().end());
}

std::int32_t WriteMemoText(TDbfFile& Table, const std::string& Text) {
  os::TMemoryStream source(std::vector<std::uint8_t>(Text.begin(), Text.end()));
  std::int32_t block = 0;
  Table.MemoFile()->WriteMemo(block, 0, source);
  return block;
}

// A memo file of Blocks: the header (next free block, block size) and the given bytes at 512.
std::vector<std::uint8_t> MemoBytes(bool FoxPro, std::uint16_t BlockSize, const std::vector<std::uint8_t>& Memos,
                                    std::uint32_t NextFree) {
  std::vector<std::uint8_t> bytes(512, 0);
  if (FoxPro) {
    WriteBE32(bytes.data(), NextFree);
    WriteBE16(bytes.data() + 6, BlockSize);
  } else {
    WriteLE32(bytes.data(), NextFree);
    WriteLE16(bytes.data() + 20, BlockSize);
  }
  bytes.insert(bytes.end(), Memos.begin(), Memos.end());
  return bytes;
}

std::vector<std::uint8_t> DbaseIVBlock(const std::string& Text, std::size_t BlockSize) {
  std::vector<std::uint8_t> block = {0xFF, 0xFF, 0x08, 0x00, 0, 0, 0, 0};
  WriteLE32(block.data() + 4, static_cast<std::uint32_t>(8 + Text.size()));
  block.insert(block.end(), Text.begin(), Text.end());
  block.resize((block.size() + BlockSize - 1) / BlockSize * BlockSize, ' ');
  return block;
}

// The write system calls this process made so far, as the kernel counts them; -1 when it does
// not. Read with plain system calls: a stream's checks under the sanitizers write themselves.
std::int64_t WriteCalls() {
  const int handle = open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (handle < 0) return -1;
  char text[512] = {};
  const ssize_t length = read(handle, text, sizeof text - 1);
  close(handle);
  const char* at = length > 0 ? std::strstr(text, "syscw: ") : nullptr;
  return at != nullptr ? std::strtoll(at + 7, nullptr, 10) : -1;
}

std::vector<std::string> Damage(const std::string& Name) {
  std::vector<std::string> damage;
  CheckTableFiles(Name, damage);
  return damage;
}

}  // namespace

// The header's count is what other programs read: records behind it (left over from older
// contents, one with a zero deletion flag among them) are not shown, check reports them, and an
// append goes right behind the counted records.
TEST(OtherWriters, BytesBehindTheHeaderCountAreNoRecords) {
  for (const TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen}) {
    TTempFolder folder;
    const std::string name = folder.File("left.dbf");
    std::vector<std::uint8_t> bytes = TableBytes(0x03, 0, {{"ST", 'C', 10}}, {"updated", "old one", "old two"});
    bytes[4] = 1;
    bytes[32 + 32 + 1 + 2 * 11] = 0x00;  // the third record's deletion flag
    WriteFileBytes(name, bytes);
    ASSERT_EQ(Damage(name), std::vector<std::string>{
                                "the header counts 1 records; the 23 bytes behind them are not part of the table"});
    {
      TDbfFile table;
      OpenTable(table, name, mode);
      EXPECT_EQ(table.RecordCount(), 1) << mode;
      EXPECT_EQ(AppendText(table, "new"), 2) << mode;
      EXPECT_EQ(table.RecordCount(), 2) << mode;
      std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
      ASSERT_EQ(table.ReadRecord(2, record.data()), table.RecordSize());
      EXPECT_EQ(TextOf(table, 0, record), "new");
    }
    const std::vector<std::uint8_t> after = ReadFileBytes(name);
    EXPECT_EQ(ReadLE32(after.data() + 4), 2u) << mode;
    EXPECT_EQ(Damage(name).size(), 1u) << mode;
  }
}

// Without the file's own count in the header, a program that dies after its appends would leave
// records no reader counts: an exclusive append puts its count into the file with its record.
// On the disk's own files the count is stored into the mapped header page, so the record's
// write stays the append's only system call.
TEST(OtherWriters, AProgramDyingAfterExclusiveAppendsKeepsItsRecords) {
  ASSERT_EQ(&os::CurrentFileLayer(), &os::DiskFileLayer());
  TTempFolder folder;
  const std::string name = folder.File("died.dbf");
  CreateTable(name, xBaseIV, {{"TEXT", {ftString, 10}}});
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TDbfFile table;
    OpenTable(table, name, pfExclusiveOpen);
    const std::int64_t before = WriteCalls();
    for (int i = 1; i <= 50; ++i) AppendText(table, "r" + std::to_string(i));
    const std::int64_t writes = WriteCalls() - before;
    _exit(before < 0 ? 255 : static_cast<int>(std::min<std::int64_t>(writes, 254)));  // no close
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 255) << "the system does not count this process's writes";
  EXPECT_EQ(WEXITSTATUS(status), 50) << "write system calls of 50 appends";
  TDbfFile table;
  OpenTable(table, name, pfExclusiveOpen);
  EXPECT_EQ(table.RecordCount(), 50);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(50, record.data()), table.RecordSize());
  EXPECT_EQ(TextOf(table, 0, record), "r50");
}

// A block that starts FF FF 08 00 is a dBase IV memo at every level: its text starts at byte 8.
// A table marked 0x8B (dBase IV memos) without a language driver byte reads as level 3, and the
// memos it gets are dBase IV blocks, as its writer's programs expect.
TEST(OtherWriters, DbaseIVMemoBlocksBesideALevel3Table) {
  for (const std::uint8_t version : {std::uint8_t{0x8B}, std::uint8_t{0x83}}) {
    TTempFolder folder;
    const std::string name = folder.File("memo4.dbf");
    WriteFileBytes(name, TableBytes(version, 0, {{"NAME", 'C', 5}, {"NOTE", 'M', 10}}, {"one  0000000001"}));
    WriteFileBytes(folder.File("memo4.dbt"), MemoBytes(false, 512, DbaseIVBlock("First memo", 512), 2));
    {
      TDbfFile table;
      OpenTable(table, name, pfExclusiveOpen);
      ASSERT_EQ(table.DbfVersion(), xBaseIII);
      EXPECT_EQ(MemoText(table, 1), "First memo") << int(version);
      EXPECT_EQ(WriteMemoText(table, "second"), 2);
      EXPECT_EQ(MemoText(table, 2), "second");
    }
    const std::vector<std::uint8_t> memo = ReadFileBytes(folder.File("memo4.dbt"));
    ASSERT_GE(memo.size(), 1024u + 14);
    const std::vector<std::uint8_t> block(memo.begin() + 1024, memo.begin() + 1024 + 14);
    if (version == 0x8B) {
      EXPECT_EQ(block, DbaseIVBlock("second", 14));
    } else {
      const std::string level3 = "second\x1A\x1A";
      EXPECT_EQ(std::string(block.begin(), block.begin() + 8), level3);
    }
    EXPECT_EQ(Damage(name), std::vector<std::string>{});
  }
}

// FoxPro memo files with one-byte blocks (header bytes 6-7 = 00 01): block numbers are byte
// positions, memos start at 512 and span many blocks.
TEST(OtherWriters, FoxProMemoFileWithBlockSizeOne) {
  TTempFolder folder;
  const std::string name = folder.File("fox.dbf");
  const std::string first = "a memo of one-byte blocks";
  std::vector<std::uint8_t> memos = {0, 0, 0, 1, 0, 0, 0, 0};
  WriteBE32(memos.data() + 4, static_cast<std::uint32_t>(first.size()));
  memos.insert(memos.end(), first.begin(), first.end());
  WriteFileBytes(name, TableBytes(0xF5, 0x03, {{"NAME", 'C', 5}, {"NOTE", 'M', 10}}, {"one         512"}));
  WriteFileBytes(folder.File("fox.fpt"), MemoBytes(true, 1, memos, static_cast<std::uint32_t>(512 + memos.size())));
  EXPECT_EQ(Damage(name), std::vector<std::string>{});
  const std::string second(3000, 'z');
  {
    TDbfFile table;
    OpenTable(table, name, pfReadWriteOpen);
    EXPECT_EQ(table.MemoFile()->BlockSize(), 1);
    EXPECT_EQ(MemoText(table, 512), first);
    const std::int32_t block = WriteMemoText(table, second);
    EXPECT_EQ(block, static_cast<std::int32_t>(512 + memos.size()));
    EXPECT_EQ(MemoText(table, block), second);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    table.InitRecord(record.data());
    table.SetFieldData(1, ftInteger, &block, record.data(), true);
    table.Insert(record.data());
  }
  const std::vector<std::uint8_t> fpt = ReadFileBytes(folder.File("fox.fpt"));
  EXPECT_EQ(fpt.size(), 512 + memos.size() + 8 + second.size());
  EXPECT_EQ(ReadBE32(fpt.data()), fpt.size());
  EXPECT_EQ(Damage(name), std::vector<std::string>{});
}

// Field names keep their stored bytes: in code page 936 bytes above 0x7F are halves of
// characters, never letters to upper-case (which turned 设计 into 扇计). Names compare without
// regard to case in the table's code page, ASCII letters upper-cased as always.
TEST(OtherWriters, FieldNamesKeepTheirBytesAndCompareInTheTablesCodePage) {
  TTempFolder folder;
  const std::string gbkName = "\xC9\xE8\xBC\xC6";  // 设计
  const std::string lowerCyrillic = "\xE8\xEC\xFF";  // имя in 1251
  const std::string upperCyrillic = "\xC8\xCC\xDF";  // ИМЯ
  struct TCase {
    std::uint8_t Language;
    std::string Stored;
    std::string Read;
    std::vector<std::string> Lookups;
  };
  const TCase cases[] = {
      {122, gbkName, gbkName, {gbkName}},
      {201, lowerCyrillic, lowerCyrillic, {lowerCyrillic, upperCyrillic}},
      {201, "name", "NAME", {"name", "Name", "NAME"}},
  };
  for (const TCase& c : cases) {
    const std::string name = folder.File("names.dbf");
    WriteFileBytes(name, TableBytes(0x03, c.Language, {{c.Stored, 'C', 4}}, {"abcd"}));
    TDbfFile table;
    OpenTable(table, name, pfReadOnly);
    EXPECT_EQ(table.FieldDefs().GetItem(0)->FieldName(), c.Read);
    for (const std::string& lookup : c.Lookups) EXPECT_EQ(table.GetFieldInfo(lookup), table.FieldDefs().GetItem(0)) << lookup;
    EXPECT_EQ(table.GetFieldInfo("X"), nullptr);
  }
}

// A new memo file or production index follows the case of the table's extension, as programs
// on case-sensitive systems look for them; an existing one is found in any case.
TEST(OtherWriters, CompanionFilesFollowTheCaseOfTheTablesExtension) {
  TTempFolder folder;
  const std::string dir = folder.File("");
  const struct {
    const char* Table;
    const char* Extension;
    const char* Existing;  // a file already there, or nullptr
    const char* Expected;
  } cases[] = {
      {"CUST.DBF", ".dbt", nullptr, "CUST.DBT"},
      {"CUST.DBF", ".mdx", nullptr, "CUST.MDX"},
      {"cust.dbf", ".mdx", nullptr, "cust.mdx"},
      {"Cust.Dbf", ".dbt", nullptr, "Cust.Dbt"},
      {"cust", ".fpt", nullptr, "cust.fpt"},
      {"a.b/cust", ".dbt", nullptr, "a.b/cust.dbt"},
      {"b_daten.DBF", ".dbt", "b_daten.DBt", "b_daten.DBt"},
      {"CUST.DBF", ".mdx", "CUST.mdx", "CUST.mdx"},
      {"cust.dbf", ".dbt", "cust.DBT", "cust.DBT"},
      {"cust.dbf", ".dbt", "CUST.DBT", "cust.dbt"},  // the stem keeps its case
  };
  for (const auto& c : cases) {
    std::filesystem::create_directories(dir + "a.b");
    if (c.Existing != nullptr) WriteFileBytes(dir + c.Existing, {});
    EXPECT_EQ(CompanionFileName(dir + c.Table, c.Extension), dir + c.Expected) << c.Table << " " << c.Extension;
    if (c.Existing != nullptr) std::filesystem::remove(dir + c.Existing);
  }
  EXPECT_EQ(CompanionFileName("", ".dbt"), "");

  // A table made as CUST.DBF gets CUST.DBT and CUST.MDX; other readers find them.
  const std::string table = dir + "CUST.DBF";
  const std::string tool = ShellQuoted(BuiltTool("dbftool"));
  ASSERT_EQ(RunProcess(tool + " create " + ShellQuoted(table) + " NAME:C:8 NOTE:M 2>&1").Status, 0);
  ASSERT_EQ(RunProcess(tool + " index create " + ShellQuoted(table) + " NAME NAME 2>&1").Status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "CUST.DBT"));
  EXPECT_TRUE(std::filesystem::exists(dir + "CUST.MDX"));
  EXPECT_FALSE(std::filesystem::exists(dir + "CUST.dbt"));
  EXPECT_FALSE(std::filesystem::exists(dir + "CUST.mdx"));

  // A table from another system whose memo file's extension has a case of its own.
  const std::string daten = dir + "b_daten.DBF";
  WriteFileBytes(daten, TableBytes(0x83, 0, {{"NAME", 'C', 5}, {"NOTE", 'M', 10}}, {"one  0000000001"}));
  std::vector<std::uint8_t> memo(512, 0);
  WriteLE32(memo.data(), 2);
  const std::string text = "Notiz\x1A\x1A";
  memo.insert(memo.end(), text.begin(), text.end());
  memo.resize(1024, ' ');
  WriteFileBytes(dir + "b_daten.DBt", memo);
  {
    TDbfFile opened;
    OpenTable(opened, daten, pfReadWriteOpen);
    EXPECT_EQ(MemoText(opened, 1), "Notiz");
  }
  EXPECT_EQ(Damage(daten), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(dir + "b_daten.dbt"));
}

// A varchar whose descriptor gives it no bytes (damage) reads and writes only the bytes it has:
// at the end of the record, none.
TEST(OtherWriters, AVarcharWithoutBytesStaysInsideTheRecord) {
  TTempFolder folder;
  const std::string name = folder.File("var.dbf");
  WriteFileBytes(name, TableBytes(0x30, 0x03, {{"_NullFlags", '0', 1}, {"TAIL", 'C', 1}, {"V", 'V', 0}}, {"\xFFz"}));
  TDbfFile table;
  OpenTable(table, name, pfExclusiveOpen);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  ASSERT_EQ(record.size(), 3u);
  ASSERT_EQ(table.ReadRecord(1, record.data()), table.RecordSize());
  const std::vector<std::uint8_t> before = record;
  char text[16] = "stale";
  table.GetFieldData(2, ftString, record.data(), text, true);
  EXPECT_STREQ(text, "");
  table.SetFieldData(2, ftString, "abc", record.data(), true);
  EXPECT_EQ(record, before);
  table.InitRecord(record.data());
  EXPECT_EQ(record[2], ' ');
}

// A memo block number inside the memo file's header (64-byte blocks: blocks 0 to 7) is
// reported as such, not as lying outside the file; it reads as no memo, as its writer's
// readers show it.
TEST(OtherWriters, AMemoBlockInTheMemoHeaderIsReportedWhereItLies) {
  TTempFolder folder;
  const std::string name = folder.File("fox64.dbf");
  WriteFileBytes(name, TableBytes(0xF5, 0x03, {{"NAME", 'C', 5}, {"NOTE", 'M', 10}}, {"one           1"}));
  WriteFileBytes(folder.File("fox64.fpt"), MemoBytes(true, 64, std::vector<std::uint8_t>(64, 0), 9));
  EXPECT_EQ(Damage(name), std::vector<std::string>{
                              "record 1 field NOTE: memo block 1 lies in the memo file's header (blocks 0 to 7)"});
  TDbfFile table;
  OpenTable(table, name, pfReadOnly);
  EXPECT_EQ(MemoText(table, 1), "");
}

// Killed at any moment, an exclusive writer leaves every append that had returned counted, with
// its record; at most the append the kill interrupted is counted besides.
TEST(OtherWriters, AnExclusiveWriterKilledAtAnyMomentKeepsEveryReturnedAppend) {
  ASSERT_EQ(&os::CurrentFileLayer(), &os::DiskFileLayer());
  for (const std::int32_t killAfter : {1, 700, 4000}) {
    TTempFolder folder;
    const std::string name = folder.File("killed.dbf");
    CreateTable(name, xBaseIV, {{"TEXT", {ftString, 10}}});
    int reports[2];
    ASSERT_EQ(pipe(reports), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(reports[0]);
      TDbfFile table;
      OpenTable(table, name, pfExclusiveOpen);
      for (int i = 1;; ++i) {
        const std::int32_t recNo = AppendText(table, "r" + std::to_string(i));
        if (write(reports[1], &recNo, sizeof recNo) != static_cast<ssize_t>(sizeof recNo)) _exit(1);
      }
    }
    close(reports[1]);
    std::int32_t returned = 0;
    std::int32_t recNo = 0;
    while (returned < killAfter && read(reports[0], &recNo, sizeof recNo) == static_cast<ssize_t>(sizeof recNo))
      returned = recNo;
    kill(pid, SIGKILL);
    // What the child reported before it died is still in the pipe.
    while (read(reports[0], &recNo, sizeof recNo) == static_cast<ssize_t>(sizeof recNo)) returned = recNo;
    close(reports[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << killAfter;
    ASSERT_GE(returned, killAfter);

    const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
    const auto counted = static_cast<std::int32_t>(ReadLE32(bytes.data() + 4));
    EXPECT_GE(counted, returned) << killAfter;
    EXPECT_LE(counted, returned + 1) << killAfter;
    TDbfFile table;
    OpenTable(table, name, pfReadOnly);
    ASSERT_EQ(table.RecordCount(), counted) << killAfter;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (std::int32_t n = 1; n <= counted; ++n) {
      ASSERT_EQ(table.ReadRecord(n, record.data()), table.RecordSize()) << n;
      ASSERT_EQ(TextOf(table, 0, record), "r" + std::to_string(n)) << n;
    }
  }
}
