#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numeric>
#include <fstream>
#include <functional>
#include <limits>
#include <random>

#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/child_process.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

// The record image NAME = Text, NUM = Number of the table below.
std::vector<std::uint8_t> KeyedRecord(const TDbfFile& Table, const std::string& Text, int Number) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
  std::memcpy(record.data() + 1, Text.data(), std::min<std::size_t>(Text.size(), 12));
  char digits[16];
  std::snprintf(digits, sizeof digits, "%8d", Number);
  std::memcpy(record.data() + 13, digits, 8);
  return record;
}

// A dBase IV table NAME C12, NUM N8 (binary collation) with its production index opener.
struct TKeyedTable {
  TTempFolder Folder;
  TDbfFile Table;
  std::string Name;
  TPagedFileMode Mode;
  explicit TKeyedTable(std::uint8_t Language = 0x57, TPagedFileMode AMode = pfExclusiveOpen)
      : Name(Folder.File("keys.dbf")), Mode(AMode) {
    WriteFileBytes(Name, TableBytes(0x03, Language, {{"NAME", 'C', 12}, {"NUM", 'N', 8}}, {}));
    Reopen();
  }
  void Reopen() {
    Table.Close();
    Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Table, Name, Mode);
  }
  std::vector<std::uint8_t> Record(const std::string& Text, int Number) { return KeyedRecord(Table, Text, Number); }
  std::int32_t Append(const std::string& Text, int Number) {
    std::vector<std::uint8_t> record = Record(Text, Number);
    return Table.Insert(record.data());
  }
  void Edit(std::int32_t RecNo, const std::string& Text, int Number) { EditRecord(Table, RecNo, Record(Text, Number)); }
  void SetDeleted(std::int32_t RecNo, bool Deleted) { SetRecordDeleted(Table, RecNo, Deleted); }
  std::vector<std::string> Check() { return CheckIndexes(Table); }
};

}  // namespace

TEST(IndexTree, NewMdxHasTheDocumentedLayout) {
  TKeyedTable t;
  TIndexFile* mdx = OpenIndex(t.Table, "byname", "NAME", {}, true);
  ASSERT_NE(mdx, nullptr);
  mdx->Flush();
  const std::vector<std::uint8_t> bytes = ReadFileBytes(t.Folder.File("keys.mdx"));
  ASSERT_GE(bytes.size(), 4096u);
  EXPECT_EQ(bytes[0], 2);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 20, bytes.begin() + 28),
            (std::vector<std::uint8_t>{2, 0, 0, 4, 1, 0x30, 0x20, 0}));
  EXPECT_EQ(ReadLE32(bytes.data() + 544), 4u);  // header block of the first tag
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data() + 548)), "BYNAME");
  EXPECT_EQ(ReadLE32(bytes.data() + 32), 8u);   // next free page
  EXPECT_EQ(ReadLE32(bytes.data() + 4 * 512), 6u);  // root page
  EXPECT_EQ(ReadLE16(bytes.data() + 4 * 512 + 12), 12);  // key length
  EXPECT_EQ(GetIndexFile(t.Table, "BYNAME"), mdx);
  t.Table.Close();
  EXPECT_EQ(ReadFileBytes(t.Name)[28], 1);
}

