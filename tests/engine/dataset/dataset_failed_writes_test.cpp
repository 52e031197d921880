#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "platform/db/database_error.h"
#include "platform/os/file_system.h"
#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

const bool kLocaleSet = (UseGermanLocale(), true);

// What a record holds, as the dataset shows it.
struct TRow {
  bool Deleted;
  std::string Name;
  std::string Note;
  bool operator==(const TRow&) const = default;
};

const std::vector<TRow> kRows = {{false, "Anna", std::string(600, 'a')},
                                 {false, "Bert", "short"},
                                 {true, "Cora", std::string(1500, 'c')}};

void MakeTable(const TTempFolder& Folder) {
  TDbfDataSet ds;
  PointAt(ds, Folder, "t.dbf");
  ds.FieldDefs().Add("NAME", ftString, 20);
  ds.FieldDefs().Add("NOTE", ftMemo);
  ds.CreateTable();
  ds.Open();
  for (const TRow& row : kRows) {
    ds.AppendRecord({row.Name, row.Note});
    if (row.Deleted) ds.Delete();
  }
  ds.Close();
}

std::vector<TRow> Rows(const TTempFolder& Folder) {
  TDbfDataSet ds;
  PointAt(ds, Folder, "t.dbf");
  ds.SetShowDeleted(true);
  ds.Open();
  std::vector<TRow> rows;
  for (ds.First(); !ds.Eof(); ds.Next())
    rows.push_back({ds.IsDeleted(), ds.FieldByName("NAME").AsString(), ds.FieldByName("NOTE").AsString()});
  return rows;
}

// Moves to record RecNo (1-based, deleted ones counted).
void GoTo(TDbfDataSet& Ds, int RecNo) {
  Ds.First();
  for (int i = 1; i < RecNo; ++i) Ds.Next();
}

struct TWritePath {
  const char* Name;
  std::function<void(TDbfDataSet&)> Run;
  // The rows once the write went through.
  std::vector<TRow> After;
  // The path is two changes (a recall writes the record, the post after it writes it again): a
  // failure in the second leaves the first.
  bool TwoChanges = false;
};

std::vector<TRow> With(std::size_t Index, TRow Row) {
  std::vector<TRow> rows = kRows;
  if (Index < rows.size()) rows[Index] = std::move(Row);
  else rows.push_back(std::move(Row));
  return rows;
}

const std::vector<TWritePath> kWritePaths = {
    {"append", [](TDbfDataSet& Ds) { Ds.AppendRecord({"Dora", std::string(900, 'd')}); }, With(3, {false, "Dora", std::string(900, 'd')})},
    {"edit", [](TDbfDataSet& Ds) {
       GoTo(Ds, 2);
       Ds.Edit();
       Ds.FieldByName("NAME").SetAsString("Bernd");
       Ds.Post();
     }, With(1, {false, "Bernd", "short"})},
    {"memo write", [](TDbfDataSet& Ds) {
       GoTo(Ds, 2);
       Ds.Edit();
       Ds.FieldByName("NOTE").SetAsString(std::string(1300, 'b'));
       Ds.Post();
     }, With(1, {false, "Bert", std::string(1300, 'b')})},
    // A memo changed through a read-write stream: its 900 bytes fit into the two blocks the 600
    // held, so it could be written over the old memo in place.
    {"memo edit", [](TDbfDataSet& Ds) {
       GoTo(Ds, 1);
       Ds.Edit();
       {
         TBlobStreamPtr stream = Ds.CreateBlobStream(Ds.FieldByName("NOTE"), bmReadWrite);
         const std::string text(900, 'e');
         stream->Write(text.data(), static_cast<std::int64_t>(text.size()));
       }
       Ds.Post();
     }, With(0, {false, "Anna", std::string(900, 'e')})},
    {"delete", [](TDbfDataSet& Ds) {
       GoTo(Ds, 1);
       Ds.Delete();
     }, With(0, {true, "Anna", std::string(600, 'a')})},
    {"recall", [](TDbfDataSet& Ds) {
       GoTo(Ds, 3);
       Ds.Undelete();
       Ds.Post();
     }, With(2, {false, "Cora", std::string(1500, 'c')}), true},
};

}  // namespace

