#include <gtest/gtest.h>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/cursor.h"
#include "engine/table/table_file.h"
#include "tests/engine/dataset/dataset_test_support.h"

namespace {

// An open dataset on a table of `count` records, whose table file the cursors walk.
struct TTable {
  TTempFolder Folder;
  TDbfDataSet DataSet;
  explicit TTable(int count) {
    PointAt(DataSet, Folder, "c.dbf");
    DataSet.FieldDefs().Add("N", ftInteger);
    DataSet.CreateTable();
    DataSet.Open();
    for (int i = 1; i <= count; ++i) DataSet.AppendRecord({std::to_string(i)});
  }
};

}  // namespace

TEST(DbfCursorTest, EmptyTableStopsAtBothEnds) {
  TTable table(0);
  TDbfCursor cursor(table.DataSet.DbfFile());
  EXPECT_EQ(0, cursor.GetPhysicalRecno());
  cursor.First();
  EXPECT_FALSE(cursor.Next());
  EXPECT_EQ(1, cursor.GetPhysicalRecno());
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