TEST(IndexTree, RandomChangesKeepEveryTagSoundAndOrdered) {
  TKeyedTable t;
  OpenIndex(t.Table, "NAME", "NAME", {}, true);
  OpenIndex(t.Table, "NUM", "NUM", {}, true);
  OpenIndex(t.Table, "NUMDESC", "NUM", {ixDescending}, true);
  OpenIndex(t.Table, "FIRST", "NAME", {ixUnique}, true);
  OpenIndex(t.Table, "NAMENUM", "NAME+STR(NUM,8)", {ixPrimary}, true);
  OpenIndex(t.Table, "keys.ndx", "NUM", {}, true);
  std::mt19937 random(7);
  std::map<std::int32_t, std::pair<std::string, int>> model;
  std::int32_t serial = 0;
  for (int step = 0; step < 3000; ++step) {
    const int action = static_cast<int>(random() % 10);
    if (action < 6 || model.empty()) {
      const int n = static_cast<int>(random() % 500);
      try {
        model[t.Append(Key(n), n * 7 - 1000)] = {Key(n), n * 7 - 1000};
      } catch (const EDbfError&) {
        // The distinct tag refused the name and number.
      }
      ++serial;
    } else {
      const std::int32_t recNo = static_cast<std::int32_t>(1 + random() % model.size());
      if (action < 8) {
        const int n = static_cast<int>(random() % 500);
        try {
          t.Edit(recNo, Key(n), n * 7 - 1000 + serial);
          model[recNo] = {Key(n), n * 7 - 1000 + serial};
        } catch (const EDbfError&) {
          std::vector<std::uint8_t> record(static_cast<std::size_t>(t.Table.RecordSize()));
          t.Table.ReadRecord(recNo, record.data());
          t.Table.UnlockRecord(recNo, record.data());
        }
      } else {
        try {
          t.SetDeleted(recNo, action == 8);
        } catch (const EDbfError&) {
        }
      }
    }
  }
  EXPECT_EQ(t.Check(), std::vector<std::string>{});
  // The tree grew several levels and the walks follow the records' values.
  TIndexFile* mdx = GetIndexFile(t.Table, "NUM");
  mdx->SetIndexName("NUM");
  std::vector<std::int32_t> byNumber = WalkTag(*mdx);
  ASSERT_EQ(byNumber.size(), model.size());
  std::vector<std::int32_t> expected;
  for (const auto& entry : model) expected.push_back(entry.first);
  std::stable_sort(expected.begin(), expected.end(),
                   [&](std::int32_t a, std::int32_t b) { return model[a].second < model[b].second; });
  std::vector<int> ours;
  std::vector<int> theirs;
  for (std::int32_t r : byNumber) ours.push_back(model[r].second);
  for (std::int32_t r : expected) theirs.push_back(model[r].second);
  EXPECT_EQ(ours, theirs);
  mdx->SetIndexName("NUMDESC");
  std::vector<std::int32_t> descending = WalkTag(*mdx);
  ASSERT_EQ(descending.size(), model.size());
  EXPECT_GE(model[descending.front()].second, model[descending.back()].second);
  // Perl walks our files in our order.
  t.Table.Close();
  t.Reopen();
  mdx = GetIndexFile(t.Table, "NAME");
  for (const std::string tag : {"NAME", "NUM", "NUMDESC", "FIRST", "NAMENUM"}) {
    mdx->SetIndexName(tag);
    if (tag == "NUMDESC") continue;  // Perl's reader has no descending order
    EXPECT_EQ(PerlWalk(t.Folder.File("keys.mdx"), tag), WalkTag(*mdx)) << tag;
  }
  TIndexFile* ndx = OpenIndex(t.Table, "keys.ndx", "", {}, false);
  ASSERT_NE(ndx, nullptr);
  EXPECT_EQ(PerlWalk(t.Folder.File("keys.ndx"), ""), WalkTag(*ndx));
}

TEST(IndexTree, DistinctTagRefusesAPresentKeyEverywhere) {
  TKeyedTable t;
  OpenIndex(t.Table, "NAME", "NAME", {}, true);
  OpenIndex(t.Table, "PRIMARY", "NAME", {ixPrimary}, true);
  t.Append("ALPHA", 1);
  t.Append("BETA", 2);
  try {
    t.Append("ALPHA", 3);
    FAIL() << "no key violation";
  } catch (const EDbfError& error) {
    EXPECT_EQ(std::string(error.what()),
              "Key violation. (Key already present in file).\r\nIndex: PRIMARY\r\nRecord=1 Key='ALPHA'.");
  }
  TIndexFile* mdx = GetIndexFile(t.Table, "NAME");
  mdx->SetIndexName("NAME");
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{1, 2}));
  // Deleting drops the key from the distinct tag only; a recall takes it back.
  t.SetDeleted(1, true);
  mdx->SetIndexName("PRIMARY");
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{2}));
  mdx->SetIndexName("NAME");
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{1, 2}));
  t.SetDeleted(1, false);
  mdx->SetIndexName("PRIMARY");
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{1, 2}));
  // An edit onto a present key is refused and leaves every tag as it was.
  EXPECT_THROW(t.Edit(2, "ALPHA", 9), EDbfError);
  EXPECT_EQ(t.Check(), std::vector<std::string>{});
}

