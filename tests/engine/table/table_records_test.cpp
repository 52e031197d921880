/*
 * Exercises a table's record operations: appending, locked edits, delete and recall notices,
 * zapping, and opening and closing in several modes. A test typically builds a small table as raw
 * bytes, drives it through TDbfFile and reads the bytes back, so that the header, the records and
 * the end byte are checked apart from the engine's own reading. Index handling is observed through
 * a fake index that logs its calls and refuses or fails on demand, which shows how a half-finished
 * change is undone. File contents are mostly compared after the table has been closed or has left
 * its scope; checks made while a shared table is still open test what reaches the file at once.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/table/byte_order.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/table_file.h"
#include "engine/table/table_index_file.h"
#include "platform/os/local_time.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/failing_stream.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// An index that remembers the records it holds and can be told to refuse or to fail writing.
class TFakeIndex : public TTableIndexFile {
 public:
  explicit TFakeIndex(std::string Name) : FName(std::move(Name)) {}

  // Holds record numbers, not key values. Tests may fill it by hand to stand for keys that were
  // there before.
  std::set<std::int32_t> Keys;
  bool RefuseInsert = false;
  bool FailWrite = false;
  bool RefuseUpdate = false;
  bool RefuseRecall = false;
  // Calls in the order they came. Each is logged before the refusal switches are looked at, so a
  // refused call appears here too.
  std::vector<std::string> Calls;
  bool Opened = true;

  bool Insert(std::int32_t RecNo, const std::uint8_t*) override {
    Calls.push_back("insert " + std::to_string(RecNo));
    if (RefuseInsert) return false;
    Keys.insert(RecNo);
    // A failed write still returns true and keeps the key. The table can learn of it through
    // WriteError() alone, and has to delete the key again.
    FWriteError = FailWrite;
    return true;
  }
  void Delete(std::int32_t RecNo, const std::uint8_t*) override {
    Calls.push_back("delete " + std::to_string(RecNo));
    Keys.erase(RecNo);
  }
  // Both images need at least four bytes: the first is the deletion mark and is skipped, the next
  // three are CODE. Changing " abc" to " xyz" in record 1 logs "update 1 abc>xyz", and undoing it
  // logs "update 1 xyz>abc".
  bool Update(std::int32_t RecNo, const std::uint8_t* Prev, const std::uint8_t* New) override {
    Calls.push_back("update " + std::to_string(RecNo) + " " + std::string(reinterpret_cast<const char*>(Prev) + 1, 3) +
                    ">" + std::string(reinterpret_cast<const char*>(New) + 1, 3));
    return !RefuseUpdate;
  }
  void RecordDeleted(std::int32_t RecNo, const std::uint8_t*) override {
    Calls.push_back("deleted " + std::to_string(RecNo));
  }
  bool RecordRecalled(std::int32_t RecNo, const std::uint8_t*) override {
    Calls.push_back("recalled " + std::to_string(RecNo));
    return !RefuseRecall;
  }
  // The index name in the message lets a test tell which of several indexes refused the key.
  void InsertError() override { throw EDbfError("Key violation in " + FName); }
  bool WriteError() const override { return FWriteError; }
  void ResetWriteError() override { FWriteError = false; }
  void Clear() override {
    Calls.push_back("clear");
    Keys.clear();
  }
  void Flush() override {}
  void Open() override { Opened = true; }
  void Close() override { Opened = false; }
  void TryExclusive() override { Calls.push_back("try exclusive"); }
  void EndExclusive() override { Calls.push_back("end exclusive"); }
  bool ForceClose() const override { return false; }
  void GetIndexNames(std::vector<std::string>& AList) override { AList.push_back(FName); }

 private:
  std::string FName;
  bool FWriteError = false;
};

// Registers a new fake index with the table, which owns it.
TFakeIndex* AddFakeIndex(TDbfFile& Table, const std::string& Name, bool IsProduction) {
  auto index = std::make_unique<TFakeIndex>(Name);
  // The plain pointer is taken before the move, which empties the unique_ptr. It is valid just as
  // long as the table keeps the index.
  TFakeIndex* fake = index.get();
  Table.AddIndexFile(std::move(index), IsProduction);
  return fake;
}

// A level-4 table with one 3-character field "CODE" and the given records.
std::string MakeCodeTable(const TTempFolder& Folder, const std::vector<std::string>& Records = {}) {
  const std::string name = Folder.File("codes.dbf");
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"CODE", 'C', 3}}, Records));
  return name;
}

// A record image for the CODE table: a blank deletion mark, then the code cut or padded to three
// characters. "abc" gives " abc", and "a" would give " a" followed by two blanks.
std::vector<std::uint8_t> Record(const std::string& Code) {
  std::vector<std::uint8_t> record(4, ' ');
  std::memcpy(record.data() + 1, Code.data(), std::min<std::size_t>(Code.size(), 3));
  return record;
}

}  // namespace

TEST(TableRecords, AppendingToAnEmptyTable) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder);
  // 65 bytes: the fixed part of 32, one field descriptor of 32 and the byte that ends the
  // descriptors. The first record starts right after them.
  const std::size_t headerSize = 32 + 32 + 1;
  for (const TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen}) {
    // The file is written anew for each mode, as the second pass would otherwise start with the
    // two records of the first.
    WriteFileBytes(name, TableBytes(0x03, 0x57, {{"CODE", 'C', 3}}, {}));
    TDbfFile table;
    OpenTable(table, name, mode);
    std::vector<std::uint8_t> record = Record("abc");
    EXPECT_EQ(table.Insert(record.data()), 1);
    if (mode == pfReadWriteOpen) {
      // Shared: the header is in the file at once; the record covers the end byte.
      const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
      EXPECT_EQ(ReadLE32(bytes.data() + 4), 1u);
      EXPECT_EQ(bytes.size(), headerSize + 4);
      EXPECT_EQ(bytes.back(), 'c');
    }
    record = Record("def");
    EXPECT_EQ(table.Insert(record.data()), 2);
    EXPECT_EQ(table.RecordCount(), 2);
    table.Close();
    const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
    EXPECT_EQ(ReadLE32(bytes.data() + 4), 2u) << int(mode);
    // Both modes end at 65 + 8 = 73 bytes, with no end byte after the records. This has to be an
    // ASSERT, because the next line builds a string from an iterator at headerSize.
    ASSERT_EQ(bytes.size(), headerSize + 8) << int(mode);
    EXPECT_EQ(std::string(bytes.begin() + headerSize, bytes.end()), " abc def");
  }
}

TEST(TableRecords, EveryHeaderWriteStampsTodayAndTheEndByte) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc"});
  {
    // A count the file does not hold makes the opening correct the header (an opening alone
    // writes nothing).
    std::vector<std::uint8_t> counted = ReadFileBytes(name);
    // The header now claims two records while the file holds one.
    counted[4] = 2;
    WriteFileBytes(name, counted);
    TDbfFile table;
    OpenTable(table, name, pfExclusiveOpen);
  }
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  const os::TLocalTime today = os::LocalTime();
  // The year is kept in one byte as an offset from 1900, so 2024 is stored as 124.
  EXPECT_EQ(bytes[1], (today.FYear - 1900) % 256);
  EXPECT_EQ(bytes[2], today.FMonth);
  EXPECT_EQ(bytes[3], today.FDay);
  EXPECT_EQ(bytes.back(), 0x1A);
  // Header 65, one record of 4 and the end byte: 70 bytes, so the correction adds no room for the
  // record that was wrongly counted.
  EXPECT_EQ(bytes.size(), 65u + 4 + 1);
}

TEST(TableRecords, ReadOnlyOpeningLeavesTheFileAlone) {
  TTempFolder folder;
  std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x57, {{"CODE", 'C', 3}}, {"abc", "def"});
  // A count of 9 over two records. An exclusive opening would correct the header; here the table
  // must report 2 and still leave the wrong 9 in the file.
  bytes[4] = 9;
  const std::string name = folder.File("ro.dbf");
  WriteFileBytes(name, bytes);
  {
    TDbfFile table;
    OpenTable(table, name, pfReadOnly);
    EXPECT_EQ(table.RecordCount(), 2);
  }
  EXPECT_EQ(ReadFileBytes(name), bytes);
}

TEST(TableRecords, ZapCutsTheFileToItsHeader) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc", "def", "ghi"});
  auto index = std::make_unique<TFakeIndex>("CODE");
  // The table destroys the index at the end of the inner scope, so all checks through this pointer
  // stay inside it.
  TFakeIndex* fake = index.get();
  {
    TDbfFile table;
    OpenTable(table, name, pfExclusiveOpen);
    table.AddIndexFile(std::move(index), false);
    fake->Keys = {1, 2, 3};
    table.Zap();
    EXPECT_EQ(table.RecordCount(), 0);
    EXPECT_TRUE(fake->Keys.empty());
    // The sole entry is the clear: registering the index inserted no keys for the three existing
    // records, which is why Keys is filled by hand above.
    EXPECT_EQ(fake->Calls, std::vector<std::string>{"clear"});
    std::vector<std::uint8_t> record = Record("new");
    // Numbering starts at 1 again after a zap. The second zap then has to remove a record appended
    // in the same session.
    EXPECT_EQ(table.Insert(record.data()), 1);
    table.Zap();
  }
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  ASSERT_EQ(bytes.size(), 65u + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  EXPECT_EQ(ReadLE32(bytes.data() + 4), 0u);
}

TEST(TableRecords, InitialRecordImage) {
  TTempFolder folder;
  const std::string name = folder.File("init.dbf");
  CreateTable(name, xBaseVII, {{"Name", {ftString, 5}}, {"Qty", {ftFloat, 0}}, {"Id", {ftAutoInc, 0}}});
  TDbfFile table;
  OpenTable(table, name, pfExclusiveOpen);
  // The deletion mark, Name, Qty and Id. Qty was asked for with size 0 and gets 18 characters; Id
  // takes 4 binary bytes.
  ASSERT_EQ(table.RecordSize(), 1 + 5 + 18 + 4);
  // The filler 0xEE occurs nowhere in the expected image, so a byte that InitRecord leaves
  // untouched shows up in the comparison.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), 0xEE);
  table.InitRecord(record.data());
  std::vector<std::uint8_t> expected(1 + 5 + 18, ' ');
  // Text fields start as blanks, but the binary Id starts as four zero bytes.
  expected.insert(expected.end(), 4, 0);
  EXPECT_EQ(record, expected);

  // At level 25 every nullable field starts null; bits that belong to no field stay clear, as
  // Visual FoxPro keeps them.
  const std::string fox = folder.File("nulls.dbf");
  std::vector<std::uint8_t> bytes = TableBytes(0x30, 0x03, {{"A", 'C', 2}, {"_NULLFLAGS", '0', 1}, {"Y", 'Y', 8}}, {});
  // Sets the flag byte in the descriptor of A, the first field, and so makes A nullable; Y stays
  // as it is.
  bytes[32 + 18] = 0x02;
  WriteFileBytes(fox, bytes);
  TDbfFile foxTable;
  OpenTable(foxTable, fox, pfExclusiveOpen);
  std::vector<std::uint8_t> foxRecord(12, 0xEE);
  foxTable.InitRecord(foxRecord.data());
  // Twelve bytes: the mark, two blanks for A, the null flags, and eight zero bytes for Y. Just the
  // bit of A is set in the flags.
  EXPECT_EQ(foxRecord, (std::vector<std::uint8_t>{' ', ' ', ' ', 0x01, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TableRecords, AutoIncrementValuesComeFromTheHeader) {
  TTempFolder folder;
  const std::string name = folder.File("auto.dbf");
  CreateTable(name, xBaseVII, {{"Name", {ftString, 5}}, {"Id", {ftAutoInc, 0}}});
  // Another program left the next value at 41.
  std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  // A level-7 field descriptor is 48 bytes long, so the added 48 steps from the descriptor of Name
  // to the same place in that of Id.
  bytes[110 + 48] = 41;
  WriteFileBytes(name, bytes);
  // The file is deliberately not rewritten between the passes. The exclusive pass hands out 41 and
  // 42 and leaves 43; the shared pass continues with 43 and 44 and leaves 45.
  for (const TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen}) {
    TDbfFile table;
    OpenTable(table, name, mode);
    std::vector<std::uint8_t> record(10);
    for (int i = 0; i < 2; ++i) {
      table.InitRecord(record.data());
      // Insert puts the value into the caller's buffer as well, which is where the check below
      // reads it. Id starts at offset 6, after the mark and five characters of Name; 41 appears
      // there as 80 00 00 29 in hex.
      table.Insert(record.data());
      const std::uint32_t expected = (mode == pfExclusiveOpen ? 41u : 43u) + static_cast<std::uint32_t>(i);
      // Big-endian with the top bit inverted.
      EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 6, record.end()),
                (std::vector<std::uint8_t>{0x80, 0, 0, static_cast<std::uint8_t>(expected)}))
          << int(mode);
    }
    table.Close();
    EXPECT_EQ(ReadFileBytes(name)[110 + 48], mode == pfExclusiveOpen ? 43 : 45);
  }
}

TEST(TableRecords, LockFieldIsStampedOnAppendAndEdit) {
  TTempFolder folder;
  const std::string name = folder.File("stamped.dbf");
  CreateTable(name, xBaseIV, {{"Name", {ftString, 5}}, {"_DBASELOCK", {ftString, 12}}});
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  ASSERT_NE(table.LockField(), nullptr);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  table.InitRecord(record.data());
  // Points into the record's own storage, so the vector must not be resized while it is used.
  // Bytes 0 and 1 hold the counter, 5 to 7 the date and 8 to 11 the start of the user name.
  const std::uint8_t* stamp = record.data() + 6;
  // A new record's counter starts from the blanks of the initial image.
  const int counter = ReadLE16(stamp);
  const std::int32_t recNo = table.Insert(record.data());
  const os::TLocalTime now = os::LocalTime();
  EXPECT_EQ(ReadLE16(stamp), counter + 1);
  EXPECT_EQ(stamp[5], (now.FYear - 1900) % 256);
  EXPECT_EQ(stamp[6], now.FMonth);
  EXPECT_EQ(stamp[7], now.FDay);
  const std::string user = DbfGlobals().UserName().substr(0, 4);
  std::string expectedName = user;
  // A user name shorter than four characters is padded with blanks; a longer one was already cut
  // by substr.
  expectedName.resize(4, ' ');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(stamp) + 8, 4), expectedName);

  // Locking for an edit stamps again and writes the stamp at once.
  table.LockRecord(recNo, record.data());
  EXPECT_EQ(ReadLE16(stamp), counter + 2);
  // Record 1 starts at 97 = 32 + 2 * 32 + 1, and the stamp lies 6 bytes into it. The low byte of
  // the counter comes first, hence the mask.
  EXPECT_EQ(ReadFileBytes(name)[97 + 6], (counter + 2) & 0xFF);
  table.UnlockRecord(recNo, record.data());
}

TEST(TableRecords, RecordLockedByAnotherProgramFailsAtOnce) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc", "def"});
  TDbfFile first;
  TDbfFile second;
  OpenTable(first, name, pfReadWriteOpen);
  OpenTable(second, name, pfReadWriteOpen);
  std::vector<std::uint8_t> buffer(4);
  // Locking also reads the record into the buffer, so the caller edits what the file holds at that
  // moment.
  first.LockRecord(2, buffer.data());
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), " def");
  try {
    second.LockRecord(2, buffer.data());
    FAIL() << "a locked record was locked twice";
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Record locked.");
  }
  // The lock covers one record, not the table: record 1 can still be locked while record 2 is
  // held.
  second.LockRecord(1, buffer.data());
  second.UnlockRecord(1, buffer.data());

  // The edit is written on unlocking, and the lock is free again.
  buffer = Record("xyz");
  first.UnlockRecord(2, buffer.data());
  second.LockRecord(2, buffer.data());
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), " xyz");
  // PrevBuffer keeps the image read when the lock was taken, so it shows the other table's edit
  // and not the old " def".
  EXPECT_EQ(std::string(second.PrevBuffer(), second.PrevBuffer() + 4), " xyz");
  second.UnlockRecord(2, buffer.data());
}

TEST(TableRecords, RefusedKeysUndoTheAppend) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc"});
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  TFakeIndex* a = AddFakeIndex(table, "FIRST", true);
  TFakeIndex* b = AddFakeIndex(table, "SECOND", false);
  // Index names are found without regard to case, and an unknown name gives a null pointer rather
  // than an exception.
  EXPECT_EQ(table.GetIndexByName("second"), b);
  EXPECT_EQ(table.GetIndexByName("First"), a);
  EXPECT_EQ(table.GetIndexByName("third"), nullptr);

  b->RefuseInsert = true;
  std::vector<std::uint8_t> record = Record("dup");
  try {
    table.Insert(record.data());
    FAIL() << "refused keys were appended";
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Key violation in SECOND");
  }
  // FIRST had already taken the key for record 2 when SECOND refused, so its key has to be deleted
  // again. Without that it would point to a record that does not exist.
  EXPECT_EQ(a->Calls, (std::vector<std::string>{"insert 2", "delete 2"}));
  EXPECT_TRUE(a->Keys.empty());
  EXPECT_EQ(table.RecordCount(), 1);
  // The shared file is read while the table is still open: the count on disk must be back at 1
  // too, or other programs would see a record that was never appended.
  EXPECT_EQ(ReadLE32(ReadFileBytes(name).data() + 4), 1u);

  // The failed write of an index undoes the same way, with its own message.
  b->RefuseInsert = false;
  b->FailWrite = true;
  try {
    table.Insert(record.data());
    FAIL();
  } catch (const EDbfWriteError& error) {
    EXPECT_STREQ(error.what(), "Error while writing occurred; indexes probably corrupted. (Disk full?)");
  }
  EXPECT_TRUE(a->Keys.empty());
  // The index whose write failed takes its own key back too.
  EXPECT_TRUE(b->Keys.empty());
  // The error state is cleared once it has been reported. If it stuck, the next append could fail
  // although nothing is wrong any more.
  EXPECT_FALSE(table.WriteError());

  // The number tried stays free for the next append.
  b->FailWrite = false;
  EXPECT_EQ(table.Insert(record.data()), 2);
  EXPECT_EQ(a->Keys, std::set<std::int32_t>{2});
}

TEST(TableRecords, FailedRecordWriteRestoresCountAndKeys) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc"});
  // Starts from the bytes of the file, after which the table works on the stream alone. The test
  // shares ownership, so it can still look at the bytes after the table has closed.
  auto stream = std::make_shared<TFailingStream>(ReadFileBytes(name));
  TDbfFile table;
  table.SetStream(stream);
  table.SetMode(pfMemoryOpen);
  table.Open();
  TFakeIndex* fake = AddFakeIndex(table, "CODE", false);

  // Switched on after opening and registering the index, so that the append is what fails.
  stream->FailWrites = true;
  std::vector<std::uint8_t> record = Record("new");
  try {
    table.Insert(record.data());
    FAIL() << "a failed write passed";
  } catch (const EDbfWriteError& error) {
    EXPECT_STREQ(error.what(), "Error while writing occurred. (Disk full?)");
  }
  EXPECT_TRUE(fake->Keys.empty());
  EXPECT_FALSE(table.WriteError());
  // This is the header in memory. A count left at 2 here would make the next append take number 3
  // instead of 2.
  EXPECT_EQ(ReadLE32(table.Header() + 4), 1u);
  stream->FailWrites = false;
  EXPECT_EQ(table.Insert(record.data()), 2);
  table.Close();
  EXPECT_EQ(ReadLE32(stream->Bytes().data() + 4), 2u);
}

TEST(TableRecords, RefusedUpdateRestoresEarlierIndexesAndKeepsTheLock) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc"});
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  TFakeIndex* a = AddFakeIndex(table, "FIRST", false);
  TFakeIndex* b = AddFakeIndex(table, "SECOND", false);

  std::vector<std::uint8_t> buffer(4);
  table.LockRecord(1, buffer.data());
  buffer = Record("xyz");
  b->RefuseUpdate = true;
  EXPECT_THROW(table.UnlockRecord(1, buffer.data()), EDbfError);
  // The undo is another Update with the two images swapped, so an index needs no separate
  // operation for it.
  EXPECT_EQ(a->Calls, (std::vector<std::string>{"update 1 abc>xyz", "update 1 xyz>abc"}));
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  EXPECT_EQ(std::string(bytes.begin() + 65, bytes.begin() + 69), " abc");
  TDbfFile other;
  OpenTable(other, name, pfReadWriteOpen);
  // The refused edit leaves the record locked by its editor, who can correct the cause and unlock
  // again with the same buffer.
  EXPECT_THROW(other.LockRecord(1, buffer.data()), EDbfError);

  b->RefuseUpdate = false;
  table.UnlockRecord(1, buffer.data());
  EXPECT_NO_THROW(other.LockRecord(1, buffer.data()));
  // The second table reads the record afresh when it locks it, which shows that the repeated
  // unlock wrote the edit.
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), " xyz");
}

TEST(TableRecords, RefusedRecallDeletesAgainInEarlierIndexes) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc"});
  TDbfFile table;
  OpenTable(table, name, pfExclusiveOpen);
  TFakeIndex* a = AddFakeIndex(table, "FIRST", false);
  TFakeIndex* b = AddFakeIndex(table, "SECOND", false);
  std::vector<std::uint8_t> record = Record("abc");
  table.RecordDeleted(1, record.data());
  b->RefuseRecall = true;
  EXPECT_THROW(table.RecordRecalled(1, record.data()), EDbfError);
  // FIRST had accepted the recall and is told of the deletion once more. SECOND refused it and so
  // has nothing to take back, which is why its log ends with the recall.
  EXPECT_EQ(a->Calls, (std::vector<std::string>{"deleted 1", "recalled 1", "deleted 1"}));
  EXPECT_EQ(b->Calls, (std::vector<std::string>{"deleted 1", "recalled 1"}));
}

TEST(TableRecords, CloseDropsTheProductionIndexAndKeepsOthers) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc"});
  TDbfFile table;
  OpenTable(table, name, pfExclusiveOpen);
  // The returned pointer is not kept, because closing the table drops the production index.
  AddFakeIndex(table, "TAG", true);
  TFakeIndex* other = AddFakeIndex(table, "codes.ndx", false);
  table.Close();
  EXPECT_EQ(table.MdxFile(), nullptr);
  EXPECT_EQ(table.IndexFiles().size(), 1u);
  EXPECT_EQ(table.GetIndexByName("TAG"), nullptr);
  EXPECT_EQ(table.GetIndexByName("CODES.NDX"), other);
  EXPECT_FALSE(other->Opened);
  // Opening again opens the index files that stayed registered.
  OpenTable(table, name, pfExclusiveOpen);
  EXPECT_TRUE(other->Opened);
}

TEST(TableRecords, TemporaryExclusiveAccessSwitchesTheIndexFiles) {
  TTempFolder folder;
  const std::string name = MakeCodeTable(folder, {"abc"});
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  TFakeIndex* fake = AddFakeIndex(table, "TAG", true);
  {
    TDbfFile other;
    OpenTable(other, name, pfReadWriteOpen);
    // With the table open elsewhere this does not throw: access stays shared and the index files
    // are not told to switch.
    table.TryExclusive();
    EXPECT_TRUE(table.IsSharedAccess());
    EXPECT_TRUE(fake->Calls.empty());
  }
  table.TryExclusive();
  EXPECT_EQ(table.Mode(), pfExclusiveOpen);
  // Returns to the mode held before TryExclusive, and the index hears of both changes in the same
  // order as the table.
  table.EndExclusive();
  EXPECT_EQ(table.Mode(), pfReadWriteOpen);
  EXPECT_EQ(fake->Calls, (std::vector<std::string>{"try exclusive", "end exclusive"}));
}

// Two processes appending to one shared table at the same time get distinct record numbers and
// lose nothing.
TEST(TableRecords, ConcurrentAppendsFromTwoProcesses) {
  TTempFolder folder;
  const std::string name = folder.File("shared.dbf");
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"WHO", 'C', 1}, {"SEQ", 'N', 5}}, {}));
  constexpr int kPerProcess = 300;
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    // The parent forks before it opens a table itself, so each child has its own file handle and
    // the two compete for the locks as separate programs do.
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      int status = 0;
      try {
        TDbfFile table;
        OpenTable(table, name, pfReadWriteOpen);
        for (int i = 0; i < kPerProcess; ++i) {
          std::string seq = std::to_string(i);
          // Seven bytes: the mark, the writer's letter and the number right-aligned in five. For
          // the second child and i = 42 this is " B   42".
          std::string record = std::string(" ") + static_cast<char>('A' + child) + std::string(5 - seq.size(), ' ') + seq;
          table.Insert(reinterpret_cast<std::uint8_t*>(record.data()));
        }
      } catch (...) {
        // An exception must not travel on into the test framework in the child, which would then
        // go on running tests as a second copy. It becomes an exit status that the parent checks.
        status = 1;
      }
      // The table has already closed at the end of the try block. _exit then skips the destructors
      // of objects copied from the parent, such as the temporary folder, and the framework's own
      // ending.
      _exit(status);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  TDbfFile table;
  OpenTable(table, name, pfReadOnly);
  EXPECT_EQ(table.RecordCount(), 2 * kPerProcess);
  EXPECT_EQ(ReadLE32(table.Header() + 4), 2u * kPerProcess);
  std::map<char, std::vector<int>> seen;
  std::vector<std::uint8_t> record(7);
  // Lists the records just when the count is wrong, to show which ones were lost or doubled.
  if (table.RecordCount() != 2 * kPerProcess) {
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
      table.ReadRecord(recNo, record.data());
      std::printf("%d [%s]\n", recNo, std::string(record.begin(), record.end()).c_str());
    }
  }
  for (int recNo = 1; recNo <= 2 * kPerProcess; ++recNo) {
    ASSERT_EQ(table.ReadRecord(recNo, record.data()), 7);
    // std::stoi skips the leading blanks of the right-aligned number.
    seen[static_cast<char>(record[1])].push_back(std::stoi(std::string(record.begin() + 2, record.end())));
  }
  for (const char who : {'A', 'B'}) {
    ASSERT_EQ(seen[who].size(), static_cast<std::size_t>(kPerProcess)) << who;
    // The numbers are compared in record order without sorting. The two writers may interleave
    // freely, but the records of each must stand in the order it appended them.
    for (int i = 0; i < kPerProcess; ++i) EXPECT_EQ(seen[who][static_cast<std::size_t>(i)], i) << who;
  }
}

TEST(TableRecords, ProductionIndexOpensThroughTheTablesOpener) {
  TTempFolder folder;
  const std::string name = folder.File("linked.dbf");
  std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x57, {{"CODE", 'C', 3}}, {"abc"});
  // Byte 28 of the header tells that the table has a production index, so opening the table looks
  // for one.
  bytes[28] = 1;
  WriteFileBytes(name, bytes);
  // The content does not matter, since the opener returns a fake without reading it. The capital
  // extension checks that the opener is given the name as it is on disk.
  WriteFileBytes(folder.File("linked.MDX"), std::vector<std::uint8_t>(16, 0));
  std::string openedName;
  {
    TDbfFile table;
    table.SetProductionIndexOpener([&](TDbfFile&, const std::string& FileName) -> std::unique_ptr<TTableIndexFile> {
      // openedName is captured by reference and is declared outside the scope of the table, so it
      // outlives the stored opener.
      openedName = FileName;
      return std::make_unique<TFakeIndex>("FIELDA");
    });
    OpenTable(table, name, pfExclusiveOpen);
    EXPECT_EQ(openedName, folder.File("linked.MDX"));
    ASSERT_NE(table.MdxFile(), nullptr);
    EXPECT_EQ(table.GetIndexByName("fielda"), table.MdxFile());
    EXPECT_FALSE(table.ForceClose());
  }
  // Closing drops the index object, but the header must go on saying that there is one, or the
  // next opening would not look for it.
  EXPECT_EQ(ReadFileBytes(name)[28], 1);
}
