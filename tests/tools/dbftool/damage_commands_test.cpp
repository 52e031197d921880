// Damaged copies of a table with memos, a production index and an NDX file, each run through
// the commands a user tries first: info, dump, check, index keys, an append and an edit. None
// may crash or hang (the sanitizers watch), a refusal names the file it refuses, a command that
// succeeds leaves every record and memo that was readable before as it was, and check flags
// every copy whose damage changes what a reader sees (changed field bytes excepted: no check
// can see those). PELMARIN_DAMAGE_SWEEP=full damages every byte three ways (scripts/damage-sweep).
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"
#include "tests/platform/os/temp_folder.h"
#include "tests/tools/dbftool/damaged_table_fixture.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_records.h"
#include "tools/dbftool/table_indexes_option.h"

namespace {

// The edit a user makes in the program: record 2 gets a new name and a new memo.
TRun EditRecord(const std::string& Table, const std::string& Ndx) {
  TRun run;
  try {
    TDbfDataSet dataSet;
    dataSet.SetTableName(Table);
    dataSet.Open();
    if (dataSet.DbfFile() == nullptr) throw std::runtime_error(NoUsableHeaderMessage(Table));
    OpenNdxFiles(*dataSet.DbfFile(), {Ndx});
    dataSet.First();
    dataSet.Next();
    // A damaged field name is no refusal: the edit has nothing to change.
    if (dataSet.Eof() || dataSet.FindField("NAME") == nullptr || dataSet.FindField("M") == nullptr) return run;
    dataSet.Edit();
    dataSet.FieldByName("NAME").SetAsString("Edited");
    dataSet.FieldByName("M").SetAsString("edited memo");
    dataSet.Post();
    dataSet.Close();
  } catch (const std::exception& error) {
    run.Status = 1;
    run.Err = error.what();
  }
  return run;
}

// What a damage touches. Field bytes (record contents, memo texts) change values no check can
// see; every other damage that changes what a reader sees is for check to find.
enum TKind { kiStructure, kiFieldBytes, kiLength /* a memo's length: field bytes when it shrinks */ };

struct TDamage {
  std::string What;
  TPart Part;
  std::string Bytes;  // the damaged file; the others stay intact
  bool Missing = false;
  TKind Kind = kiStructure;
};

bool FullSweep() {
  const char* mode = std::getenv("PELMARIN_DAMAGE_SWEEP");
  return mode != nullptr && std::string(mode) == "full";
}

// The damaged copies: every file cut at many lengths and missing, header bytes and the bytes
// that place things overwritten with 00, FF and their complement.
std::vector<TDamage> Damages(const TFixture& F) {
  const bool full = FullSweep();
  std::vector<TDamage> damages;
  std::size_t turn = 0;
  auto overwrite = [&](TPart Part, std::size_t At, TKind Kind) {
    const std::string& intact = F.Files[Part];
    if (At >= intact.size()) return;
    const auto old = static_cast<std::uint8_t>(intact[At]);
    const std::uint8_t values[] = {0x00, 0xFF, static_cast<std::uint8_t>(~old)};
    for (int v = 0; v < 3; ++v) {
      if (!full && v != static_cast<int>(turn++ % 3)) continue;
      if (values[v] == old) continue;
      TKind kind = Kind;
      if (Kind == kiLength) kind = values[v] < old || At % 512 == 4 ? kiFieldBytes : kiStructure;
      std::string bytes = intact;
      bytes[At] = static_cast<char>(values[v]);
      damages.push_back({std::string(kFileNames[Part]) + " byte " + std::to_string(At) + " = " + std::to_string(values[v]),
                         Part, bytes, false, kind});
    }
  };
  auto cut = [&](TPart Part, std::size_t Length) {
    const std::string& intact = F.Files[Part];
    if (Length >= intact.size()) return;
    damages.push_back({std::string(kFileNames[Part]) + " cut to " + std::to_string(Length), Part, intact.substr(0, Length)});
  };
  for (int p = 0; p < 4; ++p) {
    const auto part = static_cast<TPart>(p);
    damages.push_back({std::string(kFileNames[p]) + " missing", part, "", true});
    for (const std::size_t length : {0, 1, 4, 8, 16, 31, 32, 33, 34, 100, 511, 512, 513}) cut(part, length);
    const std::size_t step = full ? 1 : 97;
    for (std::size_t length = 600; length < F.Files[p].size(); length += step * 5) cut(part, length);
  }
  const std::size_t stride = full ? 1 : 3;
  // The table's header (a field's name is content: another name is as valid), and in two
  // records the memo numbers and a name.
  for (std::size_t at = 0; at < static_cast<std::size_t>(F.HeaderSize); at += stride) {
    const bool name = at >= 32 && at + 1 < static_cast<std::size_t>(F.HeaderSize) && (at - 32) % 32 < 11;
    overwrite(paTable, at, name ? kiFieldBytes : kiStructure);
  }
  for (int r : {1, 20}) {
    const std::size_t record = static_cast<std::size_t>(F.HeaderSize + r * F.RecordSize);
    overwrite(paTable, record, kiFieldBytes);
    for (std::size_t at = record + 1; at < record + static_cast<std::size_t>(F.RecordSize); at += full ? 1 : 7)
      overwrite(paTable, at, kiFieldBytes);
  }
  // The memo file's header and the block header of every memo.
  for (std::size_t at = 0; at < 24; at += full ? 1 : 2) overwrite(paMemo, at, kiStructure);
  for (std::size_t m = 0; m < F.MemoBlocks.size(); m += full ? 1 : 6)
    // A length's low byte moves the memo's end within its last block, and a smaller length
    // gives a shorter memo: no check can tell either from a memo written so.
    for (std::size_t at = 0; at < 8; ++at)
      overwrite(paMemo, static_cast<std::size_t>(F.MemoBlocks[m]) * 512 + at, at >= 4 ? kiLength : kiStructure);
  // The MDX file header, its tag table, the tag headers and the first bytes of the nodes.
  for (std::size_t at = 0; at < 64; at += stride) overwrite(paMdx, at, kiStructure);
  // A tag's name is content, as a field's is.
  for (std::size_t at = 512; at < 512 + 3 * 32; at += stride)
    overwrite(paMdx, at, (at - 512) % 32 >= 4 && (at - 512) % 32 < 15 ? kiFieldBytes : kiStructure);
  for (std::size_t block = 2048; block < F.Files[paMdx].size(); block += 1024) {
    for (std::size_t at = 0; at < 32; at += stride) overwrite(paMdx, block + at, kiStructure);
    for (std::size_t at = 32; at < 1024; at += full ? 1 : 127) overwrite(paMdx, block + at, kiStructure);
  }
  // The NDX header and its nodes.
  for (std::size_t at = 0; at < 40; at += full ? 1 : 2) overwrite(paNdx, at, kiStructure);
  for (std::size_t block = 512; block < F.Files[paNdx].size(); block += 512) {
    for (std::size_t at = 0; at < 16; at += stride) overwrite(paNdx, block + at, kiStructure);
    for (std::size_t at = 16; at < 512; at += full ? 1 : 101) overwrite(paNdx, block + at, kiStructure);
  }
  return damages;
}

// The records a dump shows, as lines, with the records a warning names left out (they were not
// readable as they were written).
std::vector<std::string> ReadableRecords(const TRun& Dump) {
  std::vector<std::string> rows;
  if (Dump.Status != 0) return rows;
  const std::vector<TCsvRecord> records = ParseCsvRecords(Dump.Out);
  for (std::size_t r = 1; r < records.size(); ++r) {
    std::string row;
    for (const std::string& value : records[r].Values) row += value + '\x1F';
    const bool warned = Dump.Err.find("record " + std::to_string(r) + ",") != std::string::npos;
    rows.push_back(warned ? std::string("\x01") : row);
  }
  return rows;
}

// Records 1.. of Before that were readable read alike in After (Skip: one a command changed).
void ExpectKept(const std::vector<std::string>& Before, const TRun& After, const std::string& Command,
                std::size_t Skip = 0) {
  ASSERT_EQ(After.Status, 0) << "dump after " << Command << ": " << After.Err;
  const std::vector<std::string> rows = ReadableRecords(After);
  ASSERT_GE(rows.size(), Before.size()) << "records lost by " << Command;
  for (std::size_t r = 0; r < Before.size(); ++r) {
    if (Before[r] == "\x01" || r + 1 == Skip) continue;
    EXPECT_EQ(rows[r], Before[r]) << "record " << r + 1 << " changed by " << Command;
  }
}

void ExpectNamedRefusal(const TRun& Result, const std::string& Command) {
  EXPECT_TRUE(Result.Status == 0 || Result.Status == 1) << Command << " ended with " << Result.Status;
  if (Result.Status == 0) return;
  // A value a field cannot take is told by the field's name.
  bool named = Result.Err.find("field \"") != std::string::npos || Result.Err.find("field '") != std::string::npos;
  for (const char* name : kFileNames) named = named || Result.Err.find(name) != std::string::npos;
  EXPECT_TRUE(named) << Command << " refused without naming the file: " << Result.Err;
}

TEST(DbftoolDamageCommands, EveryDamagedCopyIsReadRefusedOrFlaggedAndNothingReadableChanges) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  const std::string one = fixture.Folder.File("one.csv");
  WriteWholeFile(one, "NAME,N,D,M\nAppended,7.25,2025-06-30," + std::string(600, 'z') + "\n");
  auto keysOf = [](const std::string& At) {
    TRun name = RunCommand(RunIndexCommand, {"keys", At + "/t.dbf", "NAME", "--ndx", At + "/n.ndx"});
    TRun number = RunCommand(RunIndexCommand, {"keys", At + "/t.dbf", "NUM", "--ndx", At + "/n.ndx"});
    TRun upper = RunCommand(RunIndexCommand, {"keys", At + "/t.dbf", "n", "--ndx", At + "/n.ndx"});
    TRun all;
    for (const TRun* run : {&name, &number, &upper}) {
      all.Status = std::max(all.Status, run->Status);
      all.Out += run->Out + "|";
      all.Err += run->Err;
    }
    return all;
  };
  const std::string base = fixture.Folder.Path();
  const TRun intactDump = RunCommand(RunDumpCommand, {base + "/t.dbf"});
  const TRun intactKeys = keysOf(base);
  const TRun intactCheck = RunCommand(RunCheckCommand, {base + "/t.dbf", "--ndx", base + "/n.ndx"});
  ASSERT_EQ(intactDump.Status, 0) << intactDump.Err;
  ASSERT_EQ(intactKeys.Status, 0) << intactKeys.Err;
  ASSERT_EQ(intactCheck.Status, 0) << intactCheck.Out;
  ASSERT_EQ(ReadableRecords(intactDump).size(), 24u);

