#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_check.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

const bool kLocaleSet = (UseGermanLocale(), true);

// A level-4 table with a name, a number and a memo per record; every name in `deleted` is
// flagged deleted.
void MakeTable(const TTempFolder& folder, const std::vector<std::string>& names, const std::vector<std::string>& deleted) {
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.FieldDefs().Add("NAME", ftString, 20);
  ds.FieldDefs().Add("NUM", ftInteger);
  ds.FieldDefs().Add("NOTE", ftMemo);
  ds.CreateTable();
  ds.Open();
  for (const std::string& name : names) {
    ds.AppendRecord({name, std::to_string(name.size()), "memo of " + name});
    if (std::find(deleted.begin(), deleted.end(), name) != deleted.end()) ds.Delete();
  }
  ds.Close();
}

// NAME and NOTE of every record the dataset shows.
std::vector<std::string> Rows(TDbfDataSet& ds) {
  std::vector<std::string> rows;
  for (ds.First(); !ds.Eof(); ds.Next())
    rows.push_back(ds.FieldByName("NAME").AsString() + "|" + ds.FieldByName("NOTE").AsString());
  return rows;
}

// An empty table t.dbf with four tags in its production index, opened exclusively.
void OpenWithFourTags(TDbfDataSet& ds, const TTempFolder& folder) {
  MakeTable(folder, {}, {});
  PointAt(ds, folder, "t.dbf");
  ds.SetExclusive(true);
  ds.Open();
  ds.AddIndex("NAME", "NAME", {});
  ds.AddIndex("NUM", "NUM", {});
  ds.AddIndex("UPNAME", "UPPER(NAME)", {ixExpression, ixDescending});
  ds.AddIndex("NUMNAME", "STR(NUM,8)+NAME", {ixExpression});
}

// Names in no order, so that every append lands somewhere else in each tree.
void AppendCustomers(TDbfDataSet& ds, int From, int To) {
  for (int i = From; i < To; ++i) {
    const int scrambled = (i * 7919) % 10007;
    ds.AppendRecord({"Kunde " + std::to_string(scrambled), std::to_string(i % 97), ""});
  }
}

// Record and key of every entry of every tag, tag by tag, and every fault the walks met.
std::vector<std::string> TagEntries(TDbfDataSet& ds, std::vector<std::string>& Problems) {
  std::vector<std::string> lines;
  for (TIndexFile* file : OpenIndexFiles(*ds.DbfFile())) {
    for (std::int32_t tag = 0; tag < file->TagCount(); ++tag) {
      file->SelectTag(tag);
      std::vector<std::pair<std::int32_t, std::string>> entries;
      file->CheckTree(entries, Problems);
      for (const auto& [recNo, key] : entries) lines.push_back(file->TagName(tag) + ":" + std::to_string(recNo) + ":" + key);
    }
  }
  return lines;
}

// What dbftool check finds: damage of the table's own files, then faults of its indexes.
std::vector<std::string> CheckFindings(const TTempFolder& folder) {
  std::vector<std::string> findings;
  CheckTableFiles(folder.File("t.dbf"), findings);
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  for (TIndexFile* file : OpenIndexFiles(*ds.DbfFile())) {
    const std::vector<std::string> faults = CheckIndexFile(*ds.DbfFile(), *file);
    findings.insert(findings.end(), faults.begin(), faults.end());
  }
  return findings;
}

}  // namespace

