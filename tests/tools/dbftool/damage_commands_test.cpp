// Damaged copies of a table with memos, a production index and an NDX file (a FoxPro table: its
// FPT memo file and structural CDX), each run through the commands a user tries first: info,
// dump, check, index keys, an append and an edit. None may crash or hang (the sanitizers watch),
// a refusal names the file it refuses, a command that succeeds leaves every record and memo that
// was readable before as it was, and check flags every copy whose damage changes what a reader
// sees (changed field bytes excepted: no check can see those). PELMARIN_DAMAGE_SWEEP=full damages every byte three ways (scripts/damage-sweep).
#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <set>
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
    if (!Ndx.empty()) OpenNdxFiles(*dataSet.DbfFile(), {Ndx});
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

// A memo length byte set to Value: a shorter memo, or a longer one ending in the blocks the
// memo already holds, shows bytes no check can tell from a memo written so.
TKind LengthDamage(const TFixture& F, std::size_t At, std::uint8_t Value) {
  const std::string& memo = F.Files[paMemo];
  if (!F.FoxPro) return Value < static_cast<std::uint8_t>(memo[At]) || At % 512 == 4 ? kiFieldBytes : kiStructure;
  const std::size_t header = At - At % static_cast<std::size_t>(F.MemoBlockSize);
  auto length = [&](const std::string& Bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 4; i < 8; ++i) value = value << 8 | static_cast<std::uint8_t>(Bytes[header + i]);
    return value;
  };
  std::string damaged = memo;
  damaged[At] = static_cast<char>(Value);
  const auto blocks = [&](std::uint64_t Length) { return (Length + 8 + static_cast<std::uint64_t>(F.MemoBlockSize) - 1) / static_cast<std::uint64_t>(F.MemoBlockSize); };
  return length(damaged) < length(memo) || blocks(length(damaged)) == blocks(length(memo)) ? kiFieldBytes : kiStructure;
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
      const TKind kind = Kind == kiLength ? LengthDamage(F, At, values[v]) : Kind;
      std::string bytes = intact;
      bytes[At] = static_cast<char>(values[v]);
      damages.push_back({F.Names[Part] + " byte " + std::to_string(At) + " = " + std::to_string(values[v]), Part, bytes,
                         false, kind});
    }
  };
  auto cut = [&](TPart Part, std::size_t Length) {
    const std::string& intact = F.Files[Part];
    if (Length >= intact.size()) return;
    damages.push_back({F.Names[Part] + " cut to " + std::to_string(Length), Part, intact.substr(0, Length)});
  };
  for (std::size_t p = 0; p < F.Names.size(); ++p) {
    const auto part = static_cast<TPart>(p);
    damages.push_back({F.Names[p] + " missing", part, "", true});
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
    for (std::size_t at = 0; at < 8; ++at)
      overwrite(paMemo, static_cast<std::size_t>(F.MemoBlocks[m] * F.MemoBlockSize) + at, at >= 4 ? kiLength : kiStructure);
  const std::string& index = F.Files[paMdx];
  if (F.FoxPro) {
    // The CDX header (its options, order and expression lengths), and every page: the tag
    // headers, their expressions, the nodes. The tag directory's keys are the tags' names:
    // content, as a field's name is.
    for (std::size_t at = 0; at < 32; at += stride) overwrite(paMdx, at, kiStructure);
    for (std::size_t at = 500; at < 528; at += stride) overwrite(paMdx, at, kiStructure);
    const std::size_t directory = CdxPlaces(index).Directory;
    const std::size_t names = directory + 24 + ReadLE(index, directory + 2, 2) * static_cast<std::uint8_t>(index[directory + 23]);
    for (std::size_t page = 1024; page < index.size(); page += 512) {
      for (std::size_t at = 0; at < 24; at += stride) overwrite(paMdx, page + at, kiStructure);
      for (std::size_t at = 24; at < 512; at += full ? 1 : 61)
        overwrite(paMdx, page + at, page == directory && page + at >= names ? kiFieldBytes : kiStructure);
    }
    return damages;
  }
  // The MDX file header, its tag table, the tag headers and the first bytes of the nodes.
  for (std::size_t at = 0; at < 64; at += stride) overwrite(paMdx, at, kiStructure);
  // A tag's name is content, as a field's is.
  for (std::size_t at = 512; at < 512 + 3 * 32; at += stride)
    overwrite(paMdx, at, (at - 512) % 32 >= 4 && (at - 512) % 32 < 15 ? kiFieldBytes : kiStructure);
  for (std::size_t block = 2048; block < index.size(); block += 1024) {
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

void ExpectNamedRefusal(const TRun& Result, const std::string& Command,
                        const std::vector<std::string>& Names = {std::begin(kFileNames), std::end(kFileNames)}) {
  EXPECT_TRUE(Result.Status == 0 || Result.Status == 1) << Command << " ended with " << Result.Status;
  if (Result.Status == 0) return;
  // A value a field cannot take is told by the field's name.
  bool named = Result.Err.find("field \"") != std::string::npos || Result.Err.find("field '") != std::string::npos;
  for (const std::string& name : Names) named = named || Result.Err.find(name) != std::string::npos;
  EXPECT_TRUE(named) << Command << " refused without naming the file: " << Result.Err;
}

// Every damaged copy of the fixture's files through the commands, the other files intact.
void SweepDamagedCopies(const TFixture& Fixture) {
  const bool ndx = !Fixture.FoxPro;
  const std::string one = Fixture.Folder.File("one.csv");
  WriteWholeFile(one, "NAME,N,D,M\nAppended,7.25,2025-06-30," + std::string(600, 'z') + "\n");
  // The index files beside the table that a command is given.
  auto named = [&](const std::string& At) {
    return ndx ? std::vector<std::string>{"--ndx", At + "/n.ndx"} : std::vector<std::string>{};
  };
  auto with = [](std::vector<std::string> Args, const std::vector<std::string>& More) {
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
  };
  auto keysOf = [&](const std::string& At) {
    TRun all;
    for (const char* order : {"NAME", "NUM", "n"}) {
      if (!ndx && std::string(order) == "n") continue;
      const TRun run = RunCommand(RunIndexCommand, with({"keys", At + "/t.dbf", order}, named(At)));
      all.Status = std::max(all.Status, run.Status);
      all.Out += run.Out + "|";
      all.Err += run.Err;
    }
    return all;
  };
  const std::string base = Fixture.Folder.Path();
  const TRun intactDump = RunCommand(RunDumpCommand, {base + "/t.dbf"});
  const TRun intactKeys = keysOf(base);
  const TRun intactCheck = RunCommand(RunCheckCommand, with({base + "/t.dbf"}, named(base)));
  ASSERT_EQ(intactDump.Status, 0) << intactDump.Err;
  ASSERT_EQ(intactKeys.Status, 0) << intactKeys.Err;
  ASSERT_EQ(intactCheck.Status, 0) << intactCheck.Out;
  ASSERT_EQ(ReadableRecords(intactDump).size(), 24u);
  const TRun intactInfo = RunCommand(RunInfoCommand, {base + "/t.dbf"});
  EXPECT_EQ(intactInfo.Out.find("changes refused"), std::string::npos) << intactInfo.Out;

  const std::vector<TDamage> damages = Damages(Fixture);
  ASSERT_GE(damages.size(), 300u) << damages.size();
  testing::Test::RecordProperty("copies", static_cast<int>(damages.size()));
  int failed = 0;
  for (std::size_t d = 0; d < damages.size(); ++d) {
    const TDamage& damage = damages[d];
    SCOPED_TRACE(damage.What);
    const int partsBefore = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    const std::string at = Dir(Fixture.Folder, d);
    std::filesystem::create_directory(at);
    for (std::size_t p = 0; p < Fixture.Names.size(); ++p) {
      if (p != static_cast<std::size_t>(damage.Part)) WriteWholeFile(at + "/" + Fixture.Names[p], Fixture.Files[p]);
      else if (!damage.Missing) WriteWholeFile(at + "/" + Fixture.Names[p], damage.Bytes);
    }
    const std::string table = at + "/t.dbf";
    const TRun info = RunCommand(RunInfoCommand, {table});
    const TRun before = RunCommand(RunDumpCommand, {table});
    const TRun check = RunCommand(RunCheckCommand, with({table}, named(at)));
    const TRun keys = keysOf(at);
    for (const auto& [name, result] : {std::pair<const char*, const TRun*>{"info", &info}, {"dump", &before},
                                        {"index keys", &keys}})
      ExpectNamedRefusal(*result, name, Fixture.Names);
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
    const TRun append = RunCommand(RunAppendCommand, with({table, one}, named(at)));
    ExpectNamedRefusal(append, "append", Fixture.Names);
    if (append.Status == 0 && before.Status == 0) ExpectKept(readable, RunCommand(RunDumpCommand, {table}), "append");
    const TRun edit = EditRecord(table, ndx ? at + "/n.ndx" : "");
    ExpectNamedRefusal(edit, "edit", Fixture.Names);
    if (edit.Status == 0 && before.Status == 0) ExpectKept(readable, RunCommand(RunDumpCommand, {table}), "the edit", 2);
    if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != partsBefore) {
      ADD_FAILURE() << "info: " << info.Err << "\ndump: " << before.Err << "\ncheck: " << check.Out << check.Err
                    << "\nkeys: " << keys.Err << "\nappend: " << append.Out << append.Err << "\nedit: " << edit.Err;
      if (++failed == (FullSweep() ? 400 : 8)) return;  // the story of a few copies is enough to go on
    }
    std::filesystem::remove_all(at);
  }
}

TEST(DbftoolDamageCommands, EveryDamagedCopyIsReadRefusedOrFlaggedAndNothingReadableChanges) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  SweepDamagedCopies(fixture);
}

