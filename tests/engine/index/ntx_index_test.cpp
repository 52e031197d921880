// Clipper NTX orders: walked and searched as their writer made them, and kept current by every
// change of the table, in trees that split and merge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/ntx_check.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/ntx_keys.h"
#include "engine/index/ntx_layout.h"
#include "engine/index/table_indexes.h"
#include "engine/index/table_restructure.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/index/ntx_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace {

std::string NtxFixture(const std::string& Name) { return std::string(PELMARIN_NTX_FIXTURES "/ntx300m/") + Name; }

std::vector<std::int32_t> WriterWalk(const std::string& Order) {
  std::ifstream in(NtxFixture(Order + ".walk"));
  std::vector<std::int32_t> records;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) records.push_back(std::stoi(line));
  return records;
}

// The writer's set in a folder of its own, the table open with both orders. Record layout:
// KUNDENNR C10 at 1, NAME C30 at 11, FIRMA C40, PLZ C10, BETRAG N10.2 at 91, ...
struct TWriterSet {
  TTempFolder Folder;
  TDbfFile Table;
  static constexpr std::size_t kName = 11;
  static constexpr std::size_t kBetrag = 91;

  TWriterSet() {
    for (const char* file : {"adressen.dbf", "adressen.dbt", "name.ntx", "betrag.ntx"})
      std::filesystem::copy_file(NtxFixture(file), Folder.File(file));
    Open();
  }
  void Open() {
    Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Table, Folder.File("adressen.dbf"), pfExclusiveOpen);
    OpenIndex(Table, "name.ntx", "", {}, false);
    OpenIndex(Table, "betrag.ntx", "", {}, false);
  }
  TNtxIndexFile& Order(const std::string& Name) {
    TNtxIndexFile* file = GetNtxIndexFile(Table, Name + ".ntx");
    EXPECT_NE(file, nullptr);
    return *file;
  }
  std::vector<std::uint8_t> Record(std::int32_t RecNo) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
    Table.ReadRecord(RecNo, record.data());
    return record;
  }
  static void Put(std::vector<std::uint8_t>& Record, std::size_t At, std::size_t Width, const std::string& Text) {
    std::memset(Record.data() + At, ' ', Width);
    std::memcpy(Record.data() + At + Width - std::min(Width, Text.size()), Text.data(), std::min(Width, Text.size()));
  }
  static void PutName(std::vector<std::uint8_t>& Record, const std::string& Name) {
    std::memset(Record.data() + kName, ' ', 30);
    std::memcpy(Record.data() + kName, Name.data(), std::min<std::size_t>(30, Name.size()));
  }
  std::vector<std::string> Faults() {
    std::vector<std::string> faults;
    for (const char* name : {"name", "betrag"})
      for (const std::string& fault : CheckNtxIndex(Table, Order(name))) faults.push_back(std::string(name) + ": " + fault);
    return faults;
  }
};

}  // namespace

TEST(NtxFiles, WalkInTheirWritersOrderBothWays) {
  TWriterSet set;
  for (const char* name : {"name", "betrag"}) {
    SCOPED_TRACE(name);
    const std::vector<std::int32_t> expected = WriterWalk(name);
    ASSERT_EQ(expected.size(), 350u);
    EXPECT_EQ(NtxWalk(set.Order(name)), expected);
    EXPECT_EQ(NtxWalkBack(set.Order(name)), Reversed(expected));
  }
  // Every key is the one our expression computes from its record: text in the table's code
  // page, amounts (negative ones among them) in the writer's number encoding.
  EXPECT_EQ(set.Faults(), std::vector<std::string>{});
}