// Every write of every write path fails in turn (an I/O error, then a full disk): the error
// reaches the caller, no record that was there changes, the header counts the records in the
// file and the table opens again. Without a fault each path does what it should.
TEST(DataSetFailedWrites, EveryWritePathFailingAtEveryWrite) {
  ASSERT_TRUE(kLocaleSet);
  TFaultFileLayer layer;
  const os::TFileLayerScope scope(layer);
  for (const TWritePath& path : kWritePaths) {
    for (const auto fault : {TFaultFileLayer::wfFail, TFaultFileLayer::wfDiskFull}) {
      for (std::int64_t at = 1;; ++at) {
        const std::string context = std::string(path.Name) + (fault == TFaultFileLayer::wfFail ? " fail" : " disk full") +
                                    " at write " + std::to_string(at);
        TTempFolder folder;
        MakeTable(folder);
        bool raised = false;
        bool struck = false;
        {
          TDbfDataSet ds;
          PointAt(ds, folder, "t.dbf");
          ds.SetShowDeleted(true);
          ds.Open();
          layer.Reset();
          layer.WriteFault = fault;
          layer.FaultAt = at;
          try {
            path.Run(ds);
          } catch (const EDatabaseError&) {
            raised = true;
            if (ds.State() != dsBrowse) ds.Cancel();
          }
          struck = layer.Struck();
          layer.Reset();
        }
        EXPECT_EQ(raised, struck) << context;
        const std::string table = ReadFileBytes(folder.File("t.dbf"));
        ASSERT_GE(table.size(), 12u) << context;
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(table[i])); };
        const std::uint32_t headerSize = byte(8) | (byte(9) << 8);
        const std::uint32_t recordSize = byte(10) | (byte(11) << 8);
        EXPECT_EQ(byte(4) | (byte(5) << 8), (table.size() - headerSize) / recordSize) << context;
        const std::vector<TRow> rows = Rows(folder);
        if (raised && path.TwoChanges)
          EXPECT_TRUE(rows == kRows || rows == path.After) << context;
        else
          EXPECT_EQ(rows, raised ? kRows : path.After) << context;
        if (!struck) break;
      }
    }
  }
}

// Creating a table whose writes fail raises and leaves no table behind; a refused open of a
// table another program holds leaves that program's files alone.
TEST(DataSetFailedWrites, CreateRemovesOnlyWhatItMade) {
  ASSERT_TRUE(kLocaleSet);
  TFaultFileLayer layer;
  const os::TFileLayerScope scope(layer);
  for (std::int64_t at = 1;; ++at) {
    TTempFolder folder;
    TDbfDataSet ds;
    PointAt(ds, folder, "new.dbf");
    ds.FieldDefs().Add("NAME", ftString, 20);
    ds.FieldDefs().Add("NOTE", ftMemo);
    layer.Reset();
    layer.WriteFault = TFaultFileLayer::wfFail;
    layer.FaultAt = at;
    bool raised = false;
    try {
      ds.CreateTable();
    } catch (const EDatabaseError&) {
      raised = true;
    }
    const bool struck = layer.Struck();
    layer.Reset();
    EXPECT_EQ(raised, struck) << at;
    if (!raised) {
      ds.Open();
      EXPECT_EQ(ds.RecordCount(), 0);
      break;
    }
    EXPECT_FALSE(os::FileExists(folder.File("new.dbf"))) << at;
    EXPECT_FALSE(os::FileExists(folder.File("new.dbt"))) << at;
  }

  TTempFolder folder;
  MakeTable(folder);
  TDbfDataSet holder;
  PointAt(holder, folder, "t.dbf");
  holder.SetExclusive(true);
  holder.Open();
  const std::string before = ReadFileBytes(folder.File("t.dbf"));
  TDbfDataSet creator;
  PointAt(creator, folder, "t.dbf");
  creator.FieldDefs().Add("NAME", ftString, 20);
  EXPECT_THROW(creator.CreateTable(), std::exception);
  EXPECT_EQ(ReadFileBytes(folder.File("t.dbf")), before);
  EXPECT_TRUE(os::FileExists(folder.File("t.dbt")));
}
