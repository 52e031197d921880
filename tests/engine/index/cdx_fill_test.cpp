// CDX tags made over a filled table: laid out at once from the sorted keys, they must hold what
// inserting every record gives, in full leaves linked on every level, take later changes like
// any tree, and leave the table's files as they were when the making fails or stops midway.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "platform/os/file_layer.h"
#include "tests/engine/index/cdx_test_support.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

using namespace cdx_test;

// NAME C24 at 1, KIND C8 at 25 (the same for every record), AMOUNT N10 at 33.
struct TFoxTable {
  TTempFolder Folder;
  std::string Name = Folder.File("F.DBF");
  TDbfFile Table;
  std::mt19937 Random{7};
  TFoxTable() {
    CreateTable(Name, xFoxPro, {{"NAME", {ftString, 24}}, {"KIND", {ftString, 8}}, {"AMOUNT", {ftFloat, 10}}}, 3);
    Open();
  }
  void Open() {
    Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Table, Name, pfExclusiveOpen);
  }
  std::vector<std::uint8_t> Record() {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
    // Few names, so that many keys repeat; some end in a blank-free tail.
    SetText(record, 1, 24, "Customer " + std::to_string(Random() % 97) + (Random() % 5 == 0 ? " of the long name" : ""));
    SetText(record, 25, 8, "same");
    char amount[16];
    std::snprintf(amount, sizeof amount, "%10d", static_cast<int>(Random() % 20000) - 10000);
    std::memcpy(record.data() + 33, amount, 10);
    return record;
  }
  void Append(int Count) {
    for (int i = 0; i < Count; ++i) Table.Insert(Record().data());
  }
};

void MakeTags(TDbfFile& Table) {
  ASSERT_NE(OpenIndex(Table, "NAME", "UPPER(NAME)", {}, true), nullptr);
  ASSERT_NE(OpenIndex(Table, "SAME", "KIND", {}, true), nullptr);
  ASSERT_NE(OpenIndex(Table, "AMOUNTD", "AMOUNT", TIndexOptions{ixDescending}, true), nullptr);
  ASSERT_NE(OpenIndex(Table, "FIRSTS", "NAME", TIndexOptions{ixUnique}, true), nullptr);
  ASSERT_NE(OpenIndex(Table, "NAMEDESC", "NAME+STR(AMOUNT,10)", TIndexOptions{ixDescending}, true), nullptr);
  ASSERT_NE(OpenIndex(Table, "POSITIVE", "NAME", {}, true, "AMOUNT > 0"), nullptr);
}

// Sizes around the leaf that the SAME tag fills (161 entries of one key, 488 bytes), and one
// that takes every tag to three levels or more.
TEST(CdxFill, ATagMadeOverAFilledTableHoldsEveryKeyInFullLinkedLeaves) {
  for (const int records : {0, 1, 161, 162, 163, 12000}) {
    SCOPED_TRACE(records);
    TFoxTable t;
    t.Append(records);
    MakeTags(t.Table);
    ExpectEveryTagCurrent(t.Table, "made", true);
    TIndexFile& cdx = *t.Table.MdxFile()->AsIndexFile();
    cdx.Flush();
    for (std::int32_t slot = 0; slot < cdx.TagCount(); ++slot) {
      cdx.SelectTag(slot);
      SCOPED_TRACE(cdx.TagName(slot));
      std::vector<TStoredLeaf> leaves;
      LeavesAlongTheirLinks(cdx.FileName(), cdx.TagName(slot), &leaves);
      ASSERT_FALSE(leaves.empty());
      // Every leaf but the last had no room for the entry that went on to the next one.
      for (std::size_t i = 0; i + 1 < leaves.size(); ++i)
        EXPECT_LT(leaves[i].FreeBytes, leaves[i].EntryWidth + cdx.KeyLen()) << "leaf " << i << " of " << leaves.size();
    }
    // The full nodes split as any others under appends and edits.
    t.Append(300);
    for (int i = 0; i < 60 && t.Table.RecordCount() > 0; ++i)
      EditRecord(t.Table, 1 + static_cast<std::int32_t>(t.Random() % static_cast<unsigned>(t.Table.RecordCount())), t.Record());
    ExpectEveryTagCurrent(t.Table, "changed after");
  }
}

