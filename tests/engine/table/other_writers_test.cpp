// Tables as other dBase, FoxPro and Clipper programs leave them: read as their writers meant,
// and left so that those programs read them after our changes.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/table/byte_order.h"
#include "engine/table/table_check.h"
#include "engine/table/table_file.h"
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
TEST(OtherWriters, AProgramDyingAfterExclusiveAppendsKeepsItsRecords) {
  TTempFolder folder;
  const std::string name = folder.File("died.dbf");
  CreateTable(name, xBaseIV, {{"TEXT", {ftString, 10}}});
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TDbfFile table;
    OpenTable(table, name, pfExclusiveOpen);
    for (int i = 1; i <= 50; ++i) AppendText(table, "r" + std::to_string(i));
    _exit(0);  // no close: the header image is never written whole
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  TDbfFile table;
  OpenTable(table, name, pfExclusiveOpen);
  EXPECT_EQ(table.RecordCount(), 50);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(50, record.data()), table.RecordSize());
  EXPECT_EQ(TextOf(table, 0, record), "r50");
}