TEST(IndexTree, SearchAndRangesFollowTheKeys) {
  TKeyedTable t;
  for (const char* name : {"D", "B", "A", "C", "B", "E"}) t.Append(name, 0);
  TIndexFile* mdx = OpenIndex(t.Table, "NAME", "NAME", {}, true);
  mdx->SetIndexName("NAME");
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{3, 2, 5, 4, 1, 6}));
  std::uint8_t key[13];
  std::memset(key, ' ', 12);
  key[0] = 'B';
  ASSERT_TRUE(mdx->SearchKey(key, stEqual));
  EXPECT_EQ(mdx->PhysicalRecNo(), 2);
  ASSERT_TRUE(mdx->SearchKey(key, stGreater));
  EXPECT_EQ(mdx->PhysicalRecNo(), 4);
  // A search that finds nothing leaves the walk where it stood.
  key[0] = 'E';
  EXPECT_FALSE(mdx->SearchKey(key, stGreater));
  EXPECT_EQ(mdx->PhysicalRecNo(), 4);
  key[0] = 'F';
  EXPECT_FALSE(mdx->SearchKey(key, stGreaterEqual));
  key[0] = 'B';
  key[1] = 'B';
  EXPECT_FALSE(mdx->SearchKey(key, stEqual));
  ASSERT_EQ(mdx->PhysicalRecNo(), 4);
  ASSERT_TRUE(mdx->Next());
  EXPECT_EQ(mdx->PhysicalRecNo(), 1);
  mdx->Last();
  EXPECT_FALSE(mdx->SearchKey(key, stEqual));
  EXPECT_FALSE(mdx->Next());
  ASSERT_TRUE(mdx->Prev());
  EXPECT_EQ(mdx->PhysicalRecNo(), 6);
  key[1] = ' ';
  std::uint8_t high[13];
  std::memset(high, ' ', 12);
  key[0] = 'B';
  high[0] = 'D';
  mdx->SetRange(key, high);
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{2, 5, 4, 1}));
  EXPECT_EQ(WalkTagBackwards(*mdx), (std::vector<std::int32_t>{1, 4, 5, 2}));
  key[0] = 'X';
  high[0] = 'Z';
  mdx->SetRange(key, high);
  EXPECT_EQ(WalkTag(*mdx), std::vector<std::int32_t>{});
  mdx->CancelRange();
  EXPECT_EQ(WalkTag(*mdx).size(), 6u);
}

TEST(IndexTree, RepageAndCompactKeepTheOrderAndDropDeadPages) {
  TKeyedTable t;
  // Tags filled by inserting: their nodes split and stay half full.
  TIndexFile* mdx = OpenIndex(t.Table, "NAME", "NAME", {}, true);
  OpenIndex(t.Table, "NUM", "NUM", {ixDescending}, true);
  OpenIndex(t.Table, "GONE", "NAME", {}, true);
  for (int i = 0; i < 1500; ++i) t.Append(Key((i * 7919) % 1500), i);
  DeleteIndex(t.Table, "GONE");
  mdx->SetIndexName("NAME");
  const std::vector<std::int32_t> byName = WalkTag(*mdx);
  mdx->SetIndexName("NUM");
  const std::vector<std::int32_t> byNum = WalkTag(*mdx);
  const auto sizeBefore = ReadFileBytes(t.Folder.File("keys.mdx")).size();
  RepageIndex(t.Table, "");
  const auto sizeRepaged = ReadFileBytes(t.Folder.File("keys.mdx")).size();
  EXPECT_LT(sizeRepaged, sizeBefore);
  CompactIndex(t.Table, "");
  EXPECT_LT(ReadFileBytes(t.Folder.File("keys.mdx")).size(), sizeRepaged);
  mdx = GetIndexFile(t.Table, "NAME");
  mdx->SetIndexName("NAME");
  EXPECT_EQ(WalkTag(*mdx), byName);
  mdx->SetIndexName("NUM");
  EXPECT_EQ(WalkTag(*mdx), byNum);
  EXPECT_EQ(t.Check(), std::vector<std::string>{});
  EXPECT_EQ(PerlWalk(t.Folder.File("keys.mdx"), "NAME"), byName);
  // Inserting into the compacted (full) nodes splits them soundly.
  for (int i = 0; i < 300; ++i) t.Append(Key(i), -i);
  const std::vector<std::string> problems = t.Check();
  EXPECT_EQ(problems.size(), 0u);
  for (std::size_t i = 0; i < problems.size() && i < 5; ++i) ADD_FAILURE() << problems[i];
}

TEST(IndexTree, DeletingTheLastTagRemovesTheMdxAndTheFlag) {
  TKeyedTable t;
  t.Append("A", 1);
  OpenIndex(t.Table, "ONLY", "NAME", {}, true);
  EXPECT_TRUE(DeleteIndex(t.Table, "only"));
  EXPECT_FALSE(std::ifstream(t.Folder.File("keys.mdx")).good());
  EXPECT_EQ(ReadFileBytes(t.Name)[28], 0);
  EXPECT_FALSE(DeleteIndex(t.Table, "only"));
}

