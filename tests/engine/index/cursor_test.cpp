/*
 * Checks the two ways of walking a table: TDbfCursor in record number order and TIndexCursor in
 * the key order of a tag. Both start from a place before the first or after the last entry, so a
 * walk is First and then Next until it fails, or Last and then Prev. The last test covers how
 * search values are turned into keys of the selected tag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/cursor.h"
#include "engine/index/index_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "tests/engine/dataset/dataset_test_support.h"

namespace {

// An open dataset on a table of `count` records, whose table file the cursors walk.
struct TTable {
  // Declared before DataSet so that it is destroyed after it, when the dataset no longer uses the
  // files.
  TTempFolder Folder;
  TDbfDataSet DataSet;
  explicit TTable(int count) {
    PointAt(DataSet, Folder, "c.dbf");
    DataSet.FieldDefs().Add("N", ftInteger);
    DataSet.FieldDefs().Add("S", ftString, 10);
    DataSet.CreateTable();
    DataSet.Open();
    // S cycles through three letters, so keys repeat: record 1 gets b, record 2 c, record 3 a,
    // record 4 b again.
    for (int i = 1; i <= count; ++i) DataSet.AppendRecord({std::to_string(i), std::string(1, static_cast<char>('a' + i % 3))});
  }
};

std::vector<std::int32_t> Walk(TIndexCursor& cursor) {
  std::vector<std::int32_t> records;
  cursor.First();
  while (cursor.Next()) records.push_back(cursor.GetPhysicalRecno());
  return records;
}

}  // namespace

TEST(DbfCursorTest, EmptyTableStopsAtBothEnds) {
  TTable table(0);
  TDbfCursor cursor(table.DataSet.DbfFile());
  EXPECT_EQ(0, cursor.GetPhysicalRecno());
  cursor.First();
  EXPECT_FALSE(cursor.Next());
  EXPECT_EQ(1, cursor.GetPhysicalRecno());
  // On an empty table Last lands on 0, whereas with three records it lands on 4, one past the end.
  cursor.Last();
  EXPECT_EQ(0, cursor.GetPhysicalRecno());
  EXPECT_FALSE(cursor.Prev());
  EXPECT_EQ(0, cursor.GetPhysicalRecno());
  EXPECT_EQ(0, cursor.GetSequentialRecordCount());
}

TEST(DbfCursorTest, WalksPhysicalOrderBothWays) {
  TTable table(3);
  TDbfCursor cursor(table.DataSet.DbfFile());
  EXPECT_EQ(table.DataSet.DbfFile()->RecordSize(), cursor.RecordSize());
  EXPECT_EQ(3, cursor.GetSequentialRecordCount());
  cursor.First();
  for (int expected = 1; expected <= 3; ++expected) {
    ASSERT_TRUE(cursor.Next());
    EXPECT_EQ(expected, cursor.GetPhysicalRecno());
    EXPECT_EQ(expected, cursor.GetSequentialRecno());
  }
  EXPECT_FALSE(cursor.Next());
  EXPECT_EQ(4, cursor.GetPhysicalRecno());
  // Beyond the end, Next stays after the last record.
  cursor.SetPhysicalRecno(9);
  EXPECT_FALSE(cursor.Next());
  EXPECT_EQ(4, cursor.GetPhysicalRecno());
  cursor.Last();
  EXPECT_EQ(4, cursor.GetPhysicalRecno());
  for (int expected = 3; expected >= 1; --expected) {
    ASSERT_TRUE(cursor.Prev());
    EXPECT_EQ(expected, cursor.GetSequentialRecno());
  }
  EXPECT_FALSE(cursor.Prev());
  EXPECT_EQ(0, cursor.GetPhysicalRecno());
  cursor.SetSequentialRecno(2);
  EXPECT_EQ(2, cursor.PhysicalRecNo());
}

TEST(IndexCursorTest, EqualKeysComeOnceEachInInsertionOrder) {
  TTable table(7);
  TIndexFile* file = OpenIndex(*table.DataSet.DbfFile(), "BYS", "S", {}, true);
  file->SetIndexName("BYS");
  TIndexCursor cursor(file);
  EXPECT_FALSE(cursor.WalksPhysicalOrder());
  // Keys: b c a b c a b for records 1..7.
  EXPECT_EQ((std::vector<std::int32_t>{3, 6, 1, 4, 7, 2, 5}), Walk(cursor));
  // Past its last entry an index cursor answers -1, not the record count plus one as the table
  // cursor does.
  EXPECT_EQ(-1, cursor.GetPhysicalRecno());
  cursor.Last();
  std::vector<std::int32_t> backwards;
  while (cursor.Prev()) backwards.insert(backwards.begin(), cursor.GetPhysicalRecno());
  EXPECT_EQ((std::vector<std::int32_t>{3, 6, 1, 4, 7, 2, 5}), backwards);
  // Goes to the entry of record 7, the last one with key b, so Next has to cross to record 2, the
  // first with key c.
  cursor.SetPhysicalRecno(7);
  EXPECT_EQ(7, cursor.GetPhysicalRecno());
  ASSERT_TRUE(cursor.Next());
  EXPECT_EQ(2, cursor.GetPhysicalRecno());
}

TEST(IndexCursorTest, KeyValuesBecomeKeyBytesOfTheTag) {
  TTable table(3);
  TIndexFile* file = OpenIndex(*table.DataSet.DbfFile(), "BYN", "N", {}, true);
  OpenIndex(*table.DataSet.DbfFile(), "BYS", "S", {}, true);
  file->SetIndexName("BYN");
  TIndexCursor cursor(file);
  char buffer[101] = {};
  EXPECT_EQ(etInteger, cursor.VariantToBuffer(42.0, buffer));
  // The nine bytes not listed are zero and are compared too, so the key has to be zero-filled up
  // to 12 bytes.
  const unsigned char expected[12] = {0x36, 0x09, 0x42};
  EXPECT_EQ(0, std::memcmp(expected, buffer, 12));
  // Number keys are left as they are.
  EXPECT_STREQ("7", cursor.CheckUserKey("7", buffer));

  // The text tag (S is 10 characters): cut or padded to the key length.
  file->SetIndexName("BYS");
  // The cursor follows the tag selected in its file, so the same cursor now builds keys for S.
  char text[101] = {};
  EXPECT_EQ(etString, cursor.VariantToBuffer(std::string("abcdefghijklm"), text));
  EXPECT_STREQ("abcdefghij", text);
  EXPECT_EQ(etString, cursor.VariantToBuffer(std::string("ab"), text));
  EXPECT_STREQ("ab        ", text);
  char completed[101] = {};
  EXPECT_STREQ("ab        ", cursor.CheckUserKey("ab", completed));
  // A key that is already long enough comes back as the caller's own pointer, uncut and not
  // copied; the check compares addresses.
  const char* full = "0123456789xyz";
  EXPECT_EQ(full, cursor.CheckUserKey(full, completed));
}
