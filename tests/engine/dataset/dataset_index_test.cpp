// Index orders through the dataset: administration, the order in force, ranges, key searches,
// and the current record across changes of the order and of the tree.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/index_file.h"
#include "engine/table/table_file.h"
#include "platform/os/file_system.h"
#include "tests/engine/dataset/dataset_test_support.h"

namespace {

const bool kLocaleSet = (UseGermanLocale(), true);

// Customers: surname and number; the names are ANSI (1252) text.
const std::vector<std::string> kNames = {"Zeller", "m\xFCller", "Meier", "\xC4rger", "adam", "Bauer", "Mayer"};

void MakeCustomers(const TTempFolder& folder, const std::vector<std::string>& names = kNames) {
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.FieldDefs().Add("NAME", ftString, 12);
  ds.FieldDefs().Add("NR", ftInteger);
  ds.CreateTable();
  ds.Open();
  for (std::size_t i = 0; i < names.size(); ++i) ds.AppendRecord({names[i], std::to_string(100 - i)});
  ds.Close();
}

std::vector<std::string> NamesBackwards(TDbfDataSet& ds) {
  std::vector<std::string> names;
  for (ds.Last(); !ds.Bof(); ds.Prior()) names.insert(names.begin(), ds.FieldByName("NAME").AsString());
  return names;
}

std::string Current(TDbfDataSet& ds) { return ds.FieldByName("NAME").AsString(); }

// Moves to the record of that name in the order in force.
void GoTo(TDbfDataSet& ds, const std::string& name) {
  for (ds.First(); !ds.Eof(); ds.Next())
    if (Current(ds) == name) return;
  FAIL() << "no record " << name;
}

const std::vector<std::string> kByName = {"adam", "\xC4rger", "Bauer", "Mayer", "Meier", "m\xFCller", "Zeller"};

}  // namespace

TEST(DatasetIndexTest, AddIndexCreatesTheProductionIndexAndListsItsTags) {
  ASSERT_TRUE(kLocaleSet);
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  std::vector<std::string> names;
  ds.GetIndexNames(names);
  EXPECT_TRUE(names.empty());
  ds.AddIndex("FIELDA", "nr", {});
  EXPECT_TRUE(os::FileExists(folder.File("c.mdx")));
  EXPECT_TRUE(ds.DbfFile()->MdxFlag());
  ds.AddIndex("FIELDB", "NAME", {});
  ds.GetIndexNames(names);
  EXPECT_EQ((std::vector<std::string>{"FIELDA", "FIELDB"}), names);
  // Adding changes no order.
  EXPECT_EQ("", ds.IndexName());
  ASSERT_EQ(2, ds.IndexDefs().Count());
  EXPECT_EQ("FIELDA", ds.IndexDefs().Items(0).Name());
  EXPECT_EQ("NR", ds.IndexDefs().Items(0).Expression());
  EXPECT_TRUE(ds.IndexDefs().Items(0).Temporary());
  EXPECT_EQ("NAME", ds.IndexDefs().Items(1).SortField());
  std::vector<std::string> files;
  ds.GetFileNames(files, dfIndex);
  EXPECT_EQ((std::vector<std::string>{folder.File("c.mdx")}), files);

  // Read-back definitions go with the close and come again with the file.
  ds.Close();
  EXPECT_EQ(0, ds.IndexDefs().Count());
  ds.Open();
  EXPECT_EQ(2, ds.IndexDefs().Count());
  EXPECT_EQ(nullptr, ds.IndexDefs().GetIndexByName("fielda"));
  ASSERT_NE(nullptr, ds.IndexDefs().GetIndexByField(" name "));
  EXPECT_EQ("FIELDB", ds.IndexDefs().GetIndexByField("name")->Name());

  ds.DeleteIndex("FIELDA");
  ds.GetIndexNames(names);
  EXPECT_EQ((std::vector<std::string>{"FIELDB"}), names);
  ds.DeleteIndex("FIELDB");
  EXPECT_FALSE(os::FileExists(folder.File("c.mdx")));
  EXPECT_FALSE(ds.DbfFile()->MdxFlag());
}