TEST(IndexTree, KeyExpressionsAreCheckedWhenATagIsCreated) {
  TKeyedTable t;
  EXPECT_THROW(OpenIndex(t.Table, "BAD", "NUM > 3", {}, true), EDbfError);
  EXPECT_THROW(OpenIndex(t.Table, "LONG", "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME", {}, true), EDbfError);
  EXPECT_NE(OpenIndex(t.Table, "FIT", "NAME+NAME+NAME+NAME+NAME+NAME+NAME+NAME", {}, true), nullptr);
  TIndexFile* mdx = GetIndexFile(t.Table, "FIT");
  mdx->SetIndexName("FIT");
  EXPECT_EQ(mdx->KeyLen(), 96);
  EXPECT_EQ(GetIndexFile(t.Table, "BAD"), nullptr);
  for (int i = 2; i <= 47; ++i) OpenIndex(t.Table, "T" + std::to_string(i), "NAME", {}, true);
  try {
    OpenIndex(t.Table, "T48", "NAME", {}, true);
    FAIL() << "48th tag created";
  } catch (const EDbfError& error) {
    EXPECT_EQ(std::string(error.what()), "Can not create index: too many indexes in file.");
  }
}

TEST(IndexTree, SharedWalkGoesOnWhereItStoodAfterAnotherProgramChangedTheTree) {
  TKeyedTable t;
  for (int i = 0; i < 400; ++i) t.Append(Key(2 * i), i);
  OpenIndex(t.Table, "NAME", "NAME", {}, true);
  t.Table.Close();
  TDbfFile writer;
  TDbfFile reader;
  for (TDbfFile* table : {&writer, &reader}) {
    table->SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(*table, t.Name, pfReadWriteOpen);
  }
  TIndexFile* walk = GetIndexFile(reader, "NAME");
  TIndexFile* other = GetIndexFile(writer, "NAME");
  walk->SetIndexName("NAME");
  other->SetIndexName("NAME");
  walk->First();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(walk->Next());
  ASSERT_EQ(walk->PhysicalRecNo(), 20);
  // Keys right after the reader's entry split its leaf several times.
  for (int i = 0; i < 300; ++i) {
    std::vector<std::uint8_t> record = KeyedRecord(writer, Key(38) + "x" + std::to_string(1000 + i), i);
    writer.Insert(record.data());
  }
  // Another program's change is seen once the blocks the reader holds are no longer fresh.
  AfterTheFreshnessLife();
  std::vector<std::int32_t> order = WalkTag(*other);
  std::vector<std::int32_t> rest(std::find(order.begin(), order.end(), 20) + 1, order.begin() + 330);
  std::vector<std::int32_t> walked;
  for (std::size_t i = 0; i < rest.size() && walk->Next(); ++i) walked.push_back(walk->PhysicalRecNo());
  EXPECT_EQ(walked, rest);
  // The entry the reader stands on moves away: Next goes on with the one after where it stood,
  // Prev with the one before.
  const auto at = std::find(order.begin(), order.end(), walk->PhysicalRecNo());
  ASSERT_TRUE(at > order.begin() + 1 && at + 1 < order.end());
  const std::int32_t standing = *at;
  const std::int32_t after = *(at + 1);
  EditRecord(writer, standing, KeyedRecord(writer, "ZZZ", 0));
  AfterTheFreshnessLife();
  ASSERT_TRUE(walk->Next());
  EXPECT_EQ(walk->PhysicalRecNo(), after);
  const std::int32_t before = *(at - 1);
  EditRecord(writer, after, KeyedRecord(writer, "ZZZ", 1));
  AfterTheFreshnessLife();
  ASSERT_TRUE(walk->Prev());
  EXPECT_EQ(walk->PhysicalRecNo(), before);
  EXPECT_EQ(CheckIndexes(writer), std::vector<std::string>{});
}