// The same over a FoxPro table: its FPT memo file in 64-byte blocks and its structural CDX.
TEST(DbftoolDamageCommands, EveryDamagedFoxProCopyIsReadRefusedOrFlaggedAndNothingReadableChanges) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFoxProFixture(fixture));
  SweepDamagedCopies(fixture);
}

// Single bytes of a FoxPro table that change what readers see while every size and place still
// fits: a field's flags (its memo read as bytes), a tag's order, the tag directory's key count
// and bit counts. Check names each.
TEST(DbftoolDamageCommands, CheckNamesFoxProDamageThatStillFitsTogether) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFoxProFixture(fixture));
  const auto [directory, firstTag] = CdxPlaces(fixture.Files[paMdx]);
  struct TCase {
    const char* What;
    TPart Part;
    std::size_t At;
    std::uint8_t Value;
    const char* Finding;
  };
  const TCase cases[] = {
      {"the memo field's flags", paTable, 32 + 3 * 32 + 18, 0xFF, "flags"},
      {"a tag's order", paMdx, firstTag + 502, 0xFF, "order"},
      {"the directory's key count", paMdx, directory + 2, 0, "t.cdx"},
      {"the directory's duplicate bits", paMdx, directory + 21, 0, "t.cdx"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const std::string at = Dir(fixture.Folder, 0);
    std::filesystem::create_directory(at);
    for (std::size_t p = 0; p < fixture.Names.size(); ++p) {
      std::string bytes = fixture.Files[p];
      if (p == static_cast<std::size_t>(c.Part)) bytes[c.At] = static_cast<char>(c.Value);
      WriteWholeFile(at + "/" + fixture.Names[p], bytes);
    }
    const TRun check = RunCommand(RunCheckCommand, {at + "/t.dbf"});
    EXPECT_EQ(check.Status, 1) << check.Out;
    EXPECT_NE((check.Out + check.Err).find(c.Finding), std::string::npos) << check.Out << check.Err;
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

// A production index gone while the table's header still names it (the MDX, a FoxPro table's
// structural CDX): reading goes on, every change is refused naming the file (its orders would
// miss it), the link stays for the file to be put back, and check names it.
TEST(DbftoolDamageCommands, AMissingProductionIndexKeepsItsLinkAndTakesNoChange) {
  for (const bool foxPro : {false, true}) {
    SCOPED_TRACE(foxPro ? "FoxPro" : "dBase");
    TFixture fixture;
    if (foxPro) {
      ASSERT_NO_FATAL_FAILURE(BuildFoxProFixture(fixture));
    } else {
      ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
    }
    const std::string index = fixture.Names[paMdx];
    const std::string table = fixture.Folder.File("t.dbf");
    std::filesystem::remove(fixture.Folder.File(index));
    WriteWholeFile(fixture.Folder.File("one.csv"), "NAME,N,D,M\nAppended,7.25,2025-06-30,memo\n");
    const TRun append = RunCommand(RunAppendCommand, {table, fixture.Folder.File("one.csv")});
    EXPECT_NE(append.Err.find(index + "\" cannot be kept current (the file is missing"), std::string::npos) << append.Err;
    EXPECT_EQ(RunCommand(RunAppendCommand, {table, fixture.Folder.File("one.csv"), "--exclusive"}).Out.find("added 1"),
              std::string::npos);
    const TRun edit = EditRecord(table, foxPro ? "" : fixture.Folder.File("n.ndx"));
    EXPECT_EQ(edit.Status, 1);
    EXPECT_NE(edit.Err.find(index), std::string::npos) << edit.Err;
    EXPECT_EQ(ReadWholeFile(table), fixture.Files[paTable]);
    const TRun dump = RunCommand(RunDumpCommand, {table});
    EXPECT_EQ(dump.Status, 0) << dump.Err;
    EXPECT_EQ(ParseCsvRecords(dump.Out).size(), 25u);
    const TRun check = RunCommand(RunCheckCommand, {table});
    EXPECT_EQ(check.Status, 1);
    EXPECT_NE(check.Out.find(index + "\" is missing"), std::string::npos) << check.Out;
    // Repair lets go of the link, and the table takes changes again.
    const TRun repair = RunCommand(RunRepairCommand, {table, "--no-backup"});
    EXPECT_EQ(repair.Status, 0) << repair.Err;
    EXPECT_NE(repair.Out.find(index + " is missing"), std::string::npos) << repair.Out;
    EXPECT_EQ(RunCommand(RunCheckCommand, {table}).Status, 0);
    EXPECT_NE(RunCommand(RunAppendCommand, {table, fixture.Folder.File("one.csv")}).Out.find("added 1"), std::string::npos);
  }
}

}  // namespace

namespace {

std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder)) names.insert(entry.path().string());
  return names;
}