TEST(DatasetIndexTest, ChangingTheOrderKeepsTheCurrentRecord) {
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  ds.AddIndex("FIELDB", "NAME", {});
  ds.AddIndex("FIELDA", "NR", {});
  GoTo(ds, "Meier");
  ds.SetIndexName("fieldb");
  EXPECT_EQ("Meier", Current(ds));
  // German collation: umlauts beside their base letter, upper and lower case together.
  EXPECT_EQ(kByName, Names(ds));
  EXPECT_EQ(kByName, NamesBackwards(ds));
  GoTo(ds, "Bauer");
  ds.SetIndexFieldNames("nr");
  EXPECT_EQ("FIELDA", ds.IndexName());
  EXPECT_EQ("NR", ds.IndexFieldNames());
  EXPECT_EQ("Bauer", Current(ds));
  EXPECT_EQ((std::vector<std::string>{"Mayer", "Bauer", "adam", "\xC4rger", "Meier", "m\xFCller", "Zeller"}), Names(ds));
  GoTo(ds, "Zeller");
  ds.SetIndexName("");
  EXPECT_EQ("Zeller", Current(ds));
  EXPECT_EQ(kNames, Names(ds));
  // An unknown name is physical order, without an error.
  GoTo(ds, "adam");
  ds.SetIndexName("NOSUCH");
  EXPECT_EQ("", ds.IndexName());
  EXPECT_EQ("adam", Current(ds));
  EXPECT_EQ(kNames, Names(ds));
}

TEST(DatasetIndexTest, AStoredOrderWhoseIndexIsGoneOpensInPhysicalOrder) {
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  ds.AddIndex("FIELDB", "NAME", {});
  ds.SetIndexName("FIELDB");
  ds.Close();
  ds.Open();
  EXPECT_EQ("FIELDB", ds.IndexName());
  EXPECT_EQ(kByName, Names(ds));
  ds.Close();
  // As a structure change leaves the table: no index file and no flag.
  os::DeleteFile(folder.File("c.mdx"));
  {
    TDbfFile table;
    table.SetFileName(folder.File("c.dbf"));
    table.SetMode(pfExclusiveOpen);
    table.Open();
    table.SetMdxFlag(false);
  }
  ds.Open();
  EXPECT_EQ("", ds.IndexName());
  EXPECT_EQ(kNames, Names(ds));
}

// A post that changes the key moves the record within the order; it stays current and the
// records around it are those of its new place.
TEST(DatasetIndexTest, EditingTheKeyMovesTheRecordAndItStaysCurrent) {
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  ds.AddIndex("FIELDB", "NAME", {});
  ds.SetIndexName("FIELDB");
  GoTo(ds, "Bauer");
  const std::int32_t recNo = ds.PhysicalRecNo();
  ds.Edit();
  ds.FieldByName("NAME").SetAsString("Schmidt");
  ds.Post();
  EXPECT_EQ("Schmidt", Current(ds));
  EXPECT_EQ(recNo, ds.PhysicalRecNo());
  ds.Next();
  EXPECT_EQ("Zeller", Current(ds));
  ds.Prior();
  ds.Prior();
  EXPECT_EQ("m\xFCller", Current(ds));
  // A new record lands at its place and is current.
  ds.Append();
  ds.FieldByName("NAME").SetAsString("Busch");
  ds.Post();
  EXPECT_EQ("Busch", Current(ds));
  ds.Prior();
  EXPECT_EQ("\xC4rger", Current(ds));
  EXPECT_EQ((std::vector<std::string>{"adam", "\xC4rger", "Busch", "Mayer", "Meier", "m\xFCller", "Schmidt", "Zeller"}),
            Names(ds));
  // Deleting the current record moves on to the next one in the order.
  GoTo(ds, "Meier");
  ds.Delete();
  EXPECT_EQ("m\xFCller", Current(ds));
  EXPECT_EQ(7, ds.ExactRecordCount());
  EXPECT_EQ("m\xFCller", Current(ds));
}

TEST(DatasetIndexTest, BookmarksFindTheirRecordAfterTheTreeChanged) {
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  ds.AddIndex("FIELDB", "NAME", {});
  ds.SetIndexName("FIELDB");
  GoTo(ds, "Meier");
  const TBookmark meier = ds.GetBookmark();
  // Many keys before it split the leaves, so every estimated position shifts.
  for (int i = 0; i < 300; ++i) ds.AppendRecord({"Aa" + std::to_string(1000 + i)});
  ds.GotoBookmark(meier);
  EXPECT_EQ("Meier", Current(ds));
  ds.Next();
  EXPECT_EQ("m\xFCller", Current(ds));
  ds.Refresh();
  EXPECT_EQ("m\xFCller", Current(ds));
}

