// Keys and conditions that ask DELETED(): a deletion or recall moves the record in or out of such
// an order (or to its new key) in every index format, in shared and exclusive use, and a pack
// leaves the orders as a rebuild would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/ntx_check.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Which records an order holds and how it sorts them by NAME.
enum class TKeeps { Live, Deleted, LiveThenDeleted };

struct TCase {
  const char* What;
  std::uint8_t Version;
  // 0: no code page (a dBase III, Clipper or FoxPro table); else dBase IV.
  std::uint8_t Language;
  // The name the index is made and chosen by: a tag of the production index, or a file.
  const char* Order;
  const char* Expression;
  const char* Condition;
  TKeeps Keeps;
};

const std::vector<TCase> kCases = {
    {"MDX tag whose key asks DELETED()", 0x03, 0x57, "FLAGGED", "IIF(DELETED(),\"Z\",\"A\")+NAME", "",
     TKeeps::LiveThenDeleted},
    {"NDX whose key asks DELETED()", 0x03, 0, "FLAGGED.NDX", "IIF(DELETED(),\"Z\",\"A\")+NAME", "", TKeeps::LiveThenDeleted},
    {"CDX tag FOR .NOT. DELETED()", 0x30, 0, "LIVE", "NAME", ".NOT. DELETED()", TKeeps::Live},
    {"CDX tag FOR DELETED()", 0x30, 0, "GONE", "NAME", "deleted()", TKeeps::Deleted},
    {"CDX tag whose key asks DELETED()", 0x30, 0, "FLAGGED", "IIF(DELETED(),\"Z\",\"A\")+NAME", "",
     TKeeps::LiveThenDeleted},
    {"NTX FOR .NOT. DELETED()", 0x03, 0, "LIVE.NTX", "NAME", ".NOT. DELETED()", TKeeps::Live},
    {"NTX FOR DELETED()", 0x03, 0, "GONE.NTX", "NAME", "DELETED()", TKeeps::Deleted},
};

const std::vector<std::string> kNames = {"F", "B", "D", "A", "E", "C"};

bool OwnFile(const TCase& Case) { return std::string(Case.Order).find('.') != std::string::npos; }

// The order as the model says: live and deleted records as Keeps takes them, by name.
std::vector<std::int32_t> Expected(const TCase& Case, const std::vector<std::string>& Names,
                                   const std::vector<bool>& Deleted) {
  std::vector<std::tuple<bool, std::string, std::int32_t>> entries;
  for (std::size_t i = 0; i < Names.size(); ++i) {
    if (Case.Keeps == TKeeps::Live && Deleted[i]) continue;
    if (Case.Keeps == TKeeps::Deleted && !Deleted[i]) continue;
    entries.emplace_back(Deleted[i], Names[i], static_cast<std::int32_t>(i + 1));
  }
  std::sort(entries.begin(), entries.end());
  std::vector<std::int32_t> records;
  for (const auto& entry : entries) records.push_back(std::get<2>(entry));
  return records;
}

std::vector<std::int32_t> DatasetWalk(TDbfDataSet& Ds) {
  std::vector<std::int32_t> records;
  for (Ds.First(); !Ds.Eof(); Ds.Next()) records.push_back(Ds.PhysicalRecNo());
  return records;
}

// What the index check finds in every index file of the table opened alone.
std::vector<std::string> Faults(const TTempFolder& Folder, const TCase& Case) {
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, Folder.File("T.DBF"), pfExclusiveOpen);
  if (OwnFile(Case)) OpenIndex(table, Case.Order, "", {}, false);
  std::vector<std::string> faults = CheckIndexes(table);
  for (TNtxIndexFile* ntx : OpenNtxFiles(table))
    for (const std::string& fault : CheckNtxIndex(table, *ntx)) faults.push_back(fault);
  return faults;
}

void MakeTable(const TTempFolder& Folder, const TCase& Case) {
  std::vector<std::string> records;
  for (const std::string& name : kNames) records.push_back(name);
  WriteFileBytes(Folder.File("T.DBF"), TableBytes(Case.Version, Case.Language, {{"NAME", 'C', 8}}, records));
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, Folder.File("T.DBF"), pfExclusiveOpen);
  OpenIndex(table, Case.Order, Case.Expression, {}, true, Case.Condition);
}