// A tag name is the file's own content, never a file to make: a damaged one that no longer
// finds its tag, or that reads as a file name (even one outside the folder), makes nothing when
// the table is opened and changed.
TEST(DbftoolDamageCommands, DamagedTagNamesMakeNoFiles) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  const std::string at = Dir(fixture.Folder, 0);
  WriteWholeFile(fixture.Folder.File("one.csv"), "NAME,N,D,M\nAppended,7.25,2025-06-30,memo\n");
  const std::size_t tag = fixture.Files[paMdx].find(std::string("NUM\0", 4), 512);
  ASSERT_NE(tag, std::string::npos);
  for (const std::string& name : {std::string("NU\r", 3), std::string(".UM"), std::string("../X.NDX")}) {
    SCOPED_TRACE(name);
    std::filesystem::create_directory(at);
    std::string mdx = fixture.Files[paMdx];
    mdx.replace(tag, 11, name + std::string(11 - name.size(), '\0'));
    for (int p = 0; p < 4; ++p) WriteWholeFile(at + "/" + kFileNames[p], p == paMdx ? mdx : fixture.Files[p]);
    const std::set<std::string> before = FilesIn(fixture.Folder.Path());
    const TRun edit = EditRecord(at + "/t.dbf", at + "/n.ndx");
    ExpectNamedRefusal(edit, "edit");
    const TRun append = RunCommand(RunAppendCommand, {at + "/t.dbf", fixture.Folder.File("one.csv"), "--ndx", at + "/n.ndx"});
    ExpectNamedRefusal(append, "append");
    EXPECT_EQ(FilesIn(fixture.Folder.Path()), before);
    std::filesystem::remove_all(at);
  }
}

// An order whose expression does not compile is refused, and the file made for it goes again.
TEST(DbftoolDamageCommands, AnIndexWhoseExpressionDoesNotCompileLeavesNoFile) {
  TTempFolder folder;
  const std::string table = folder.File("a.dbf");
  ASSERT_EQ(RunCommand(RunCreateCommand, {table, "NAME:C:10"}).Status, 0);
  const std::set<std::string> before = FilesIn(folder.Path());
  for (const std::vector<std::string>& args : {std::vector<std::string>{"create", table, folder.File("x.ndx"), "("},
                                               std::vector<std::string>{"create", table, "BAD", "(("}}) {
    SCOPED_TRACE(args[2]);
    EXPECT_EQ(RunCommand(RunIndexCommand, args).Status, 1);
    EXPECT_EQ(FilesIn(folder.Path()), before);
    const TRun check = RunCommand(RunCheckCommand, {table});
    EXPECT_EQ(check.Status, 0) << check.Out;
  }
}

}  // namespace