TEST(IndexTree, RegeneratingReadsTheTableOneRecordAtATime) {
  TFaultFileLayer layer;  // outlives the table's streams
  TKeyedTable t;
  for (int i = 0; i < 3000; ++i) t.Append(Key((i * 7919) % 3000), i);
  OpenIndex(t.Table, "NAME", "NAME", {}, true);
  OpenIndex(t.Table, "keys.ndx", "NUM", {ixDescending}, true);
  t.Table.Close();
  os::TFileLayerScope scope(layer);
  t.Reopen();
  OpenIndex(t.Table, "keys.ndx", "", {}, false);
  layer.Reset();
  t.Table.RegenerateIndexes();
  // Record by record; the file is read in the table's held blocks (32 KiB), never whole.
  EXPECT_LE(layer.LargestRead(), 32768u);
  EXPECT_EQ(t.Check(), std::vector<std::string>{});
  TIndexFile* mdx = GetIndexFile(t.Table, "NAME");
  mdx->SetIndexName("NAME");
  const std::vector<std::int32_t> byName = WalkTag(*mdx);
  ASSERT_EQ(byName.size(), 3000u);
  EXPECT_EQ(byName.front(), 1);
  EXPECT_EQ(byName[1], 1 + 1679);  // 1679 * 7919 = 1 (mod 3000)
}

// Appends in rising order split so that the new key goes to the new node; in falling order it
// stays in the shortened one.
std::string RisingKey(int I) { return Key(I); }
std::string FallingKey(int I) { return Key(99999 - I); }

// The order the split tests use: the production MDX's tag NAME or an NDX file on NAME.
struct TNameOrder {
  bool Ndx;
  void Create(TKeyedTable& T) const { OpenIndex(T.Table, Ndx ? "keys.ndx" : "NAME", "NAME", {}, true); }
  // Opens the table again with the order.
  TIndexFile* Reopen(TKeyedTable& T) const {
    T.Reopen();
    TIndexFile* index = Ndx ? OpenIndex(T.Table, "keys.ndx", "", {}, false) : GetIndexFile(T.Table, "NAME");
    if (index != nullptr && !Ndx) index->SetIndexName("NAME");
    return index;
  }
};
constexpr TNameOrder kBothOrders[] = {{false}, {true}};

// The first appends that split a node (the root leaf, then a leaf under a branch) after a table
// of Records keys: the record counts before them.
std::vector<int> RecordCountsBeforeSplits(TFaultFileLayer& Layer, TPagedFileMode Mode, const TNameOrder& Order,
                                          std::string (*KeyOf)(int)) {
  std::vector<int> counts;
  std::int64_t plainWrites = 0;
  for (int before = 1; before < 400 && counts.size() < 2; ++before) {
    TKeyedTable probe(0x57, Mode);
    Order.Create(probe);
    for (int i = 0; i < before; ++i) probe.Append(KeyOf(i), i);
    Layer.Reset();
    probe.Append(KeyOf(before), before);
    if (plainWrites == 0) plainWrites = Layer.Writes();
    if (Layer.Writes() > plainWrites) counts.push_back(before);
  }
  return counts;
}

// Records 1..Records missing from the order of the table opened again.
std::vector<std::int32_t> MissingEntries(TKeyedTable& T, const TNameOrder& Order, int Records) {
  TIndexFile* index = Order.Reopen(T);
  if (index == nullptr) return {-1};
  const std::vector<std::int32_t> walked = WalkTag(*index);
  std::vector<std::int32_t> missing;
  for (std::int32_t recNo = 1; recNo <= Records; ++recNo)
    if (std::find(walked.begin(), walked.end(), recNo) == walked.end()) missing.push_back(recNo);
  return missing;
}

// An insert that splits a node writes several blocks; whichever of them fails, the error reaches
// the caller, every entry that was in the tag before is still found afterwards (a record may at
// most be listed twice, which the check reports and a rebuild mends), and the file takes further
// inserts on pages no node uses.
TEST(IndexTree, AWriteFailingInASplitLosesNoEntry) {
  TFaultFileLayer layer;  // outlives the table's streams
  os::TFileLayerScope scope(layer);
  for (const TNameOrder& order : kBothOrders)
  for (TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen})
    for (std::string (*keyOf)(int) : {RisingKey, FallingKey}) {
      const std::vector<int> counts = RecordCountsBeforeSplits(layer, mode, order, keyOf);
      ASSERT_EQ(counts.size(), 2u) << int(mode);
      // A write that fails outright, and a full disk from that write on (only writes that grow
      // a file fail then, so the insert may also succeed).
      for (TFaultFileLayer::TWriteFault kind : {TFaultFileLayer::wfFail, TFaultFileLayer::wfDiskFull})
      for (int before : counts) {
        std::int64_t writes = 0;
        for (std::int64_t fault = 1; writes == 0 || fault <= writes; ++fault) {
          TKeyedTable t(0x57, mode);
          order.Create(t);
          for (int i = 0; i < before; ++i) t.Append(keyOf(i), i);
          layer.Reset();
          if (writes == 0) {
            t.Append(keyOf(before), before);
            writes = layer.Writes();
            continue;
          }
          layer.WriteFault = kind;
          layer.FaultAt = fault;
          bool failed = false;
          try {
            t.Append(keyOf(before), before);
          } catch (const EDbfWriteError&) {
            failed = true;
          }
          EXPECT_EQ(failed, layer.Struck()) << order.Ndx << int(mode) << kind << ": " << before << " records, write " << fault;
          layer.Reset();
          EXPECT_EQ(MissingEntries(t, order, before), std::vector<std::int32_t>{})
              << order.Ndx << int(mode) << ": " << before << " records, write " << fault;
          const std::int32_t records = t.Table.RecordCount();
          constexpr int kMore = 100;
          try {
            for (int i = 0; i < kMore; ++i) t.Append(keyOf(before + 1 + i), before + 1 + i);
          } catch (const EDbfError& error) {
            ADD_FAILURE() << order.Ndx << int(mode) << ": " << before << " records, write " << fault << ": "
                          << error.what();
            continue;
          }
          std::vector<std::int32_t> missing = MissingEntries(t, order, records + kMore);
          if (failed) std::erase(missing, before + 1);  // the failed insert's own record
          EXPECT_EQ(missing, std::vector<std::int32_t>{})
              << order.Ndx << int(mode) << ": " << before << " records, write " << fault;
        }
      }
    }
}

