// dbftool repair on copies of a table damaged in the ways check names: afterwards check finds
// nothing, every record keeps its values (a memo that led astray is dropped, nothing else), the
// copies it kept hold the damaged files as they were, and a failed write reaches the caller
// with the damaged files still whole in the copies.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/os/file_layer.h"
#include "tests/platform/os/fault_file_layer.h"
#include "tests/tools/dbftool/damaged_table_fixture.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_records.h"

namespace {

void SetLE32(std::string& Bytes, std::size_t At, std::uint32_t Value) {
  for (int i = 0; i < 4; ++i) Bytes[At + static_cast<std::size_t>(i)] = static_cast<char>(Value >> (8 * i));
}

struct TRepairCase {
  const char* What;
  std::function<void(const TFixture&, std::string (&Files)[4], bool (&Missing)[4])> Damage;
  std::vector<const char*> Reported;  // texts the repair's report holds
};

// The copy's files, damaged; the missing ones left out.
std::string Place(const TFixture& F, std::size_t N, const std::string (&Files)[4], const bool (&Missing)[4]) {
  const std::string at = Dir(F.Folder, N);
  std::filesystem::create_directory(at);
  for (std::size_t p = 0; p < F.Names.size(); ++p)
    if (!Missing[p]) WriteWholeFile(at + "/" + F.Names[p], Files[p]);
  return at;
}

const std::vector<TRepairCase>& Cases() {
  static const std::vector<TRepairCase> cases = {
      {"memo file cut short", [](const TFixture&, auto& Files, auto&) { Files[paMemo].resize(6000); },
       {"it was cut short; the next free block is now 12", "without this memo"}},
      {"memo pointer into another record's memo",
       [](const TFixture& F, auto& Files, auto&) {
         // Record 3 points into the second block of record 5's two-block memo.
         const std::string block = std::to_string(F.MemoBlocks[4] + 1);
         Files[paTable].replace(static_cast<std::size_t>(F.HeaderSize + 2 * F.RecordSize + F.RecordSize - 10), 10,
                                std::string(10 - block.size(), ' ') + block);
       },
       {"record 3 field M", "without this memo"}},
      {"count beyond the records", [](const TFixture&, auto& Files, auto&) { SetLE32(Files[paTable], 4, 30); },
       {"the header counted 30 records, the file holds 24"}},
      {"bytes behind the records", [](const TFixture&, auto& Files, auto&) { Files[paTable] += std::string(60, 'x'); },
       {"the 61 bytes behind the 24 counted records were cut off"}},
      {"production index cut to 33 bytes", [](const TFixture&, auto& Files, auto&) { Files[paMdx].resize(33); },
       {"no tag definition is left", "no longer names a production index"}},
      {"production index missing", [](const TFixture&, auto&, auto& Missing) { Missing[paMdx] = true; },
       {"t.mdx is missing", "no longer names a production index"}},
      {"tag count cut to 0", [](const TFixture&, auto& Files, auto&) { Files[paMdx][28] = 0; },
       {"t.mdx: built anew from the table (NAME, NUM)"}},
      {"production index node damaged",
       [](const TFixture&, auto& Files, auto&) {
         // The first key of the NAME tag's root leaf (the block behind its tag header).
         for (std::size_t at = 2048 + 1024 + 12; at < 2048 + 1024 + 20; ++at) Files[paMdx][at] = 'Z';
       },
       {"t.mdx: built anew from the table (NAME, NUM)"}},
      {"NDX next free page inside the file", [](const TFixture&, auto& Files, auto&) { SetLE32(Files[paNdx], 4, 2); },
       {"n.ndx: built anew from the table (UPPER(NAME))"}},
  };
  return cases;
}

// The values of every record but the memo, and the memo, as dump shows them.
std::vector<std::vector<std::string>> Rows(const std::string& Table) {
  const TRun dump = RunCommand(RunDumpCommand, {Table});
  EXPECT_EQ(dump.Status, 0) << dump.Err;
  std::vector<std::vector<std::string>> rows;
  for (const TCsvRecord& record : ParseCsvRecords(dump.Out)) rows.push_back(record.Values);
  return rows;
}

TEST(DbftoolRepair, EachDamageCheckNamesIsMendedKeepingEveryRecordAndACopy) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  const std::vector<std::vector<std::string>> intact = Rows(fixture.Folder.File("t.dbf"));
  ASSERT_EQ(intact.size(), 25u);
  std::size_t n = 0;
  for (const TRepairCase& c : Cases()) {
    SCOPED_TRACE(c.What);
    std::string files[4] = {fixture.Files[0], fixture.Files[1], fixture.Files[2], fixture.Files[3]};
    bool missing[4] = {};
    c.Damage(fixture, files, missing);
    const std::string at = Place(fixture, n++, files, missing);
    const std::string table = at + "/t.dbf";
    const TRun before = RunCommand(RunCheckCommand, {table, "--ndx", at + "/n.ndx"});
    EXPECT_EQ(before.Status, 1) << "check finds no damage";
    const TRun repair = RunCommand(RunRepairCommand, {table, "--ndx", at + "/n.ndx"});
    EXPECT_EQ(repair.Status, 0) << repair.Out << repair.Err;
    for (const char* text : c.Reported) EXPECT_NE(repair.Out.find(text), std::string::npos) << before.Out << repair.Out;
    const TRun check = RunCommand(RunCheckCommand, {table, "--ndx", at + "/n.ndx"});
    EXPECT_EQ(check.Status, 0) << check.Out;
    // Every record is there with its values; a memo is either the one written or dropped.
    const std::vector<std::vector<std::string>> rows = Rows(table);
    ASSERT_EQ(rows.size(), intact.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
      ASSERT_EQ(rows[r].size(), 4u);
      for (std::size_t f = 0; f < 3; ++f) EXPECT_EQ(rows[r][f], intact[r][f]) << "record " << r;
      EXPECT_TRUE(rows[r][3] == intact[r][3] || rows[r][3].empty()) << "record " << r << ": " << rows[r][3];
    }
    // The copies hold the damaged files as they were.
    for (int p = 0; p < 4; ++p) {
      const std::string name = kFileNames[p];
      const std::string copy = at + "/" + name.substr(0, 1) + "_1" + name.substr(1);
      EXPECT_EQ(std::filesystem::exists(copy), !missing[p]) << copy;
      if (!missing[p]) {
        EXPECT_EQ(ReadWholeFile(copy), files[p]) << copy;
      }
    }
  }
}