// The index blocks wait in memory during a bulk append; what reaches the files must be what
// appending record by record writes. With a cache of a few blocks, held blocks (new ones past
// the file's end among them) go to the file out of order as they make room.
TEST(DbfDataSetMaintenance, ABulkAppendLeavesTheTagsAsAppendsOneByOneDo) {
  constexpr int kCount = 3000;
  TTempFolder oneByOne;
  std::vector<std::string> expected;
  {
    TDbfDataSet ds;
    OpenWithFourTags(ds, oneByOne);
    AppendCustomers(ds, 0, kCount);
    ds.Close();
    ds.Open();
    std::vector<std::string> problems;
    expected = TagEntries(ds, problems);
    EXPECT_EQ(problems, std::vector<std::string>());
  }
  ASSERT_EQ(expected.size(), 4u * kCount);

  for (const std::size_t cacheBlocks : {std::size_t{0}, std::size_t{6}}) {
    SCOPED_TRACE(cacheBlocks);
    TTempFolder bulkFolder;
    TDbfDataSet ds;
    OpenWithFourTags(ds, bulkFolder);
    {
      TDbfBulkAppend bulk(ds, baExclusiveOpenOnly);
      ASSERT_TRUE(bulk.Buffering());
      for (TIndexFile* file : OpenIndexFiles(*ds.DbfFile())) file->SetPageCacheBlocks(cacheBlocks);
      AppendCustomers(ds, 0, kCount / 2);
      // A flush in between writes what waits and the append goes on behind.
      for (TIndexFile* file : OpenIndexFiles(*ds.DbfFile())) file->Flush();
      AppendCustomers(ds, kCount / 2, kCount);
      bulk.Finish();
    }
    ds.Close();
    EXPECT_EQ(CheckFindings(bulkFolder), std::vector<std::string>());
    ds.Open();
    std::vector<std::string> problems;
    EXPECT_EQ(TagEntries(ds, problems), expected);
    EXPECT_EQ(problems, std::vector<std::string>());
  }
}

// A write that fails while a bulk append's held-back records and index blocks go out reaches the
// caller of Finish, and the whole append is undone: the table and its four tags are as before it.
TEST(DbfDataSetMaintenance, AFailedWriteOfHeldBackIndexBlocksReachesTheCaller) {
  // The first write at the end is the journal's, the ones after it the records' and index blocks.
  for (const std::int64_t failing : {1, 2, 3}) {
    SCOPED_TRACE(failing);
    TTempFolder folder;
    {
      TFaultFileLayer layer;
      os::TFileLayerScope scope(layer);
      TDbfDataSet ds;
      OpenWithFourTags(ds, folder);
      AppendCustomers(ds, 0, 20);
      TDbfBulkAppend bulk(ds, baExclusiveOpenOnly);
      ASSERT_TRUE(bulk.Buffering());
      AppendCustomers(ds, 20, 500);
      layer.WriteFault = TFaultFileLayer::wfFail;
      layer.FaultAt = layer.Writes() + failing;
      try {
        bulk.Finish();
        ADD_FAILURE() << "no error";
      } catch (const EDbfWriteError& error) {
        EXPECT_EQ(std::string(error.what()), kMsgWriteError);
      }
      EXPECT_TRUE(layer.Struck());
      ds.Close();
    }
    EXPECT_EQ(CheckFindings(folder), std::vector<std::string>());
    TDbfDataSet ds;
    PointAt(ds, folder, "t.dbf");
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 20);
    std::vector<std::string> problems;
    const std::vector<std::string> entries = TagEntries(ds, problems);
    EXPECT_EQ(problems, std::vector<std::string>());
    EXPECT_EQ(entries.size(), 4u * 20u);
    for (const std::string& entry : entries) {
      const std::size_t at = entry.find(':') + 1;
      EXPECT_LE(std::stoi(entry.substr(at, entry.find(':', at) - at)), 20) << entry;
    }
  }
}

TEST(DbfDataSetMaintenance, PackTableRemovesTheDeletedRecordsOfTheOpenTable) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b", "c", "d", "e"}, {"b", "d"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.SetShowDeleted(true);
  ds.Open();
  // Shared: other programs could be reading.
  EXPECT_EQ(ErrorOf([&] { ds.PackTable(); }), "Exclusive access is required for this operation.");
  ds.Close();
  ds.SetExclusive(true);
  ds.Open();
  ds.AddIndex("BYNAME", "NAME", TIndexOptions({ixDescending}));
  ds.SetIndexName("BYNAME");
  ds.PackTable();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.IndexName(), "BYNAME");
  EXPECT_EQ(Rows(ds), (std::vector<std::string>{"e|memo of e", "c|memo of c", "a|memo of a"}));
  EXPECT_EQ(ds.PhysicalRecordCount(), 3);
}

