/*
 * Damages small dBase IV tables on disk and checks what dbftool's check command prints and which
 * exit status it returns. MakeMemoTable writes a table and its memo file through the engine; a
 * test then alters the bytes or the length of one of the two files and runs the built tool on it.
 * Offsets into the table come from the header and record sizes, so the columns MakeMemoTable
 * defines and the two size constants have to change together.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// 32 bytes of file header, two field descriptors of 32 and the end byte make 97. Behind them a
// record takes the deletion mark and two columns of 10, together 21 bytes.
constexpr std::size_t kHeaderSize = 32 + 2 * 32 + 1;
constexpr std::size_t kRecordSize = 1 + 10 + 10;

// NAME C(10), NOTE M: three records, each with a memo of two blocks.
std::string MakeMemoTable(const TTempFolder& Folder) {
  const std::string name = Folder.File("memos.dbf");
  CreateTable(name, xBaseIV, {{"NAME", {ftString, 10}}, {"NOTE", {ftMemo, 0}}});
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (int i = 0; i < 3; ++i) {
    table.InitRecord(record.data());
    const std::string text(700, static_cast<char>('a' + i));
    os::TMemoryStream source(std::vector<std::uint8_t>(text.begin(), text.end()));
    // WriteMemo takes block 0 for a new memo and hands back the number of the block it wrote. The
    // NOTE field stores that number, so the memo has to be written before the field.
    std::int32_t block = 0;
    table.MemoFile()->WriteMemo(block, 0, source);
    table.SetFieldData(1, ftInteger, &block, record.data(), true);
    table.SetFieldData(0, ftString, text.substr(0, 3).c_str(), record.data(), true);
    table.Insert(record.data());
  }
  return name;
}

TProcessResult Check(const std::string& Name) { return RunProcess(BuiltTool("dbftool") + " check " + Name + " 2>&1"); }

// Overwrites in place, so the file keeps its length and later offsets still hold. Text has to end
// within Bytes.
void Patch(std::vector<std::uint8_t>& Bytes, std::size_t At, const std::string& Text) {
  std::copy(Text.begin(), Text.end(), Bytes.begin() + static_cast<std::ptrdiff_t>(At));
}

// Records count from 1, and 11 skips the deletion mark and NAME: record 2 gives 97 + 21 + 11 =
// 129.
std::size_t MemoFieldOf(std::size_t Record) { return kHeaderSize + (Record - 1) * kRecordSize + 11; }

}  // namespace

TEST(DbfToolCheck, ReportsTableLevelDamage) {
  TTempFolder folder;
  struct TCase {
    const char* Expected;
    std::function<void(std::vector<std::uint8_t>&)> Damage;
  };
  const std::vector<TCase> cases = {
      {"ok", [](std::vector<std::uint8_t>&) {}},
      {"the header counts 5 records, the file holds 3", [](std::vector<std::uint8_t>& b) { b[4] = 5; }},
      {"the record size 22 does not match the fields (21 bytes)", [](std::vector<std::uint8_t>& b) { b[10] = 22; }},
      {"bytes of an incomplete record", [](std::vector<std::uint8_t>& b) {
         b[4] = 5;
         b.insert(b.end() - 1, {' ', 'x', 'y'});
       }},
      // Readers show the counted records only: whole or partial records behind them are reported.
      {"the header counts 1 records; the 42 bytes behind them are not part of the table",
       [](std::vector<std::uint8_t>& b) {
         // Cutting at 97 + 63 = 160 drops the end mark too, which leaves 160 - 97 - 21 = 42 bytes
         // behind the one counted record.
         b[4] = 1;
         b.resize(kHeaderSize + 3 * kRecordSize);
       }},
      {"the header counts 3 records; the 3 bytes behind them are not part of the table",
       [](std::vector<std::uint8_t>& b) { b.insert(b.begin() + kHeaderSize + 3 * kRecordSize, {' ', 'x', 'y'}); }},
      // An end mark with a line end behind it, as some writers leave it, is no damage.
      {"ok", [](std::vector<std::uint8_t>& b) {
         b.resize(kHeaderSize + 3 * kRecordSize);
         b.insert(b.end(), {0x1A, '\n'});
       }},
      {"lies outside the memo file", [](std::vector<std::uint8_t>& b) { Patch(b, MemoFieldOf(2), "0000009999"); }},
      {"overlap at block", [](std::vector<std::uint8_t>& b) {
         // Record 3 gets the block number of record 1, so both claim the same blocks.
         std::copy(b.begin() + static_cast<std::ptrdiff_t>(MemoFieldOf(1)),
                   b.begin() + static_cast<std::ptrdiff_t>(MemoFieldOf(1) + 10),
                   b.begin() + static_cast<std::ptrdiff_t>(MemoFieldOf(3)));
       }},
  };
  for (const TCase& c : cases) {
    // Made anew for each case, since the damage is written over the same file.
    const std::string name = MakeMemoTable(folder);
    std::vector<std::uint8_t> bytes = ReadFileBytes(name);
    c.Damage(bytes);
    WriteFileBytes(name, bytes);
    const TProcessResult result = Check(name);
    const bool sound = std::string(c.Expected) == "ok";
    EXPECT_EQ(result.Status, sound ? 0 : 1) << c.Expected << "\n" << result.Out;
    EXPECT_NE(result.Out.find(c.Expected), std::string::npos) << result.Out;
    // The search above would also find "ok" inside a longer report; a sound table has to print
    // nothing else.
    if (sound) {
      EXPECT_EQ(result.Out, "ok\n");
    }
  }
}

TEST(DbfToolCheck, ListsMemosThatAMemoFileCutShortNoLongerHoldsWhole) {
  TTempFolder folder;
  const std::string name = MakeMemoTable(folder);
  const std::string memoName = folder.File("memos.dbt");
  // The last memo spans two 512-byte blocks: keep only its first.
  std::filesystem::resize_file(memoName, std::filesystem::file_size(memoName) - 512);
  const TProcessResult result = Check(name);
  EXPECT_EQ(result.Status, 1) << result.Out;
  EXPECT_NE(result.Out.find("record 3 field NOTE: the memo at block"), std::string::npos) << result.Out;
  EXPECT_NE(result.Out.find("runs past the end of the memo file"), std::string::npos) << result.Out;
  EXPECT_EQ(result.Out.find("record 1"), std::string::npos) << result.Out;
}