// The table's records, then every tag's name and walk.
std::vector<std::string> Content(TDbfFile& Table) {
  std::vector<std::string> rows;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  for (std::int32_t recNo = 1; recNo <= Table.RecordCount(); ++recNo) {
    Table.ReadRecord(recNo, record.data());
    rows.emplace_back(record.begin(), record.end());
  }
  if (Table.MdxFile() == nullptr) return rows;
  TIndexFile& cdx = *Table.MdxFile()->AsIndexFile();
  for (std::int32_t slot = 0; slot < cdx.TagCount(); ++slot) {
    cdx.SelectTag(slot);
    std::string walk = cdx.TagName(slot) + ":";
    for (const std::int32_t recNo : WalkTag(cdx)) walk += " " + std::to_string(recNo);
    rows.push_back(walk);
  }
  return rows;
}

// Making a tag that fails at any of its writes, or whose program stops there (its last write
// landing half or not at all), leaves the table, its other tag and its CDX as they were, or the
// new tag whole; the check finds nothing either way.
TEST(CdxFill, MakingATagFailedOrStoppedAtAnyWriteLeavesTheFilesWholeOrAsTheyWere) {
  TFaultFileLayer layer;  // outlives the table's streams
  const os::TFileLayerScope scope(layer);
  // Opened again, so that nothing of it waits for the closing.
  const auto prepare = [](TFoxTable& t) {
    t.Append(900);
    ASSERT_NE(OpenIndex(t.Table, "NAME", "UPPER(NAME)", {}, true), nullptr);
    t.Table.Close();
    t.Open();
  };
  std::vector<std::string> before;
  std::vector<std::string> after;
  std::int64_t writes = 0;
  {
    TFoxTable t;
    prepare(t);
    before = Content(t.Table);
    layer.Reset();
    ASSERT_NE(OpenIndex(t.Table, "AMOUNT", "AMOUNT", {}, true), nullptr);
    t.Table.Close();
    writes = layer.Writes();
    t.Open();
    after = Content(t.Table);
  }
  ASSERT_NE(before, after);
  ASSERT_GT(writes, 2);
  for (const auto fault : {TFaultFileLayer::wfFail, TFaultFileLayer::wfStop, TFaultFileLayer::wfTear}) {
    for (std::int64_t at = 1; at <= writes; ++at) {
      const std::string context = "fault " + std::to_string(fault) + " at write " + std::to_string(at) + " of " +
                                  std::to_string(writes);
      TFoxTable t;
      prepare(t);
      layer.Reset();
      layer.WriteFault = fault;
      layer.FaultAt = at;
      bool raised = false;
      try {
        OpenIndex(t.Table, "AMOUNT", "AMOUNT", {}, true);
      } catch (const EDbfError&) {
        raised = true;
      }
      // A stopped program closes nothing: what the table writes from here goes nowhere.
      try {
        t.Table.Close();
      } catch (const EDbfError&) {
        raised = true;
      }
      ASSERT_TRUE(layer.Struck()) << context;
      layer.Reset();
      try {
        t.Open();
      } catch (const std::exception& error) {
        ADD_FAILURE() << context << ": the next opening raised " << error.what();
        continue;
      }
      const std::vector<std::string> content = Content(t.Table);
      // A failed write is the making's error, and nothing of it stays; a making that raised
      // nothing is whole.
      if (fault == TFaultFileLayer::wfFail)
        EXPECT_TRUE(raised ? content == before : content == after) << context;
      else
        EXPECT_TRUE(content == before || content == after) << context;
      EXPECT_EQ(CheckIndexes(t.Table), std::vector<std::string>()) << context;
    }
  }
}

}  // namespace