  const std::vector<TDamage> damages = Damages(fixture);
  ASSERT_GE(damages.size(), 300u) << damages.size();
  int failed = 0;
  for (std::size_t d = 0; d < damages.size(); ++d) {
    const TDamage& damage = damages[d];
    SCOPED_TRACE(damage.What);
    const int partsBefore = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    const std::string at = Dir(fixture.Folder, d);
    std::filesystem::create_directory(at);
    for (int p = 0; p < 4; ++p) {
      if (p != damage.Part) WriteWholeFile(at + "/" + kFileNames[p], fixture.Files[p]);
      else if (!damage.Missing) WriteWholeFile(at + "/" + kFileNames[p], damage.Bytes);
    }
    const std::string table = at + "/t.dbf";
    const std::string ndx = at + "/n.ndx";
    const TRun info = RunCommand(RunInfoCommand, {table});
    const TRun before = RunCommand(RunDumpCommand, {table});
    const TRun check = RunCommand(RunCheckCommand, {table, "--ndx", ndx});
    const TRun keys = keysOf(at);
    for (const auto& [name, result] : {std::pair<const char*, const TRun*>{"info", &info}, {"dump", &before},
                                        {"index keys", &keys}})
      ExpectNamedRefusal(*result, name);
    EXPECT_TRUE(check.Status == 0 || check.Status == 1) << check.Err;
    if (check.Status == 0) {
      // A copy check calls sound reads like the intact table, unless only field bytes changed.
      EXPECT_TRUE(check.Err.empty()) << check.Err;
      if (damage.Kind == kiStructure) {
        EXPECT_EQ(before.Status, 0) << "check calls it sound, dump refuses: " << before.Err;
        EXPECT_EQ(before.Out, intactDump.Out) << "check calls it sound, dump reads otherwise";
        EXPECT_EQ(before.Err, intactDump.Err) << "check calls it sound, dump warns";
        EXPECT_EQ(keys.Status, 0) << "check calls it sound, index keys refuses: " << keys.Err;
        EXPECT_EQ(keys.Out, intactKeys.Out) << "check calls it sound, the keys differ";
      }
    }
    const std::vector<std::string> readable = ReadableRecords(before);
    const TRun append = RunCommand(RunAppendCommand, {table, one, "--ndx", ndx});
    ExpectNamedRefusal(append, "append");
    if (append.Status == 0 && before.Status == 0) ExpectKept(readable, RunCommand(RunDumpCommand, {table}), "append");
    const TRun edit = EditRecord(table, ndx);
    ExpectNamedRefusal(edit, "edit");
    if (edit.Status == 0 && before.Status == 0) ExpectKept(readable, RunCommand(RunDumpCommand, {table}), "the edit", 2);
    if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != partsBefore) {
      ADD_FAILURE() << "info: " << info.Err << "\ndump: " << before.Err << "\ncheck: " << check.Out << check.Err
                    << "\nkeys: " << keys.Err << "\nappend: " << append.Out << append.Err << "\nedit: " << edit.Err;
      if (++failed == (FullSweep() ? 400 : 8)) return;  // the story of a few copies is enough to go on
    }
    std::filesystem::remove_all(at);
  }
}

}  // namespace