// Branch pages carry a stale record and key in the slot after their last key: only its child
// counts.
TEST(NtxFiles, TheSlotAfterABranchsLastKeyGivesOnlyItsChild) {
  TTempFolder folder;
  for (const char* name : {"name", "betrag"}) {
    SCOPED_TRACE(name);
    std::vector<std::uint8_t> bytes = ReadFileBytes(NtxFixture(std::string(name) + ".ntx"));
    const std::uint32_t root = ReadLE32(bytes.data() + ntx_layout::kRoot);
    const int count = ReadLE16(bytes.data() + root);
    const std::size_t item = root + ReadLE16(bytes.data() + root + 2 + 2 * count);
    ASSERT_NE(ReadLE32(bytes.data() + item), 0u);  // a branch: the slot leads to the rightmost child
    WriteLE32(bytes.data() + item + 4, 7);
    std::memset(bytes.data() + item + 8, '0', static_cast<std::size_t>(ReadLE16(bytes.data() + ntx_layout::kKeyLen)));
    for (const char* file : {"adressen.dbf", "adressen.dbt"})
      if (!std::filesystem::exists(folder.File(file))) std::filesystem::copy_file(NtxFixture(file), folder.File(file));
    WriteFileBytes(folder.File(std::string(name) + ".ntx"), bytes);
    TDbfFile table;
    OpenTable(table, folder.File("adressen.dbf"), pfReadOnly);
    OpenIndex(table, std::string(name) + ".ntx", "", {}, false);
    TNtxIndexFile* file = GetNtxIndexFile(table, std::string(name) + ".ntx");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(NtxWalk(*file), WriterWalk(name));
    EXPECT_EQ(NtxWalkBack(*file), Reversed(WriterWalk(name)));
  }
}

TEST(NtxFiles, NumberKeysSortAsTheirValues) {
  const struct {
    double Value;
    int Length, Decimals;
    const char* Key;
  } cases[] = {
      {0.65, 10, 2, "0000000.65"},   {0.0, 10, 2, "0000000.00"},   {-4990.10, 10, 2, ",,,(##,.+,"},
      {999999.99, 10, 2, "0999999.99"}, {-0.001, 10, 2, "0000000.00"}, {12345678901.0, 10, 2, "**********"},
      {42, 5, 0, "00042"},           {-42, 5, 0, ",,,(*"},
  };
  for (const auto& c : cases) EXPECT_EQ(NtxNumberKey(c.Value, c.Length, c.Decimals), c.Key) << c.Value;
  // Byte order is value order, negatives below zero.
  std::vector<double> values{-769279.55, -4990.1, -4930.35, -1, -0.5, 0, 0.5, 1, 4930.35, 999999.99};
  for (std::size_t i = 1; i < values.size(); ++i)
    EXPECT_LT(NtxNumberKey(values[i - 1], 10, 2), NtxNumberKey(values[i], 10, 2)) << values[i];
}

// A search lands on the first entry of the key sought, also when equal keys span pages.
TEST(NtxFiles, SearchesFindTheFirstEntryOfAKey) {
  TWriterSet set;
  for (const char* name : {"name", "betrag"}) {
    SCOPED_TRACE(name);
    TNtxIndexFile& order = set.Order(name);
    const std::vector<std::string> keys = NtxKeys(order);
    const std::vector<std::int32_t> records = NtxWalk(order);
    for (std::size_t i = 0; i < keys.size(); i += 7) {
      const std::size_t first = static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), keys[i]) - keys.begin());
      ASSERT_TRUE(order.Seek(reinterpret_cast<const std::uint8_t*>(keys[i].data()), order.KeyLen()));
      EXPECT_EQ(order.RecNo(), records[first]) << keys[i];
    }
    // A prefix, and a key beyond the last.
    ASSERT_TRUE(order.Seek(reinterpret_cast<const std::uint8_t*>(keys[200].data()), 1));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(order.Key()), 1), keys[200].substr(0, 1));
    EXPECT_FALSE(order.Seek(reinterpret_cast<const std::uint8_t*>("\xFF"), 1));
  }
}

TEST(NtxFiles, EveryChangeOfTheTableKeepsTheOrdersCurrent) {
  TWriterSet set;
  // Appends with names and amounts among the existing ones, edits, deletions and recalls.
  for (int i = 0; i < 160; ++i) {
    std::vector<std::uint8_t> record = set.Record(1 + i % 300);
    TWriterSet::PutName(record, "Neu" + std::to_string(i % 37));
    TWriterSet::Put(record, TWriterSet::kBetrag, 10, std::to_string((i * 7919) % 20000 - 10000) + ".25");
    set.Table.Insert(record.data());
  }
  for (std::int32_t recNo = 3; recNo <= 510; recNo += 11) {
    std::vector<std::uint8_t> record = set.Record(recNo);
    TWriterSet::PutName(record, recNo % 2 == 0 ? "Aal" : "Zander");
    TWriterSet::Put(record, TWriterSet::kBetrag, 10, std::to_string(-recNo) + ".5");
    EditRecord(set.Table, recNo, record);
  }
  for (std::int32_t recNo = 5; recNo <= 500; recNo += 29) SetRecordDeleted(set.Table, recNo, true);
  for (std::int32_t recNo = 5; recNo <= 500; recNo += 58) SetRecordDeleted(set.Table, recNo, false);
  EXPECT_EQ(set.Faults(), std::vector<std::string>{});
  EXPECT_EQ(NtxWalk(set.Order("name")).size(), 510u);
  set.Table.Close();
  set.Open();
  EXPECT_EQ(set.Faults(), std::vector<std::string>{});
  // The rebuilding changes: pack (deleted records go), restructure, zap.
  RestructureTable(set.Table, nullptr, true);
  EXPECT_EQ(set.Faults(), std::vector<std::string>{});
  EXPECT_EQ(NtxWalk(set.Order("betrag")).size(), static_cast<std::size_t>(set.Table.RecordCount()));
  set.Table.Zap();
  EXPECT_EQ(NtxWalk(set.Order("name")), std::vector<std::int32_t>{});
  EXPECT_EQ(set.Faults(), std::vector<std::string>{});
}