TEST(DeletionFlag, DeletionsAndRecallsMoveTheRecordsOfOrdersThatAskForIt) {
  for (const TCase& c : kCases)
    for (const bool exclusive : {false, true}) {
      SCOPED_TRACE(std::string(c.What) + (exclusive ? ", exclusive" : ", shared"));
      TTempFolder folder;
      MakeTable(folder, c);
      std::vector<bool> deleted(kNames.size(), false);
      {
        TDbfDataSet ds;
        ds.SetFilePath(folder.Path());
        ds.SetTableName("T.DBF");
        ds.SetShowDeleted(true);
        ds.SetExclusive(exclusive);
        ds.Open();
        if (OwnFile(c)) ds.OpenIndexFile(c.Order);
        ds.SetIndexName(c.Order);
        ASSERT_EQ(DatasetWalk(ds), Expected(c, kNames, deleted));
        // The changes go in physical order: the order may lack the record.
        const auto change = [&](std::int32_t RecNo, bool Delete) {
          ds.SetIndexName("");
          ds.SetPhysicalRecNo(RecNo);
          if (Delete)
            ds.Delete();
          else
            ds.Undelete();
          deleted[static_cast<std::size_t>(RecNo - 1)] = Delete;
          ds.SetIndexName(c.Order);
        };
        for (const std::int32_t recNo : {2, 4, 6}) change(recNo, true);
        EXPECT_EQ(DatasetWalk(ds), Expected(c, kNames, deleted)) << "after deletions";
        change(6, false);
        EXPECT_EQ(DatasetWalk(ds), Expected(c, kNames, deleted)) << "after a recall";
      }
      EXPECT_EQ(Faults(folder, c), std::vector<std::string>{});
      // The pack keeps the live records, numbered anew, in orders rebuilt from them.
      {
        TDbfDataSet ds;
        ds.SetFilePath(folder.Path());
        ds.SetTableName("T.DBF");
        ds.SetExclusive(true);
        ds.Open();
        if (OwnFile(c)) ds.OpenIndexFile(c.Order);
        ds.PackTable();
        ds.SetIndexName(c.Order);
        std::vector<std::string> kept;
        for (std::size_t i = 0; i < kNames.size(); ++i)
          if (!deleted[i]) kept.push_back(kNames[i]);
        EXPECT_EQ(DatasetWalk(ds), Expected(c, kept, std::vector<bool>(kept.size(), false))) << "after the pack";
      }
      EXPECT_EQ(Faults(folder, c), std::vector<std::string>{});
    }
}

// A deletion that a condition turns into a new entry is refused like an append when the order
// is a candidate key that holds it already, and the record and its orders stay as they were.
TEST(DeletionFlag, ADeletionThatWouldBreakACandidateKeyIsRefused) {
  TTempFolder folder;
  WriteFileBytes(folder.File("T.DBF"), TableBytes(0x30, 0, {{"NAME", 'C', 8}}, {"A", "A"}));
  {
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, folder.File("T.DBF"), pfExclusiveOpen);
    ASSERT_NE(OpenIndex(table, "GONE", "NAME", TIndexOptions{ixPrimary}, true, "DELETED()"), nullptr);
  }
  TDbfDataSet ds;
  ds.SetFilePath(folder.Path());
  ds.SetTableName("T.DBF");
  ds.SetShowDeleted(true);
  ds.Open();
  ds.SetIndexName("GONE");
  ds.SetIndexName("");
  ds.SetPhysicalRecNo(1);
  ds.Delete();
  ds.SetPhysicalRecNo(2);
  EXPECT_THROW(ds.Delete(), EDbfError);
  ds.SetPhysicalRecNo(2);
  EXPECT_FALSE(ds.IsDeleted());
  ds.SetIndexName("GONE");
  EXPECT_EQ(DatasetWalk(ds), std::vector<std::int32_t>{1});
  ds.Close();
  const TCase gone = {"", 0x30, 0, "GONE", "NAME", "DELETED()", TKeeps::Deleted};
  EXPECT_EQ(Faults(folder, gone), std::vector<std::string>{});
}

}  // namespace