TEST(DatasetIndexTest, RangesRestrictTheOrderToTheirKeys) {
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  ds.AddIndex("FIELDB", "NAME", {});
  ds.AddIndex("FIELDA", "NR", {});
  // Physical order: nothing happens.
  ds.SetRange(std::string("B"), std::string("M"));
  EXPECT_EQ(kNames, Names(ds));
  ds.SetIndexName("FIELDB");
  EXPECT_EQ(12, ds.KeySize());
  ds.SetRange(std::string("B"), std::string("Mayer"));
  EXPECT_EQ((std::vector<std::string>{"Bauer", "Mayer"}), Names(ds));
  EXPECT_EQ((std::vector<std::string>{"Bauer", "Mayer"}), NamesBackwards(ds));
  ds.SetRangePChar("\xC4", "Meier");
  EXPECT_EQ((std::vector<std::string>{"\xC4rger", "Bauer", "Mayer", "Meier"}), Names(ds));
  // Above every key: empty.
  ds.SetRange(std::string("zz"), std::string("zzz"));
  EXPECT_TRUE(ds.IsEmpty());
  ds.CancelRange();
  EXPECT_EQ(kByName, Names(ds));
  // Numbers: the records numbered 96 to 98.
  ds.SetIndexName("FIELDA");
  ds.SetRange(96.0, 98.0);
  EXPECT_EQ((std::vector<std::string>{"adam", "\xC4rger", "Meier"}), Names(ds));
  // With the range on FIELDA, FIELDB and back again: the range is still there.
  ds.SetIndexName("FIELDB");
  EXPECT_EQ(kByName, Names(ds));
  ds.SetIndexName("FIELDA");
  EXPECT_EQ((std::vector<std::string>{"adam", "\xC4rger", "Meier"}), Names(ds));
}

TEST(DatasetIndexTest, SearchKeyFindsExactAndNearestKeys) {
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  EXPECT_FALSE(ds.SearchKey(std::string("Meier"), stEqual));
  ds.AddIndex("FIELDB", "NAME", {});
  ds.AddIndex("FIELDA", "NR", {});
  ds.SetIndexName("FIELDB");
  GoTo(ds, "Zeller");
  EXPECT_TRUE(ds.SearchKey(std::string("Meier"), stEqual));
  EXPECT_EQ("Meier", Current(ds));
  // Not there: false, and the current record stays.
  EXPECT_FALSE(ds.SearchKey(std::string("Me"), stEqual));
  EXPECT_EQ("Meier", Current(ds));
  // A shorter text finds the first key not below it padded with blanks.
  EXPECT_TRUE(ds.SearchKey(std::string("Me"), stGreaterEqual));
  EXPECT_EQ("Meier", Current(ds));
  EXPECT_TRUE(ds.SearchKeyPChar("Mayer", stGreater));
  EXPECT_EQ("Meier", Current(ds));
  EXPECT_TRUE(ds.SearchKeyPChar("b", stGreaterEqual));
  EXPECT_EQ("Bauer", Current(ds));
  EXPECT_FALSE(ds.SearchKey(std::string("zzz"), stGreaterEqual));
  EXPECT_FALSE(ds.SearchKey(TKeyValue{}, stGreaterEqual));
  char key[101];
  ds.ExtractKey(key);
  EXPECT_EQ(std::string("Bauer       "), key);
  ds.SetIndexName("FIELDA");
  EXPECT_TRUE(ds.SearchKey(97.0, stEqual));
  EXPECT_EQ("\xC4rger", Current(ds));
  EXPECT_TRUE(ds.SearchKey(std::string("99"), stEqual));
  EXPECT_EQ("m\xFCller", Current(ds));
}

// Another program appends to the shared table: its records show at their places in the order.
TEST(DatasetIndexTest, AppendsOfAnotherProcessShowInTheOrder) {
  TTempFolder folder;
  MakeCustomers(folder);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  ds.AddIndex("FIELDB", "NAME", {});
  ds.SetIndexName("FIELDB");
  GoTo(ds, "Mayer");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 1;
    try {
      TDbfDataSet other;
      PointAt(other, folder, "c.dbf");
      other.Open();
      other.AppendRecord({"Maier"});
      for (int i = 0; i < 200; ++i) other.AppendRecord({"B" + std::to_string(100 + i)});
      other.AppendRecord({"Zorn"});
      other.Close();
      status = 0;
    } catch (...) {
    }
    _exit(status);
  }
  int status = -1;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ds.Refresh();
  EXPECT_EQ("Mayer", Current(ds));
  ds.Prior();
  EXPECT_EQ("Maier", Current(ds));
  const std::vector<std::string> names = Names(ds);
  ASSERT_EQ(kNames.size() + 202, names.size());
  EXPECT_EQ("adam", names[0]);
  EXPECT_EQ("B100", names[2]);
  EXPECT_EQ("Bauer", names[202]);
  EXPECT_EQ("Zorn", names.back());
  EXPECT_EQ(names.size(), static_cast<std::size_t>(ds.ExactRecordCount()));
}