// Every write of the repair failed in turn: the error reaches the caller, the copies it kept
// (or, when the copying itself failed, the files in place) hold the damaged table whole, and a
// second repair mends it.
TEST(DbftoolRepair, AFailedWriteReachesTheCallerAndTheDamagedFilesStayWhole) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  std::string files[4] = {fixture.Files[0], fixture.Files[1], fixture.Files[2], fixture.Files[3]};
  bool missing[4] = {};
  files[paMemo].resize(6000);
  files[paMdx][28] = 0;
  bool struck = true;
  for (std::int64_t failing = 1; struck && failing < 400; ++failing) {
    SCOPED_TRACE(failing);
    const std::string at = Place(fixture, static_cast<std::size_t>(failing), files, missing);
    const std::string table = at + "/t.dbf";
    TRun repair;
    {
      TFaultFileLayer layer;
      os::TFileLayerScope scope(layer);
      layer.WriteFault = TFaultFileLayer::wfFail;
      layer.FaultAt = failing;
      repair = RunCommand(RunRepairCommand, {table, "--ndx", at + "/n.ndx"});
      struck = layer.Struck();
    }
    if (!struck) {
      EXPECT_EQ(repair.Status, 0) << repair.Out << repair.Err;
      break;
    }
    if (repair.Status == 0) {
      // The write was made good again on the way (a header written once more): what it says
      // is done must be so.
      EXPECT_EQ(RunCommand(RunCheckCommand, {table, "--ndx", at + "/n.ndx"}).Out.substr(0, 2), "ok") << repair.Out;
      std::filesystem::remove_all(at);
      continue;
    }
    EXPECT_NE(repair.Err.find("(Disk full?)"), std::string::npos) << repair.Err << repair.Out;
    // Either no copy was kept and nothing changed, or the copies hold what was there.
    const bool copies = std::filesystem::exists(at + "/t_1.dbf");
    for (int p = 0; p < 4; ++p) {
      const std::string name = kFileNames[p];
      const std::string copy = at + "/" + name.substr(0, 1) + "_1" + name.substr(1);
      EXPECT_EQ(ReadWholeFile(copies ? copy : at + "/" + name), files[p]) << name;
    }
    EXPECT_EQ(RunCommand(RunRepairCommand, {table, "--no-backup", "--ndx", at + "/n.ndx"}).Status, 0);
    EXPECT_EQ(RunCommand(RunCheckCommand, {table, "--ndx", at + "/n.ndx"}).Status, 0);
    std::filesystem::remove_all(at);
  }
  EXPECT_FALSE(struck) << "the repair never ran without a fault";
}

}  // namespace

