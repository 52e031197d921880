#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/table/byte_order.h"
#include "engine/table/page_lock.h"
#include "engine/table/table_file.h"
#include "engine/table/table_index_file.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

// The fixed header part, one 32-byte field descriptor and the terminator byte: 65 bytes, so record
// n starts at 65 + (n - 1) * 4.
constexpr std::size_t kHeaderSize = 32 + 32 + 1;
constexpr std::size_t kRecordSize = 4;
const std::vector<std::string> kRecords = {"abc", "def", "ghi"};

// Byte 0 is the deletion flag, blank for a live record, and the code fills the other three: "new"
// becomes " new". Longer codes are cut and shorter ones stay padded with blanks.
std::vector<std::uint8_t> Record(const std::string& Code) {
  std::vector<std::uint8_t> record(kRecordSize, ' ');
  std::memcpy(record.data() + 1, Code.data(), std::min<std::size_t>(Code.size(), 3));
  return record;
}

std::string MakeTable(const TTempFolder& Folder) {
  const std::string name = Folder.File("codes.dbf");
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"CODE", 'C', 3}}, kRecords));
  return name;
}

// The header count equals the whole records in the file, the records that were there are
// unchanged, and the table opens again.
void ExpectTableWhole(const std::string& Name, const std::string& Context,
                      const std::vector<std::string>& Records = kRecords) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(Name);
  ASSERT_GE(bytes.size(), kHeaderSize) << Context;
  // The division drops the end marker: three records make 65 + 12 + 1 = 78 bytes, and (78 - 65) /
  // 4 is 3.
  const std::size_t records = (bytes.size() - kHeaderSize) / kRecordSize;
  EXPECT_EQ(ReadLE32(bytes.data() + 4), records) << Context;
  // More records than expected are allowed, because an append may have succeeded. A failed ASSERT
  // leaves only this function, and the calling test goes on.
  ASSERT_GE(records, Records.size()) << Context;
  for (std::size_t i = 0; i < Records.size(); ++i) {
    const auto* at = bytes.data() + kHeaderSize + i * kRecordSize;
    EXPECT_EQ(std::string(at, at + kRecordSize), " " + Records[i]) << Context << " record " << i + 1;
  }
  TDbfFile table;
  EXPECT_NO_THROW(OpenTable(table, Name, pfReadWriteOpen)) << Context;
}

struct TWriteCase {
  const char* Name;
  std::function<void(TDbfFile&)> Run;
};

const std::vector<TWriteCase> kWriteCases = {
    {"append", [](TDbfFile& Table) {
       std::vector<std::uint8_t> record = Record("new");
       Table.Insert(record.data());
     }},
    {"edit", [](TDbfFile& Table) {
       std::vector<std::uint8_t> record(kRecordSize);
       // LockRecord fills the buffer with the current record and UnlockRecord writes it back.
       // Index 1 is the first character behind the deletion flag, so "def" turns into "Xef".
       Table.LockRecord(2, record.data());
       record[1] = 'X';
       Table.UnlockRecord(2, record.data());
     }},
};

// An index that can be told to raise while it takes a record.
class TThrowingIndex : public TTableIndexFile {
 public:
  // The record numbers currently in the index, which let a test see whether an insertion was taken
  // back.
  std::set<std::int32_t> Keys;
  bool Throw = false;
  bool Insert(std::int32_t RecNo, const std::uint8_t*) override {
    // Raises before the key is stored, so an index that throws has nothing to undo itself.
    if (Throw) throw std::runtime_error("index broke");
    Keys.insert(RecNo);
    return true;
  }
  void Delete(std::int32_t RecNo, const std::uint8_t*) override { Keys.erase(RecNo); }
  bool Update(std::int32_t, const std::uint8_t*, const std::uint8_t*) override {
    if (Throw) throw std::runtime_error("index broke");
    return true;
  }
  void RecordDeleted(std::int32_t, const std::uint8_t*) override {}
  bool RecordRecalled(std::int32_t, const std::uint8_t*) override { return true; }
  void InsertError() override {}
  bool WriteError() const override { return false; }
  void ResetWriteError() override {}
  void Clear() override { Keys.clear(); }
  void Flush() override {}
  void Open() override {}
  void Close() override {}
  void TryExclusive() override {}
  void EndExclusive() override {}
  bool ForceClose() const override { return false; }
  void GetIndexNames(std::vector<std::string>& AList) override { AList.push_back("T"); }
};

}  // namespace