// Trees of four levels from keys that fill pages of ten, grown in a scattered order and shrunk
// again by edits that move most keys away: every split, borrow, merge and the root's collapse.
TEST(NtxFiles, DeepTreesSplitAndMergeAsTheyGrowAndShrink) {
  TTempFolder folder;
  const std::string name = folder.File("T.DBF");
  WriteFileBytes(name, TableBytes(0x03, 0, {{"K", 'C', 78}}, {}));
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, name, pfExclusiveOpen);
  OpenIndex(table, "K.ntx", "K", {}, true);
  TNtxIndexFile* order = GetNtxIndexFile(table, "K.ntx");
  ASSERT_NE(order, nullptr);
  ASSERT_EQ(order->NtxHeader().MaxKeys, 10);
  auto image = [](const std::string& Key) {
    std::vector<std::uint8_t> record(79, ' ');
    std::memcpy(record.data() + 1, Key.data(), Key.size());
    return record;
  };
  std::vector<std::pair<std::string, std::int32_t>> expected;
  for (int i = 0; i < 1500; ++i) {
    const std::string key = Key((i * 7919) % 600);  // equal keys, stored apart
    std::vector<std::uint8_t> record = image(key);
    expected.emplace_back(key, table.Insert(record.data()));
  }
  auto expectedWalk = [&] {
    std::stable_sort(expected.begin(), expected.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    std::vector<std::int32_t> records;
    for (const auto& entry : expected) records.push_back(entry.second);
    return records;
  };
  EXPECT_EQ(NtxWalk(*order), expectedWalk());
  EXPECT_EQ(CheckNtxIndex(table, *order), std::vector<std::string>{});
  // Most keys move behind all others, in the order of their edits, and back.
  for (const int step : {0, 1}) {
    for (int i = 0; i < 1500; ++i) {
      const std::int32_t recNo = 1 + (i * 37) % 1500;
      if (recNo % 10 == 0) continue;
      const std::string key = step == 0 ? "~" + Key(i % 50) : Key(recNo);
      EditRecord(table, recNo, image(key));
      for (auto& entry : expected)
        if (entry.second == recNo) entry.first = key;
      // Behind the equal keys it finds: re-sorting keeps the order of the edits among them.
      std::stable_partition(expected.begin(), expected.end(), [&](const auto& E) { return E.second != recNo; });
    }
    EXPECT_EQ(NtxWalk(*order), expectedWalk()) << step;
    EXPECT_EQ(CheckNtxIndex(table, *order), std::vector<std::string>{}) << step;
  }
  const auto walked = NtxWalk(*order);
  table.Close();
  // The file reads back the same.
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, name, pfExclusiveOpen);
  OpenIndex(table, "K.ntx", "", {}, false);
  order = GetNtxIndexFile(table, "K.ntx");
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(NtxWalk(*order), walked);
  EXPECT_EQ(CheckNtxIndex(table, *order), std::vector<std::string>{});
}