namespace {

// Index files that no longer open: index rebuild builds them anew from the table and what their
// bytes still say of their orders; index delete says how to get there.
TEST(DbftoolRepair, IndexRebuildWorksFromTheTableWhereTheIndexFilesNoLongerOpen) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  std::string files[4] = {fixture.Files[0], fixture.Files[1], fixture.Files[2], fixture.Files[3]};
  bool missing[4] = {};
  // The first tag's root and the NDX root point far outside their files.
  SetLE32(files[paMdx], 2048, 0x7FFF);
  SetLE32(files[paNdx], 0, 0x7FFF);
  const std::string at = Place(fixture, 0, files, missing);
  const std::string table = at + "/t.dbf";
  const std::string ndx = at + "/n.ndx";
  const TRun remove = RunCommand(RunIndexCommand, {"delete", table, "NUM"});
  EXPECT_EQ(remove.Status, 1);
  EXPECT_NE(remove.Err.find("dbftool index rebuild builds it anew"), std::string::npos) << remove.Err;
  const TRun rebuild = RunCommand(RunIndexCommand, {"rebuild", table, "--ndx", ndx});
  EXPECT_EQ(rebuild.Status, 0) << rebuild.Out << rebuild.Err;
  EXPECT_NE(rebuild.Out.find("t.mdx: built anew from the table (NAME, NUM)"), std::string::npos) << rebuild.Out;
  EXPECT_NE(rebuild.Out.find("n.ndx: built anew from the table (UPPER(NAME))"), std::string::npos) << rebuild.Out;
  const TRun check = RunCommand(RunCheckCommand, {table, "--ndx", ndx});
  EXPECT_EQ(check.Out, "ok: 24 records, 3 index orders\n");
  EXPECT_EQ(RunCommand(RunIndexCommand, {"delete", table, "NUM"}).Status, 0);
  // A tag whose header block is gone takes its definition with it: said, and the rest rebuilt.
  std::string mdx = ReadWholeFile(at + "/t.mdx");
  SetLE32(mdx, 512 + 32, 0x7FFF);
  WriteWholeFile(at + "/t.mdx", mdx);
  const TRun lost = RunCommand(RunIndexCommand, {"rebuild", table});
  EXPECT_EQ(lost.Status, 1);
  EXPECT_NE(lost.Out.find("the definition of the tag NAME is gone with its header block"), std::string::npos) << lost.Out;
}

}  // namespace

namespace {

// A FoxPro table's structural CDX damaged in its tag directory, a tag header or a node: both
// repair and index rebuild build it anew with every tag it defined, walking as the intact one.
TEST(DbftoolRepair, ADamagedStructuralCdxIsBuiltAnewWithEveryTag) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFoxProFixture(fixture));
  const std::string& cdx = fixture.Files[paMdx];
  const auto [directory, firstTag] = CdxPlaces(cdx);
  const std::size_t firstRoot = ReadLE(cdx, firstTag, 4);
  auto keys = [](const std::string& Table) {
    return RunCommand(RunIndexCommand, {"keys", Table, "NAME"}).Out + RunCommand(RunIndexCommand, {"keys", Table, "NUM"}).Out;
  };
  const std::string intactKeys = keys(fixture.Folder.File("t.dbf"));
  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> damages = {
      {"directory duplicate bits", [&](std::string& b) { b[directory + 21] = 0; }},
      {"directory free bytes", [&](std::string& b) { b[directory + 12] = 0; }},
      {"directory key count", [&](std::string& b) { b[directory + 2] = 0; }},
      {"a tag's order", [&](std::string& b) { b[firstTag + 502] = static_cast<char>(0xFF); }},
      {"a leaf's entry width", [&](std::string& b) { b[firstRoot + 23] = 0; }},
      {"the file cut inside its last node", [&](std::string& b) { b.resize(b.size() - 100); }},
  };
  std::size_t n = 0;
  for (const auto& [what, damage] : damages) {
    for (const bool rebuild : {false, true}) {
      SCOPED_TRACE(std::string(what) + (rebuild ? ", index rebuild" : ", repair"));
      std::string files[4] = {fixture.Files[0], fixture.Files[1], cdx, {}};
      damage(files[paMdx]);
      const bool missing[4] = {false, false, false, true};
      const std::string table = Place(fixture, n++, files, missing) + "/t.dbf";
      EXPECT_EQ(RunCommand(RunCheckCommand, {table}).Status, 1) << "check finds no damage";
      const TRun run = rebuild ? RunCommand(RunIndexCommand, {"rebuild", table})
                               : RunCommand(RunRepairCommand, {table, "--no-backup"});
      EXPECT_EQ(run.Status, 0) << run.Out << run.Err;
      // index rebuild over a file that still opens rebuilds in place, without a report.
      if (!rebuild) {
        EXPECT_NE(run.Out.find("t.cdx: built anew from the table (NAME, NUM)"), std::string::npos) << run.Out;
      }
      const TRun check = RunCommand(RunCheckCommand, {table});
      EXPECT_EQ(check.Status, 0) << check.Out;
      EXPECT_EQ(keys(table), intactKeys);
    }
  }
}

}  // namespace
