// Changes of a table with two NTX orders, failed at each of their writes in turn or stopped with
// a write half done: the next opening finds the table and both orders consistent, the change
// whole or not made at all, and a failure reaches the caller.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/index/ntx_check.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "platform/os/file_layer.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/index/ntx_test_support.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

constexpr int kRecords = 300;  // trees of two levels in both orders

// A record as the table stores it: a blank deletion byte, NAME in bytes 1 to 30 padded with
// blanks, NUM right-aligned in bytes 31 to 36. The number goes to 37 minus its length, so -5 fills
// bytes 35 and 36. Nothing is cut: Name must fit 30 bytes and Number six characters.
std::vector<std::uint8_t> Image(const std::string& Name, int Number) {
  std::vector<std::uint8_t> record(1 + 30 + 6, ' ');
  std::memcpy(record.data() + 1, Name.data(), Name.size());
  const std::string number = std::to_string(Number);
  std::memcpy(record.data() + 37 - number.size(), number.data(), number.size());
  return record;
}

// The folder is emptied first, so that nothing a struck run left behind reaches the next one. With
// 211 names and 199 numbers for 300 records both orders hold equal keys: records 1 and 212 (i = 0
// and 211) share a name.
void MakeTable(const TTempFolder& Folder) {
  for (const auto& entry : std::filesystem::directory_iterator(Folder.Path())) std::filesystem::remove(entry.path());
  std::vector<std::string> records;
  for (int i = 0; i < kRecords; ++i) {
    const std::vector<std::uint8_t> image = Image(Key((i * 7919) % 211), (i * 37) % 199 - 99);
    records.emplace_back(image.begin() + 1, image.end());
  }
  WriteFileBytes(Folder.File("t.dbf"), TableBytes(0x03, 0, {{"NAME", 'C', 30}, {"NUM", 'N', 6}}, records));
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, Folder.File("t.dbf"), pfExclusiveOpen);
  OpenIndex(table, "name.ntx", "NAME", {}, true);
  OpenIndex(table, "num.ntx", "NUM", {ixDescending}, true);
}

void OpenWithOrders(TDbfFile& Table, const TTempFolder& Folder, TPagedFileMode Mode) {
  Table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(Table, Folder.File("t.dbf"), Mode);
  OpenIndex(Table, "name.ntx", "", {}, false);
  OpenIndex(Table, "num.ntx", "", {}, false);
}

// The records, then both orders' walks and bytes; any fault check finds is added.
std::vector<std::string> Content(const TTempFolder& Folder) {
  TDbfFile table;
  OpenWithOrders(table, Folder, pfReadWriteOpen);
  std::vector<std::string> rows;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (std::int32_t recNo = 1; recNo <= table.RecordCount(); ++recNo) {
    table.ReadRecord(recNo, record.data());
    rows.emplace_back(record.begin(), record.end());
  }
  for (const char* name : {"name.ntx", "num.ntx"}) {
    TNtxIndexFile& order = *GetNtxIndexFile(table, name);
    std::string walk = name;
    for (const std::int32_t recNo : NtxWalk(order)) walk += " " + std::to_string(recNo);
    rows.push_back(walk);
    for (const std::string& fault : CheckNtxIndex(table, order)) rows.push_back(std::string(name) + ": " + fault);
    // With the file's bytes in the result, an undone change has to leave each order as it was to
    // the last byte, while the table counts only with its records.
    const std::vector<std::uint8_t> bytes = ReadFileBytes(Folder.File(name));
    rows.emplace_back(bytes.begin(), bytes.end());
  }
  return rows;
}

struct TChange {
  const char* Name;
  TPagedFileMode Mode;
  std::function<void(TDbfFile&)> Run;
};

const TChange kChanges[] = {
    // Shared: each change written at once, pages changed in place.
    {"append", pfReadWriteOpen, [](TDbfFile& T) { T.Insert(Image("K00100 new", -5).data()); }},
    {"edit", pfReadWriteOpen, [](TDbfFile& T) { EditRecord(T, 17, Image("A moved first", 500)); }},
    // Held alone: the version is counted once, with the first change.
    {"append alone", pfExclusiveOpen, [](TDbfFile& T) { T.Insert(Image(Key(70), -40).data()); }},
    {"rebuild", pfExclusiveOpen, [](TDbfFile& T) { T.RegenerateIndexes(); }},
};

}  // namespace

TEST(NtxInterruptedWrites, AChangeFailedOrTornAtAnyWriteIsWholeOrUndone) {
  for (const TChange& change : kChanges) {
    SCOPED_TRACE(change.Name);
    TTempFolder folder;
    TFaultFileLayer layer;
    const auto run = [&](TFaultFileLayer::TWriteFault Fault, std::int64_t At) {
      MakeTable(folder);
      bool raised = false;
      // The scope begins after MakeTable, whose writes thus go uncounted, and before the table is
      // declared. The table is therefore destroyed first, and what its destructor writes after a
      // failure still goes through the faulty layer.
      const os::TFileLayerScope scope(layer);
      TDbfFile table;
      OpenWithOrders(table, folder, change.Mode);
      // Armed only once the table is open, so that At counts from the first write of the change
      // and not from those of the opening.
      layer.Reset();
      layer.SkipSyncs = true;
      layer.WriteFault = Fault;
      layer.FaultAt = At;
      try {
        change.Run(table);
        // The closing belongs to the change: a write that fails only here has to reach the caller
        // as well.
        table.Close();
      } catch (const std::exception&) {
        raised = true;
      }
      return raised;
    };
    MakeTable(folder);
    const std::vector<std::string> before = Content(folder);
    // The run without a fault gives the number of writes to strike and the content a whole change
    // must show.
    ASSERT_FALSE(run(TFaultFileLayer::wfNone, 0));
    const std::int64_t writes = layer.Writes();
    const std::vector<std::string> after = Content(folder);
    // Were both alike, the comparisons below could not tell a change undone from one made.
    ASSERT_NE(before, after);
    ASSERT_GT(writes, 0);
    for (const TFaultFileLayer::TWriteFault fault : {TFaultFileLayer::wfFail, TFaultFileLayer::wfTear}) {
      for (std::int64_t at = 1; at <= writes; ++at) {
        const std::string context = std::string(fault == TFaultFileLayer::wfFail ? "failed" : "torn") + " at write " +
                                    std::to_string(at) + " of " + std::to_string(writes);
        const bool raised = run(fault, at);
        // A write number that is not reached would test nothing, so each run has to repeat the
        // writes of the clean one.
        ASSERT_TRUE(layer.Struck()) << context;
        const std::vector<std::string> content = Content(folder);
        // A failure the caller heard of must have undone the change completely. After a torn write
        // either state is accepted, whether or not an error came out.
        if (fault == TFaultFileLayer::wfFail && raised) {
          EXPECT_TRUE(content == before) << context;
        } else {
          EXPECT_TRUE(content == before || content == after) << context;
        }
        // A failed write nobody heard of came after the change was whole.
        if (fault == TFaultFileLayer::wfFail && !raised) {
          EXPECT_TRUE(content == after) << context;
        }
      }
    }
  }
}