// Unique orders hold the first record of a key, descending ones walk from the greatest key,
// conditional ones only the records their condition takes; each kept so by changes.
TEST(NtxFiles, UniqueDescendingAndConditionalOrders) {
  TTempFolder folder;
  const std::string name = folder.File("T.DBF");
  WriteFileBytes(name, TableBytes(0x03, 0, {{"K", 'C', 4}, {"N", 'N', 5}}, {"BB      2", "AA      1", "BB      3", "CC     -4"}));
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, name, pfExclusiveOpen);
  OpenIndex(table, "U.ntx", "K", {ixUnique}, true);
  OpenIndex(table, "D.ntx", "N", {ixDescending}, true);
  OpenIndex(table, "F.ntx", "K", {}, true);
  // The condition goes into the header as a writer keeps it; a rebuild takes it.
  {
    TNtxIndexFile* f = GetNtxIndexFile(table, "F.ntx");
    const std::string path = f->FileName();
    table.Close();
    std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    WriteLE16(bytes.data(), static_cast<std::uint16_t>(ReadLE16(bytes.data()) | ntx_layout::kConditional));
    std::memcpy(bytes.data() + ntx_layout::kForExpression, "N > 1", 6);
    WriteFileBytes(path, bytes);
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, name, pfExclusiveOpen);
    for (const char* order : {"U.ntx", "D.ntx", "F.ntx"}) OpenIndex(table, order, "", {}, false);
    table.RegenerateIndexes();
  }
  TNtxIndexFile& unique = *GetNtxIndexFile(table, "U.ntx");
  TNtxIndexFile& descending = *GetNtxIndexFile(table, "D.ntx");
  TNtxIndexFile& conditional = *GetNtxIndexFile(table, "F.ntx");
  EXPECT_EQ(NtxWalk(unique), (std::vector<std::int32_t>{2, 1, 4}));
  EXPECT_EQ(NtxWalk(descending), (std::vector<std::int32_t>{3, 1, 2, 4}));
  EXPECT_EQ(NtxWalk(conditional), (std::vector<std::int32_t>{1, 3}));
  std::vector<std::uint8_t> record(10, ' ');
  std::memcpy(record.data() + 1, "AA      9", 9);
  table.Insert(record.data());
  EditRecord(table, 3, {' ', 'D', 'D', ' ', ' ', ' ', ' ', ' ', ' ', '0'});
  EXPECT_EQ(NtxWalk(unique), (std::vector<std::int32_t>{2, 1, 4, 3}));
  EXPECT_EQ(NtxWalk(descending), (std::vector<std::int32_t>{5, 1, 2, 3, 4}));
  EXPECT_EQ(NtxWalk(conditional), (std::vector<std::int32_t>{5, 1}));
  for (TNtxIndexFile* file : {&unique, &descending, &conditional})
    EXPECT_EQ(CheckNtxIndex(table, *file), std::vector<std::string>{}) << file->FileName();
}

// Damaged headers and pages are told, not read past.
TEST(NtxFiles, DamageIsReportedNamingTheFile) {
  TWriterSet set;
  set.Table.Close();
  const std::string path = set.Folder.File("name.ntx");
  const std::vector<std::uint8_t> sound = ReadFileBytes(path);
  const std::uint32_t root = ReadLE32(sound.data() + ntx_layout::kRoot);
  const struct {
    const char* What;
    std::size_t At;
    std::uint32_t Value;
    bool Word;
  } damage[] = {
      {"root beyond the file", ntx_layout::kRoot, 0x100000, false},
      {"key length", ntx_layout::kKeyLen, 0, true},
      {"maximum keys", ntx_layout::kMaxKeys, 200, true},
      {"key count of the root", root, 300, true},
      {"slot offset", root + 2, 1000, true},
      {"child beyond the file", root + ReadLE16(sound.data() + root + 2), 0x7FFFFC00, false},
  };
  for (const auto& d : damage) {
    SCOPED_TRACE(d.What);
    std::vector<std::uint8_t> bytes = sound;
    if (d.Word)
      WriteLE16(bytes.data() + d.At, static_cast<std::uint16_t>(d.Value));
    else
      WriteLE32(bytes.data() + d.At, d.Value);
    WriteFileBytes(path, bytes);
    TDbfFile table;
    OpenTable(table, set.Folder.File("adressen.dbf"), pfReadOnly);
    try {
      OpenIndex(table, "name.ntx", "", {}, false);
      TNtxIndexFile* file = GetNtxIndexFile(table, "name.ntx");
      ASSERT_NE(file, nullptr);
      NtxWalk(*file);
      ADD_FAILURE() << "no damage reported";
    } catch (const EDbfError& e) {
      EXPECT_NE(std::string(e.what()).find("name.ntx\" is damaged"), std::string::npos) << e.what();
    }
  }
}