namespace {

std::string FromHex(const std::string& Hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < Hex.size(); i += 2) bytes += static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Headers the header fuzzer found: an integer field stored in 0 bytes of a 1-byte record, a
// version byte that names no level the field letters fit. Appending to them stays inside the
// record and the file either takes the record or refuses, naming itself.
TEST(DbftoolDamageCommands, AppendsToHeadersWhoseFieldsOutgrowTheirStoredSizesStayInsideTheRecord) {
  TTempFolder folder;
  const std::string table = folder.File("min.dbf");
  WriteWholeFile(table, FromHex("6b6569736668a55d6800010000000004ffff2f01000000141414ff0000400032683974740074744747434343434300"
                                "000000686868686868040900c040993437203974740a74090400004a49505343430000006842000000000000000000"
                                "0071dc71716841530045"));
  WriteWholeFile(folder.File("h.csv"), "H9TT\nx\n");
  const TRun append = RunCommand(RunAppendCommand, {table, folder.File("h.csv")});
  ExpectNamedRefusal(append, "append");
  const TRun dump = RunCommand(RunDumpCommand, {table});
  ExpectNamedRefusal(dump, "dump");
  if (append.Status == 0) {
    EXPECT_EQ(ParseCsvRecords(dump.Out).size(), 2u) << dump.Out;
  }
}

}  // namespace