// A program killed at any write of an insert that splits leaves every entry that was there, and
// the next program's inserts take pages no node uses: the entries of both stay found.
TEST(IndexTree, AProgramDyingAtAnyWriteOfASplitLeavesEveryEntry) {
  TFaultFileLayer layer;  // outlives the table's streams
  os::TFileLayerScope scope(layer);
  constexpr int kMore = 200;  // splits enough to hand out the pages after the killed ones
  for (const TNameOrder& order : kBothOrders)
  for (std::string (*keyOf)(int) : {RisingKey, FallingKey}) {
    const std::vector<int> counts = RecordCountsBeforeSplits(layer, pfExclusiveOpen, order, keyOf);
    ASSERT_EQ(counts.size(), 2u);
    for (int before : counts) {
      std::int64_t steps = 0;
      for (std::int64_t kill = 1; steps == 0 || kill <= steps; ++kill) {
        TKeyedTable t;
        order.Create(t);
        for (int i = 0; i < before; ++i) t.Append(keyOf(i), i);
        t.Table.Close();
        order.Reopen(t);
        layer.Reset();
        if (steps == 0) {
          t.Append(keyOf(before), before);
          steps = layer.Steps();
          continue;
        }
        TChildProcess child([&](const TChildProcess::TChannel&) {
          layer.OnStep = [kill](std::int64_t Step) {
            if (Step == kill) std::_Exit(0);
          };
          t.Append(keyOf(before), before);
          return 1;
        });
        ASSERT_EQ(child.Finish(), 0) << before << " records, step " << kill;
        layer.Reset();
        order.Reopen(t);
        const std::int32_t records = t.Table.RecordCount();
        for (int i = 0; i < kMore; ++i) t.Append(keyOf(before + 1 + i), before + 1 + i);
        std::vector<std::int32_t> missing = MissingEntries(t, order, records + kMore);
        // The killed insert's own record may have reached the table without its entry.
        std::erase(missing, before + 1);
        EXPECT_EQ(missing, std::vector<std::int32_t>{}) << order.Ndx << ": " << before << " records, killed at step " << kill;
      }
    }
  }
}

// Keys appended at the right edge of a tree three levels deep reach their leaf through trailing
// child slots, whose keys nobody reads: such an append writes no more blocks than one into the
// middle of a leaf (before, every node of the path was written again), and the tree stays sound
// for us and for Perl.
TEST(IndexTree, AKeyAppendedAtTheRightEdgeWritesItsLeafAlone) {
  TFaultFileLayer layer;  // outlives the table's streams
  os::TFileLayerScope scope(layer);
  TKeyedTable t;
  TIndexFile* mdx = OpenIndex(t.Table, "NAME", "NAME", {}, true);
  constexpr int kFilled = 4000;
  for (int i = 0; i < kFilled; ++i) t.Append(Key(2 * i), i);
  mdx->SetIndexName("NAME");
  // The fewest writes of a few appends, so that a split among them does not count.
  const auto fewestWrites = [&](const std::function<std::string(int)>& KeyOf) {
    std::int64_t fewest = std::numeric_limits<std::int64_t>::max();
    for (int i = 0; i < 6; ++i) {
      layer.Reset();
      t.Append(KeyOf(i), i);
      fewest = std::min(fewest, layer.Writes());
    }
    return fewest;
  };
  const std::int64_t atTheEdge = fewestWrites([](int i) { return Key(2 * kFilled + i); });
  const std::int64_t inTheMiddle = fewestWrites([](int i) { return Key(2 * (kFilled / 3 + 7 * i) + 1); });
  EXPECT_EQ(atTheEdge, inTheMiddle);
  EXPECT_EQ(t.Check(), std::vector<std::string>{});
  t.Table.Close();
  t.Reopen();
  mdx = GetIndexFile(t.Table, "NAME");
  ASSERT_NE(mdx, nullptr);
  mdx->SetIndexName("NAME");
  const std::vector<std::int32_t> walked = WalkTag(*mdx);
  ASSERT_EQ(walked.size(), static_cast<std::size_t>(kFilled + 12));
  EXPECT_EQ(PerlWalk(t.Folder.File("keys.mdx"), "NAME"), walked);
}