// The dataset opens an NTX file among its index files, walks its order (also by sequential
// number) and keeps it current with its own appends and edits.
TEST(NtxFiles, TheDatasetWalksAnNtxOrderAndKeepsItCurrent) {
  TWriterSet set;
  set.Table.Close();
  TDbfDataSet ds;
  ds.SetFilePath(set.Folder.Path());
  ds.SetTableName("adressen.dbf");
  ds.SetShowDeleted(true);
  ds.Open();
  ds.OpenIndexFile("name.ntx");
  ds.OpenIndexFile("betrag.ntx");
  ds.SetIndexName("name.ntx");
  auto walk = [&] {
    std::vector<std::int32_t> records;
    for (ds.First(); !ds.Eof(); ds.Next()) records.push_back(ds.PhysicalRecNo());
    return records;
  };
  EXPECT_EQ(walk(), WriterWalk("name"));
  EXPECT_EQ(ds.RecordCount(), 350);
  ds.SetRecNo(100);
  EXPECT_EQ(ds.PhysicalRecNo(), WriterWalk("name")[99]);
  // Where a new key goes: behind every key of the writer's file that is not above it.
  std::vector<std::string> keys;
  {
    TDbfFile original;
    OpenTable(original, NtxFixture("adressen.dbf"), pfReadOnly);
    OpenIndex(original, NtxFixture("name.ntx"), "", {}, false);
    keys = NtxKeys(*GetNtxIndexFile(original, NtxFixture("name.ntx")));
  }
  auto placeOf = [&](const std::string& Name) {
    std::string key = Name;
    key.resize(30, ' ');
    return static_cast<std::size_t>(std::upper_bound(keys.begin(), keys.end(), key) - keys.begin());
  };
  auto placeIn = [](const std::vector<std::int32_t>& Records, std::int32_t RecNo) {
    return static_cast<std::size_t>(std::find(Records.begin(), Records.end(), RecNo) - Records.begin());
  };
  ds.Append();
  ds.FieldByName("NAME").SetAsString("Aaron");
  ds.FieldByName("BETRAG").SetAsFloat(-1.5);
  ds.Post();
  EXPECT_EQ(ds.PhysicalRecNo(), 351);
  EXPECT_EQ(placeIn(walk(), 351), placeOf("Aaron"));
  ds.SetPhysicalRecNo(351);
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("Mz");
  ds.Post();
  EXPECT_EQ(ds.PhysicalRecNo(), 351);
  const std::vector<std::int32_t> records = walk();
  EXPECT_EQ(records.size(), 351u);
  EXPECT_EQ(placeIn(records, 351), placeOf("Mz"));
  // Closing the file of the order in force leaves physical order on the same record.
  ds.SetPhysicalRecNo(351);
  ds.CloseIndexFile("name.ntx");
  EXPECT_EQ(ds.PhysicalRecNo(), 351);
  ds.First();
  EXPECT_EQ(ds.PhysicalRecNo(), 1);
  ds.Close();
  set.Open();
  EXPECT_EQ(set.Faults(), std::vector<std::string>{});
  EXPECT_EQ(placeIn(NtxWalk(set.Order("name")), 351), placeOf("Mz"));
}

// Two programs share the table and its NTX files: each one's changes reach the other's walks,
// and neither loses the other's keys.
TEST(NtxFiles, SharedUseSeesTheOtherWritersChanges) {
  TWriterSet set;
  set.Table.Close();
  TDbfFile tables[2];
  for (TDbfFile& table : tables) {
    OpenTable(table, set.Folder.File("adressen.dbf"), pfReadWriteOpen);
    OpenIndex(table, "name.ntx", "", {}, false);
    OpenIndex(table, "betrag.ntx", "", {}, false);
  }
  TNtxIndexFile* orders[2] = {GetNtxIndexFile(tables[0], "name.ntx"), GetNtxIndexFile(tables[1], "name.ntx")};
  ASSERT_EQ(NtxWalk(*orders[1]).size(), 350u);
  for (int i = 0; i < 60; ++i) {
    TDbfFile& writer = tables[i % 2];
    std::vector<std::uint8_t> record(static_cast<std::size_t>(writer.RecordSize()));
    writer.ReadRecord(1 + i, record.data());
    TWriterSet::PutName(record, "Geteilt" + std::to_string(i % 7));
    writer.Insert(record.data());
    EXPECT_EQ(NtxWalk(*orders[(i + 1) % 2]).size(), 351u + static_cast<std::size_t>(i));
  }
  for (TDbfFile& table : tables) table.Close();
  set.Open();
  EXPECT_EQ(set.Faults(), std::vector<std::string>{});
}