TEST(DatasetIndexTest, IndexDefinitionsAreCreatedWithTheTableAndOpenedWithIt) {
  TTempFolder folder;
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.FieldDefs().Add("NAME", ftString, 12);
  ds.FieldDefs().Add("NR", ftInteger);
  TDbfIndexDef& byName = ds.IndexDefs().Add();
  byName.SetName(" byname ");
  byName.SetExpression("upper(name)");
  TDbfIndexDef& byNumber = ds.IndexDefs().Add();
  byNumber.SetName("nr.ndx");
  byNumber.SetExpression("NR");
  ds.CreateTable();
  EXPECT_TRUE(os::FileExists(folder.File("c.mdx")));
  EXPECT_TRUE(os::FileExists(folder.File("NR.NDX")));
  ds.SetIndexName("BYNAME");
  ds.Open();
  for (const std::string name : {"b", "C", "a"}) ds.AppendRecord({name, std::to_string(name[0])});
  EXPECT_EQ((std::vector<std::string>{"a", "b", "C"}), Names(ds));
  // The NDX file was opened with the table and kept current.
  ds.SetIndexName("NR.NDX");
  EXPECT_EQ((std::vector<std::string>{"C", "a", "b"}), Names(ds));
  std::vector<std::string> files;
  ds.GetAllIndexFiles(files);
  EXPECT_EQ((std::vector<std::string>{"NR.NDX"}), files);
  ds.CloseIndexFile("NR.NDX");
  EXPECT_EQ("", ds.IndexName());
  std::vector<std::string> names;
  ds.GetIndexNames(names);
  EXPECT_EQ((std::vector<std::string>{"BYNAME"}), names);
  ds.OpenIndexFile("NR.NDX");
  ds.GetIndexNames(names);
  // Index files are listed under the name they were opened with, resolved against the folder.
  EXPECT_EQ((std::vector<std::string>{"BYNAME", folder.File("NR.NDX")}), names);
  EXPECT_EQ(2, ds.IndexDefs().Count());
}

// Records read in index order come from the table's held blocks: the dataset's own edit shows at
// once, shared or not; another program's edit once the dataset refreshes or starts over.
TEST(DatasetIndexTest, RecordsReadInIndexOrderShowEveryChange) {
  TTempFolder folder;
  MakeCustomers(folder);
  auto numbers = [](TDbfDataSet& ds) {
    std::vector<std::string> all;
    for (ds.First(); !ds.Eof(); ds.Next()) all.push_back(ds.FieldByName("NR").AsString());
    return all;
  };
  for (const bool exclusive : {true, false}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    TDbfDataSet ds;
    PointAt(ds, folder, "c.dbf");
    ds.SetExclusive(exclusive);
    ds.Open();
    if (exclusive) ds.AddIndex("FIELDB", "NAME", {});
    ds.SetIndexName("FIELDB");
    const std::vector<std::string> before = numbers(ds);
    GoTo(ds, "Bauer");
    ds.Edit();
    ds.FieldByName("NR").SetAsString(exclusive ? "501" : "502");
    ds.Post();
    std::vector<std::string> expected = before;
    expected[2] = exclusive ? "501" : "502";  // Bauer is the third by name
    EXPECT_EQ(expected, numbers(ds));
    if (exclusive) continue;

    TDbfDataSet other;
    PointAt(other, folder, "c.dbf");
    other.Open();
    for (other.First(); other.FieldByName("NAME").AsString() != "Meier"; other.Next()) {
    }
    auto otherSets = [&other](const std::string& number) {
      other.Edit();
      other.FieldByName("NR").SetAsString(number);
      other.Post();
    };
    GoTo(ds, "Meier");
    otherSets("503");
    ds.Refresh();
    EXPECT_EQ("503", ds.FieldByName("NR").AsString());
    otherSets("504");
    expected[4] = "504";  // Meier is the fifth
    EXPECT_EQ(expected, numbers(ds));
  }
}