TEST(DbfDataSetMaintenance, RestructureTableNeedsAClosedDatasetAndKeepsTheValues) {
  TTempFolder folder;
  MakeTable(folder, {"anna", "bert"}, {"bert"});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  TDbfFieldDefs defs;
  EXPECT_EQ(ErrorOf([&] { ds.RestructureTable(&defs, false); }), "Cannot perform this operation on an open dataset");
  ds.Close();
  defs.SetDbfVersion(xBaseIV);
  TDbfFieldDef* note = defs.AddFieldDef();
  note->SetFieldName("NOTE");
  note->SetFieldType(ftMemo);
  note->SetCopyFrom(2);
  TDbfFieldDef* name = defs.AddFieldDef();
  name->SetFieldName("NAME");
  name->SetFieldType(ftString);
  name->SetSize(2);
  name->SetCopyFrom(0);
  ds.RestructureTable(&defs, true);
  ds.Open();
  EXPECT_EQ(ds.FieldCount(), 2);
  EXPECT_EQ(Rows(ds), (std::vector<std::string>{"an|memo of anna"}));
}

TEST(DbfDataSetMaintenance, EmptyTableNeedsTheTableOpenAndToItself) {
  TTempFolder folder;
  MakeTable(folder, {"a", "b"}, {});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  EXPECT_EQ(ErrorOf([&] { ds.EmptyTable(); }), "Cannot perform this operation on a closed dataset");
  ds.Open();
  EXPECT_EQ(ErrorOf([&] { ds.Zap(); }), "Exclusive access is required for this operation.");
  EXPECT_EQ(Rows(ds).size(), 2u);
  ds.Close();
  ds.SetExclusive(true);
  ds.Open();
  ds.Zap();
  EXPECT_TRUE(ds.IsEmpty());
  ds.Close();
  ds.Open();
  EXPECT_EQ(ds.PhysicalRecordCount(), 0);
}

TEST(DbfDataSetMaintenance, CopyFromMakesATableAtTheLevelAskedWithDateTimesAsText) {
  TTempFolder folder;
  TDbfDataSet source;
  PointAt(source, folder, "src.dbf");
  source.SetTableLevel(7);
  source.FieldDefs().Add("NAME", ftString, 8);
  source.FieldDefs().Add("SEEN", ftDateTime);
  source.FieldDefs().Add("COUNT", ftLargeint);
  source.FieldDefs().Add("NOTE", ftMemo);
  source.CreateTable();
  source.Open();
  source.Append();
  source.FieldByName("NAME").SetAsString("Anna");
  source.FieldByName("SEEN").SetAsDateTime(*TryEncodeDate(2024, 2, 29) + 0.5);
  source.FieldByName("COUNT").SetAsLargeInt(5000000000LL);
  source.FieldByName("NOTE").SetAsString("hallo");
  source.Post();
  source.AppendRecord({"Bert"});
  source.AddIndex("BYNAME", "NAME", TIndexOptions({ixDescending}));

  for (const bool asText : {false, true}) {
    TDbfDataSet copy;
    std::vector<std::string> seen;
    copy.OnCopyDateTimeAsString = [&seen](TDbfDataSet&, TField& Dst, TField& Src) {
      seen.push_back(Src.AsString());
      Dst.SetAsString(Src.AsString().substr(0, 10));
    };
    const std::string name = asText ? "text.dbf" : "plain.dbf";
    copy.CopyFrom(source, folder.File(name), asText, asText ? 4 : 7);
    EXPECT_FALSE(copy.Active());
    copy.Open();
    EXPECT_EQ(copy.TableLevel(), asText ? 4 : 7);
    EXPECT_EQ(copy.FieldByName("SEEN").DataType(), asText ? ftString : ftDateTime);
    std::vector<std::string> orders;
    copy.GetIndexNames(orders);
    EXPECT_EQ(orders, std::vector<std::string>{"BYNAME"});
    copy.First();
    EXPECT_EQ(copy.FieldByName("NAME").AsString(), "Anna");
    EXPECT_EQ(copy.FieldByName("NOTE").AsString(), "hallo");
    EXPECT_EQ(copy.FieldByName("COUNT").AsString(), "5000000000");
    source.First();
    if (asText) {
      EXPECT_EQ(seen, std::vector<std::string>{source.FieldByName("SEEN").AsString()});
      EXPECT_EQ(copy.FieldByName("SEEN").AsString(), "2024-02-29");
      // The record without a date-time raised none.
    } else {
      EXPECT_DOUBLE_EQ(copy.FieldByName("SEEN").AsDateTime(), source.FieldByName("SEEN").AsDateTime());
      EXPECT_TRUE(seen.empty());
    }
    copy.Next();
    EXPECT_EQ(copy.FieldByName("NAME").AsString(), "Bert");
    EXPECT_TRUE(copy.FieldByName("SEEN").IsNull());
  }
}