// Every write of an append or an edit fails in turn, as an I/O error, as a full disk, and comes
// out short, in shared and exclusive use (where the append writes its count at once): a failure
// reaches the caller and leaves the table whole; a short write is finished.
TEST(TableFailedWrites, EveryFailingWriteReachesTheCallerAndLeavesTheTableWhole) {
  TTempFolder folder;
  TFaultFileLayer layer;
  const os::TFileLayerScope scope(layer);
  for (const TPagedFileMode mode : {pfReadWriteOpen, pfExclusiveOpen})
  for (const TWriteCase& write : kWriteCases) {
    for (const auto fault : {TFaultFileLayer::wfFail, TFaultFileLayer::wfDiskFull, TFaultFileLayer::wfShort}) {
      for (std::int64_t at = 1;; ++at) {
        const std::string name = MakeTable(folder);
        const std::string context = std::string(write.Name) + " mode " + std::to_string(mode) + " fault " +
                                    std::to_string(fault) + " at write " + std::to_string(at);
        bool raised = false;
        {
          TDbfFile table;
          OpenTable(table, name, mode);
          layer.Reset();
          layer.WriteFault = fault;
          layer.FaultAt = at;
          try {
            write.Run(table);
          } catch (const EDbfWriteError&) {
            raised = true;
          }
          layer.Reset();
        }
        const bool struck = layer.Struck();
        const bool edited = !raised && std::string(write.Name) == "edit";
        ExpectTableWhole(name, context, edited ? std::vector<std::string>{"abc", "Xef", "ghi"} : kRecords);
        if (fault == TFaultFileLayer::wfShort) {
          EXPECT_FALSE(raised) << context;
        }
        // The record's write, then the count's: the layer's streams store nothing in place, so
        // an exclusive append writes its count too, and its failure is the append's.
        if (std::string(write.Name) == "append" && fault == TFaultFileLayer::wfFail && at <= 2) {
          EXPECT_TRUE(raised) << context;
        }
        if (raised) continue;
        if (fault != TFaultFileLayer::wfShort) {
          // The fault lay behind the operation's last write: every write was tried.
          EXPECT_FALSE(struck) << context;
        }
        const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
        if (std::string(write.Name) == "append") {
          ASSERT_EQ(ReadLE32(bytes.data() + 4), 4u) << context;
          EXPECT_EQ(std::string(bytes.begin() + kHeaderSize + 3 * kRecordSize, bytes.begin() + kHeaderSize + 4 * kRecordSize), " new") << context;
        }
        if (at > 4) break;  // the operations write fewer times than this
      }
    }
  }
}

TEST(TableFailedWrites, AnIndexThatRaisesUndoesTheOthersAndFreesTheRecord) {
  TTempFolder folder;
  const std::string name = MakeTable(folder);
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  auto first = std::make_unique<TThrowingIndex>();
  auto second = std::make_unique<TThrowingIndex>();
  // The table takes ownership below; this plain pointer stays usable as long as the table keeps
  // the index.
  TThrowingIndex* firstIndex = first.get();
  second->Throw = true;
  // The order matters: the index that works is added ahead of the one that raises, so that it can
  // have taken its key by then and the empty Keys shows a real removal.
  table.AddIndexFile(std::move(first), false);
  table.AddIndexFile(std::move(second), false);
  std::vector<std::uint8_t> record = Record("new");
  EXPECT_THROW(table.Insert(record.data()), std::runtime_error);
  EXPECT_TRUE(firstIndex->Keys.empty());
  EXPECT_EQ(table.RecordCount(), 3);
  // Another program can lock the record number that was tried, and the header.
  TDbfFile other;
  OpenTable(other, name, pfReadWriteOpen);
  // Record 4 is the number the failed append would have received, page 0 the header. Each lock
  // ends with its braces, so the second attempt does not depend on the first.
  EXPECT_NO_THROW({ TPageLock lock(other, 4, false); });
  EXPECT_NO_THROW({ TPageLock lock(other, 0, false); });
  ExpectTableWhole(name, "index raised");
}

TEST(TableFailedWrites, ARefusedLockIsAnErrorNotALockHeld) {
  TTempFolder folder;
  const std::string name = MakeTable(folder);
  TFaultFileLayer layer;
  const os::TFileLayerScope scope(layer);
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  for (const auto answer : {os::lrFailed, os::lrLockViolation}) {
    // Set only after the table is open, so opening itself could still take its locks.
    layer.LockAnswer = answer;
    std::vector<std::uint8_t> record = Record("new");
    EXPECT_THROW(table.LockRecord(1, record.data()), EDbfError);
    EXPECT_THROW({ TPageLock lock(table, 0, false); }, EDbfError);
    if (answer == os::lrFailed) {
      // Waiting does not help a lock the system refuses.
      EXPECT_THROW(table.Insert(record.data()), EDbfError);
      EXPECT_THROW((void)TPageLock::TryPage(table, 2), EDbfError);
    } else {
      // A lock held by someone else is an ordinary outcome here and gives an empty optional; only
      // a refusal by the system raises.
      EXPECT_FALSE(TPageLock::TryPage(table, 2).has_value());
    }
  }
  // Normal lock answers have to be back before ExpectTableWhole opens the table in a shared mode.
  layer.Reset();
  table.Close();
  ExpectTableWhole(name, "locks refused");
  // Still 65 + 12 + 1 = 78 bytes: the refused insertion did not lengthen the file.
  EXPECT_EQ(ReadFileBytes(name).size(), kHeaderSize + 3 * kRecordSize + 1);
}

// Opening in a shared mode writes the header only under the header lock.
TEST(TableFailedWrites, SharedOpeningWritesNothingWithoutTheHeaderLock) {
  TTempFolder folder;
  const std::string name = MakeTable(folder);
  // Opened before the count is spoiled, so that the holder's own opening cannot correct it.
  TDbfFile holder;
  OpenTable(holder, name, pfReadWriteOpen);
  std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  bytes[4] = 7;  // a wrong count
  WriteFileBytes(name, bytes);
  {
    TPageLock headerLock(holder, 0, true);
    TDbfFile table;
    OpenTable(table, name, pfReadWriteOpen);
    // The count in memory comes from the file size, (78 - 65) / 4 = 3, and not from the 7 in the
    // header; the file itself must stay byte for byte the same while the lock is held elsewhere.
    EXPECT_EQ(table.RecordCount(), 3);
    table.Close();
    EXPECT_EQ(ReadFileBytes(name), bytes);
  }
  TDbfFile table;
  // With the header lock free again, the same opening does write the corrected count.
  OpenTable(table, name, pfReadWriteOpen);
  EXPECT_EQ(ReadLE32(ReadFileBytes(name).data() + 4), 3u);
}