namespace {

// A production index gone while the table's header still names it: reading goes on, every
// change is refused naming the file (its orders would miss it), the link stays for the file to
// be put back, and check names it.
TEST(DbftoolDamageCommands, AMissingProductionIndexKeepsItsLinkAndTakesNoChange) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  const std::string table = fixture.Folder.File("t.dbf");
  std::filesystem::remove(fixture.Folder.File("t.mdx"));
  WriteWholeFile(fixture.Folder.File("one.csv"), "NAME,N,D,M\nAppended,7.25,2025-06-30,memo\n");
  const TRun append = RunCommand(RunAppendCommand, {table, fixture.Folder.File("one.csv")});
  EXPECT_NE(append.Err.find("t.mdx\" cannot be kept current (the file is missing"), std::string::npos) << append.Err;
  EXPECT_EQ(RunCommand(RunAppendCommand, {table, fixture.Folder.File("one.csv"), "--exclusive"}).Out.find("added 1"),
            std::string::npos);
  const TRun edit = EditRecord(table, fixture.Folder.File("n.ndx"));
  EXPECT_EQ(edit.Status, 1);
  EXPECT_NE(edit.Err.find("t.mdx"), std::string::npos) << edit.Err;
  EXPECT_EQ(ReadWholeFile(table), fixture.Files[paTable]);
  const TRun dump = RunCommand(RunDumpCommand, {table});
  EXPECT_EQ(dump.Status, 0) << dump.Err;
  EXPECT_EQ(ParseCsvRecords(dump.Out).size(), 25u);
  const TRun check = RunCommand(RunCheckCommand, {table});
  EXPECT_EQ(check.Status, 1);
  EXPECT_NE(check.Out.find("t.mdx\" is missing"), std::string::npos) << check.Out;
}

}  // namespace