// Appending record by record, each insert's blocks are in the file when it returns; what waits
// for the close (an MDX tag's page counter, which nobody reads back) must not matter when the
// program dies before it: every entry is there, the tree is sound and the next program's splits
// take pages behind the used ones.
TEST(IndexTree, AProgramDyingAfterSplitsLeavesEveryEntryAndRoomForMore) {
  TKeyedTable t;
  OpenIndex(t.Table, "NAME", "NAME", {}, true);
  t.Table.Close();
  constexpr int kFirst = 400;  // several leaf splits and a new level
  TChildProcess child([&](const TChildProcess::TChannel&) {
    t.Reopen();
    for (int i = 0; i < kFirst; ++i)
      if (t.Append(Key((i * 37) % kFirst), i) != i + 1) return 1;
    std::_Exit(0);  // no close, no flush
  });
  ASSERT_EQ(child.Finish(), 0);
  t.Reopen();
  TIndexFile* mdx = GetIndexFile(t.Table, "NAME");
  ASSERT_NE(mdx, nullptr);
  mdx->SetIndexName("NAME");
  std::vector<std::int32_t> walked = WalkTag(*mdx);
  std::sort(walked.begin(), walked.end());
  std::vector<std::int32_t> expected(kFirst);
  std::iota(expected.begin(), expected.end(), 1);
  EXPECT_EQ(walked, expected);
  for (int i = kFirst; i < 2 * kFirst; ++i) t.Append(Key((i * 37) % kFirst), i);
  EXPECT_EQ(t.Check(), std::vector<std::string>{});
  walked = WalkTag(*mdx);
  EXPECT_EQ(walked.size(), 2u * kFirst);
}

TEST(IndexTree, AFreePageBeyondTheFileIsDamageNotAGrowth) {
  TKeyedTable t;
  t.Append("A", 1);
  OpenIndex(t.Table, "NAME", "NAME", {}, true);
  t.Table.Close();
  std::vector<std::uint8_t> mdx = ReadFileBytes(t.Folder.File("keys.mdx"));
  WriteLE32(mdx.data() + 32, 0x3FFFFFFF);  // next free page
  WriteFileBytes(t.Folder.File("keys.mdx"), mdx);
  t.Reopen();
  EXPECT_THROW(OpenIndex(t.Table, "NUM", "NUM", {}, true), EDbfError);
  t.Table.Close();
  EXPECT_EQ(ReadFileBytes(t.Folder.File("keys.mdx")).size(), mdx.size());
}