TEST(DbfDataSetMaintenance, BulkAppendsAreGatheredOnlyWhileTheTableIsOurs) {
  TTempFolder folder;
  MakeTable(folder, {}, {});
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.Open();
  {
    TDbfDataSet other;
    PointAt(other, folder, "t.dbf");
    other.Open();
    TDbfBulkAppend bulk(ds, baTakeExclusiveWhenFree);
    EXPECT_FALSE(bulk.Buffering());
  }
  // Free, but the caller keeps the table open to others.
  EXPECT_FALSE(TDbfBulkAppend(ds, baExclusiveOpenOnly).Buffering());
  std::vector<std::string> expected;
  {
    TDbfBulkAppend bulk(ds, baTakeExclusiveWhenFree);
    EXPECT_TRUE(bulk.Buffering());
    for (int i = 0; i < 300; ++i) {
      const std::string name = "n" + std::to_string(i);
      ds.AppendRecord({name, std::to_string(i), "memo of " + name});
      expected.push_back(name + "|memo of " + name);
    }
    bulk.Finish();
  }
  // Shared again: another program may open the table.
  TDbfDataSet other;
  PointAt(other, folder, "t.dbf");
  other.Open();
  EXPECT_EQ(Rows(other), expected);
}

TEST(DbfDataSetMaintenance, AFailedWriteOfGatheredRecordsReachesTheCaller) {
  TTempFolder folder;
  MakeTable(folder, {"a"}, {});
  TFaultFileLayer layer;
  os::TFileLayerScope scope(layer);
  TDbfDataSet ds;
  PointAt(ds, folder, "t.dbf");
  ds.SetExclusive(true);
  ds.Open();
  TDbfBulkAppend bulk(ds, baExclusiveOpenOnly);
  ASSERT_TRUE(bulk.Buffering());
  for (int i = 0; i < 300; ++i) ds.AppendRecord({"b" + std::to_string(i)});
  // Everything from here on finds the disk full.
  layer.WriteFault = TFaultFileLayer::wfDiskFull;
  layer.FaultAt = layer.Writes() + 1;
  EXPECT_THROW(bulk.Finish(), EDbfWriteError);
  ds.Close();
  layer.Reset();
  ds.Open();
  // The first record is whole, and so is every record that is counted.
  ds.First();
  EXPECT_EQ(ds.FieldByName("NAME").AsString(), "a");
  std::int32_t counted = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) ++counted;
  EXPECT_EQ(counted, ds.PhysicalRecordCount());
  EXPECT_LT(counted, 301);
}
