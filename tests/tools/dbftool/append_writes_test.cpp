// dbftool append run in this process, through a file layer that counts and fails writes: how
// the records reach the file when the table is the append's alone and when another program has
// it open, and what a failed write leaves.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_stream.h"
#include "tests/platform/os/fault_file_layer.h"
#include "tests/platform/os/temp_folder.h"
#include "tools/dbftool/command.h"

namespace {

std::string CreateTable(const TTempFolder& Folder) {
  const std::string name = Folder.File("t.dbf");
  TDbfFile table;
  table.SetFileName(name);
  table.SetMode(pfExclusiveCreate);
  table.SetDbfVersion(xBaseIV);
  table.Open();
  TDbfFieldDefs defs;
  defs.Add("NAME", ftString, 20);
  defs.Add("AMOUNT", ftFloat, 8)->SetPrecision(2);
  table.FinishCreate(defs, 512);
  return name;
}

// Customers First .. First + Count - 1 as CSV lines under a header.
std::string WriteCsv(const TTempFolder& Folder, int First, int Count) {
  std::string text = "NAME,AMOUNT\n";
  for (int i = First; i < First + Count; ++i) text += "Name " + std::to_string(i) + "," + std::to_string(i) + ".5\n";
  const std::string name = Folder.File("rows" + std::to_string(First) + ".csv");
  WriteWholeFile(name, text);
  return name;
}

// The names of the table's records, as the file holds them.
std::vector<std::string> Names(const std::string& Table) {
  TDbfFile table;
  table.SetFileName(Table);
  table.SetMode(pfReadOnly);
  table.Open();
  std::vector<std::string> names;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  std::vector<char> name(32);
  for (std::int32_t recNo = 1; recNo <= table.RecordCount(); ++recNo) {
    table.ReadRecord(recNo, record.data());
    table.GetFieldData(0, ftString, record.data(), name.data(), false);
    names.emplace_back(name.data());
  }
  return names;
}

std::vector<std::string> NamesFrom(int First, int Count) {
  std::vector<std::string> names;
  for (int i = First; i < First + Count; ++i) names.push_back("Name " + std::to_string(i));
  return names;
}

struct TAppendRun {
  int Status;
  std::string Out, Err;
};

TAppendRun Append(const std::string& Table, const std::string& Csv) {
  std::ostringstream out, err;
  const int status = RunAppendCommand({Table, Csv}, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace

TEST(DbftoolAppendWrites, AloneInLargePiecesWhileAnotherProgramHasTheTableOpenRecordByRecord) {
  TTempFolder folder;
  const std::string table = CreateTable(folder);
  TFaultFileLayer layer;
  os::TFileLayerScope scope(layer);
  const TAppendRun alone = Append(table, WriteCsv(folder, 1, 2000));
  EXPECT_EQ(alone.Status, 0) << alone.Err;
  EXPECT_EQ(alone.Out, "added 2000 records\n");
  EXPECT_LT(layer.Writes(), 40);
  layer.Reset();
  {
    os::TFileStream other(table, os::faReadWriteShared, os::fcOpenExisting);
    const TAppendRun shared = Append(table, WriteCsv(folder, 2001, 500));
    EXPECT_EQ(shared.Status, 0) << shared.Err;
    EXPECT_EQ(shared.Out, "added 500 records\n");
  }
  EXPECT_GE(layer.Writes(), 500);
  EXPECT_EQ(Names(table), NamesFrom(1, 2500));
}

// Any one write of the append fails, the first (the header at opening) as well as those of the
// records gathered behind: the user is told, the records that were there before are as they
// were, and the file holds a run of the new ones from the first on.
TEST(DbftoolAppendWrites, AFailedWriteIsReportedAndKeepsTheRecordsBefore) {
  TTempFolder clean;
  std::int64_t writes = 0;
  {
    const std::string table = CreateTable(clean);
    TFaultFileLayer layer;
    os::TFileLayerScope scope(layer);
    ASSERT_EQ(Append(table, WriteCsv(clean, 1, 3000)).Status, 0);
    writes = layer.Writes();
  }
  ASSERT_GE(writes, 3);
  for (const auto fault : {TFaultFileLayer::wfFail, TFaultFileLayer::wfShort, TFaultFileLayer::wfDiskFull}) {
    for (std::int64_t at = 1; at <= writes; ++at) {
      SCOPED_TRACE(std::to_string(fault) + " at write " + std::to_string(at));
      TTempFolder folder;
      const std::string table = CreateTable(folder);
      ASSERT_EQ(Append(table, WriteCsv(folder, 1, 3)).Status, 0);
      const std::string csv = WriteCsv(folder, 4, 3000);
      int status = 1;
      std::string message;
      bool struck = false;
      {
        TFaultFileLayer layer;
        layer.WriteFault = fault;
        layer.FaultAt = at;
        os::TFileLayerScope scope(layer);
        try {
          const TAppendRun run = Append(table, csv);
          status = run.Status;
          message = run.Err;
        } catch (const std::exception& error) {
          message = error.what();  // dbftool's main shows what the command raises
        }
        struck = layer.Struck();
      }
      const std::vector<std::string> names = Names(table);
      // A write the fault did not reach (the disk had room for it), or a short one that the
      // rest followed: every record is there.
      if (status == 0) {
        EXPECT_TRUE(!struck || fault == TFaultFileLayer::wfShort);
        EXPECT_EQ(names, NamesFrom(1, 3003));
        continue;
      }
      EXPECT_TRUE(struck);
      EXPECT_FALSE(message.empty());
      ASSERT_GE(names.size(), 3u);
      ASSERT_LE(names.size(), 3003u);
      EXPECT_EQ(names, NamesFrom(1, static_cast<int>(names.size())));
    }
  }
}

// The files run out of room in the middle of an append with the table to itself (memos and an
// index order, written in large pieces): the user reads the write error once, with what it
// means for the table, and the table is as it was.
TEST(DbftoolAppendWrites, AFullDiskInABulkAppendIsToldOnceAndUndoesIt) {
  TTempFolder folder;
  const std::string table = folder.File("m.dbf");
  {
    TDbfFile file;
    file.SetFileName(table);
    file.SetMode(pfExclusiveCreate);
    file.SetDbfVersion(xBaseIV);
    file.Open();
    TDbfFieldDefs defs;
    defs.Add("NAME", ftString, 20);
    defs.Add("NOTE", ftMemo);
    file.FinishCreate(defs, 512);
  }
  std::ostringstream ignored;
  ASSERT_EQ(RunIndexCommand({"create", table, "NAME", "NAME"}, ignored, ignored), 0);
  // The index is compared by its check: its change counter moves with every change, undone ones too.
  const auto files = [&folder] { return ReadWholeFile(folder.File("m.dbf")) + ReadWholeFile(folder.File("m.dbt")); };
  std::string text = "NAME,NOTE\n";
  for (int i = 0; i < 4000; ++i) text += "Name " + std::to_string(i) + "," + std::string(20 + (i * 37) % 700, 'n') + "\n";
  const std::string csv = folder.File("many.csv");
  WriteWholeFile(csv, text);
  const std::string before = files();
  TAppendRun run;
  {
    TFaultFileLayer layer;
    layer.FileSizeLimit = 200 << 10;
    os::TFileLayerScope scope(layer);
    run = Append(table, csv);
    ASSERT_TRUE(layer.Struck());
  }
  EXPECT_EQ(run.Status, 1);
  EXPECT_EQ(run.Err, "dbftool append: Error while writing occurred. (Disk full?); no record of this append was added, the "
                     "table is as it was before\n");
  EXPECT_TRUE(files() == before);
  std::ostringstream checked;
  EXPECT_EQ(RunCheckCommand({table}, checked, checked), 0);
  EXPECT_EQ(checked.str(), "ok: 0 records, 1 index orders\n");
}