// A tag created over a filled table is laid out from the sorted keys at once; it must hold the
// entries in the order that inserting every record one by one gives (as regenerating the
// indexes does): equal keys in record order, unique tags with the first record of a key,
// distinct tags without deleted records, descending tags reversed, keys that the collation
// weighs alike (upper and lower case) as equal.
TEST(IndexTree, ATagFilledAtOnceOrdersAsInsertingEveryRecordWould) {
  struct TCase {
    const char* Name;
    const char* Expression;
    TIndexOptions Options;
  };
  const TCase cases[] = {
      {"NAME", "NAME", {}},
      {"UNIQ", "NAME", {ixUnique}},
      {"DIST", "NAME", {ixPrimary}},
      {"DESC", "NAME", {ixDescending}},
      {"NUMDESC", "NUM", {ixDescending, ixUnique}},
      {"UPDIST", "UPPER(NAME)+STR(NUM,3)", {ixPrimary, ixDescending}},
      // Longer keys whose first sixteen bytes tie: the rest decides.
      {"LONG", "STR(NUM,8)+STR(NUM,8)+NAME", {}},
      {"LONGDESC", "STR(NUM,8)+STR(NUM,8)+NAME", {ixDescending, ixUnique}},
      {"keys.ndx", "NAME", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A FoxPro driver weighs A-Z as a-z.
    TKeyedTable t(97);
    for (int i = 0; i < 3000; ++i) {
      std::string name = Key((i * 7919) % 400);
      if (i % 3 == 0) name[0] = 'k';
      std::vector<std::uint8_t> record = t.Record(name, (i * 31) % 97);
      if (i % 13 == 0) record[0] = '*';
      t.Table.Insert(record.data());
    }
    TIndexFile* index = OpenIndex(t.Table, c.Name, c.Expression, c.Options, true);
    index->SetIndexName(c.Name);
    std::vector<std::pair<std::int32_t, std::string>> entries[2];
    std::vector<std::string> problems[2];
    index->CheckTree(entries[0], problems[0]);
    // A distinct tag over records that share keys is damage to the check; the others are clean.
    if (!c.Options.Contains(ixPrimary)) {
      EXPECT_EQ(t.Check(), std::vector<std::string>{});
    }
    t.Table.RegenerateIndexes();
    index->CheckTree(entries[1], problems[1]);
    EXPECT_EQ(problems[0], std::vector<std::string>{});
    EXPECT_EQ(problems[1], std::vector<std::string>{});
    EXPECT_GE(entries[0].size(), 97u);
    EXPECT_EQ(entries[0], entries[1]);
  }
}

TEST(IndexTree, WithoutASelectedTagTheOrderIsEmpty) {
  TKeyedTable t;
  for (int i = 1; i <= 5; ++i) t.Append(Key(i), i);
  TIndexFile* mdx = OpenIndex(t.Table, "byname", "NAME", {}, true);
  ASSERT_NE(mdx, nullptr);
  ASSERT_EQ(OpenIndex(t.Table, "bynum", "NUM", {}, true), mdx);
  const std::string key = Key(3) + "      ";
  const auto* keyBytes = reinterpret_cast<const std::uint8_t*>(key.data());
  // A slot beyond the tags, and the selected tag deleted.
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "deselected");
    if (deleted) {
      mdx->SelectTag(0);
      mdx->DeleteIndex("BYNAME");
    } else {
      mdx->SelectTag(7);
    }
    ASSERT_LT(mdx->SelectedIndex(), 0);
    EXPECT_TRUE(WalkTag(*mdx).empty());
    EXPECT_TRUE(WalkTagBackwards(*mdx).empty());
    EXPECT_EQ(mdx->PhysicalRecNo(), -1);
    EXPECT_FALSE(mdx->SetPhysicalRecNo(2));
    EXPECT_FALSE(mdx->SearchKey(keyBytes, stEqual));
    mdx->SetRange(keyBytes, keyBytes);
    mdx->SetSequentialRecNo(3);
    EXPECT_EQ(mdx->SequentialRecordCount(), 0);
    EXPECT_EQ(mdx->SequentialRecNo(), 0);
    std::vector<std::pair<std::int32_t, std::string>> entries;
    std::vector<std::string> problems;
    mdx->CheckTree(entries, problems);
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(problems.empty());
  }
}

// Walks that turn back and forth, or knock at the end again and again, pass far more leaves in
// all than the tree has: none of that is damage.
TEST(IndexTree, WalkingToAndFroOverManyLeavesIsNoDamage) {
  TKeyedTable t;
  TIndexFile* mdx = OpenIndex(t.Table, "byname", "NAME", {}, true);
  ASSERT_NE(mdx, nullptr);
  const int count = 400;
  for (int i = 1; i <= count; ++i) t.Append(Key(i), i);
  std::vector<std::int32_t> inOrder(count);
  std::iota(inOrder.begin(), inOrder.end(), 1);
  mdx->First();
  for (int round = 0; round < 200; ++round) {
    std::vector<std::int32_t> forward;
    while (mdx->Next()) forward.push_back(mdx->PhysicalRecNo());
    for (int knock = 0; knock < 50; ++knock) ASSERT_FALSE(mdx->Next());
    std::vector<std::int32_t> back;
    while (mdx->Prev()) back.push_back(mdx->PhysicalRecNo());
    for (int knock = 0; knock < 50; ++knock) ASSERT_FALSE(mdx->Prev());
    ASSERT_EQ(forward, inOrder);
    ASSERT_EQ(back, Reversed(inOrder));
  }
}
