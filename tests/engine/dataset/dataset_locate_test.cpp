// Filter expressions, locating records and the master range of the dataset.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "platform/db/data_source.h"
#include "platform/os/file_system.h"
#include "tests/engine/dataset/dataset_test_support.h"

namespace {

// Tests a dataset over DBF tables in a temporary folder: filter expressions, the filter event,
// FindRecord, Locate, Lookup and master-detail links. Each test writes the customer table first,
// with or without indexes, then opens it through a second dataset and compares what that one
// returns with the fixed customer list or with a plain walk. Expected record numbers are positions
// in that list counted from one, so reordering or inserting customers breaks them. The initializer
// below uses the comma operator to switch the locale before main starts, and the collation cases
// depend on it.
const bool kLocaleSet = (UseGermanLocale(), true);

// Serves both as a source row for the table and as the row rebuilt from the fields during a walk,
// so the test predicates need no dataset.
struct TCustomer {
  std::string Name;
  int Number;
  std::string Town;
};

// Repeated names and towns, umlauts and letter cases; ANSI (1252) text.
const std::vector<TCustomer> kCustomers = {
    {"Meier", 17, "Bonn"},      {"m\xFCller", 3, "Berlin"}, {"Adler", 42, "Bonn"},   {"Meier", 8, "Aachen"},
    {"MEIER", 23, "Berlin"},    {"Zander", 5, "K\xF6ln"},   {"M\xFCller", 11, "Bonn"}, {"Meissner", 30, ""},
    {"Mayer", 2, "Berlin"},     {"adler", 99, "Aachen"},    {"Bauer", 64, "K\xF6ln"},  {"Me", 7, "Bonn"},
};

// Appends the customers in list order, so list position 0 becomes record 1 and "Me" becomes record
// 12. The indexes are built last, over a table that already holds a deleted record.
void MakeCustomers(const TTempFolder& folder, const std::string& table, bool indexed) {
  TDbfDataSet ds;
  PointAt(ds, folder, table);
  ds.FieldDefs().Add("NAME", ftString, 12);
  ds.FieldDefs().Add("NR", ftInteger);
  ds.FieldDefs().Add("ORT", ftString, 10);
  ds.CreateTable();
  ds.Open();
  for (const TCustomer& c : kCustomers) ds.AppendRecord({c.Name, std::to_string(c.Number), c.Town});
  // A deleted record is never found.
  ds.AppendRecord({"Meier", "1", "Gone"});
  // Acts on the current record, which is the one just appended: record 13, number 1. The Locate
  // case for NR 1 later expects nothing because of it.
  ds.Delete();
  if (indexed) {
    ds.AddIndex("BYNAME", "NAME", {});
    ds.AddIndex("BYNR", "NR", {});
  }
  ds.Close();
}

}  // namespace

// The filter expression accepts exactly the records that a walk testing each record accepts.
TEST(DatasetLocateTest, FilterExpressionSelectsWhatAWalkSelects) {
  ASSERT_TRUE(kLocaleSet);
  TTempFolder folder;
  MakeCustomers(folder, "c.dbf", true);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  struct TCase {
    std::string Filter;
    // States in plain C++ what the filter text should accept, independent of the expression
    // parser.
    std::function<bool(const TCustomer&)> Accepts;
  };
  // Precedence shows in the mixed cases. In ".NOT. NR > 10 .AND. 'n' $ ORT" the negation covers
  // only the comparison, giving numbers 3, 8, 5, 2 and 7. In the "%" case .AND. binds tighter than
  // .OR., giving 42, 30 and 64, plus 5 through the last term.
  const std::vector<TCase> cases = {
      {"NR > 10", [](const TCustomer& c) { return c.Number > 10; }},
      // Partial comparison: patterns with stars.
      {"NAME = 'Me*'", [](const TCustomer& c) { return c.Name.rfind("Me", 0) == 0; }},
      {"NAME = '*er'", [](const TCustomer& c) { return c.Name.size() >= 2 && c.Name.substr(c.Name.size() - 2) == "er"; }},
      {"NAME = 'Me'", [](const TCustomer& c) { return c.Name == "Me"; }},
      {"ORT = 'Bonn' AND NR < 20", [](const TCustomer& c) { return c.Town == "Bonn" && c.Number < 20; }},
      {"UPPER(NAME) = 'M\xDCLLER' OR ORT = 'K\xF6ln'",
       [](const TCustomer& c) { return c.Name == "M\xFCller" || c.Name == "m\xFCller" || c.Town == "K\xF6ln"; }},
      {"ORT = ''", [](const TCustomer& c) { return c.Town.empty(); }},
      {"NOT ORT = 'B*'", [](const TCustomer& c) { return c.Town.rfind("B", 0) != 0; }},
      // Ordering in the German collation: case together, umlauts beside their base letter.
      {"NAME >= 'M' AND NAME < 'N'", [](const TCustomer& c) { return c.Name[0] == 'M' || c.Name[0] == 'm'; }},
      {"NAME < 'Mz'", [](const TCustomer& c) { return std::string("AaBbMm").find(c.Name[0]) != std::string::npos; }},
      {"ORT > 'Berlin' AND ORT <= 'K\xF6ln'", [](const TCustomer& c) { return c.Town == "Bonn" || c.Town == "K\xF6ln"; }},
      // dBase's own spellings and precedence; RECNO() is the record's number in the table.
      {".NOT. NR > 10 .AND. 'n' $ ORT", [](const TCustomer& c) { return c.Number <= 10 && c.Town.find('n') != std::string::npos; }},
      {"NR % 2 = 0 .AND. -NR < -10 .OR. NR = 5", [](const TCustomer& c) { return (c.Number % 2 == 0 && c.Number > 10) || c.Number == 5; }},
      {"RECNO() <= 3", [](const TCustomer& c) { return c.Number == 17 || c.Number == 3 || c.Number == 42; }},
      {"LEN(TRIM(ORT)) = 4 .AND. !EMPTY(ORT)", [](const TCustomer& c) { return c.Town.size() == 4; }},
  };
  // The empty name means record order. Running each filter in both orders shows that an index
  // changes the sequence but not the selection; RECNO() keeps naming the physical record under
  // BYNAME too.
  for (const std::string order : {"", "BYNAME"}) {
    ds.SetIndexName(order);
    for (const TCase& test : cases) {
      // The previous case left its filter on; without this the expected list would be drawn from
      // already filtered records.
      ds.SetFiltered(false);
      std::vector<std::string> expected;
      for (ds.First(); !ds.Eof(); ds.Next()) {
        const TCustomer c{ds.FieldByName("NAME").AsString(), static_cast<int>(ds.FieldByName("NR").AsFloat()),
                          ds.FieldByName("ORT").AsString()};
        // Names repeat but numbers do not, so name and number together identify one record, and
        // comparing the lists also checks the order.
        if (test.Accepts(c)) expected.push_back(c.Name + "/" + std::to_string(c.Number));
      }
      ds.SetFilter(test.Filter);
      ds.SetFiltered(true);
      std::vector<std::string> filtered;
      for (ds.First(); !ds.Eof(); ds.Next())
        filtered.push_back(ds.FieldByName("NAME").AsString() + "/" + ds.FieldByName("NR").AsString());
      EXPECT_EQ(expected, filtered) << test.Filter << " in order '" << order << "'";
      EXPECT_EQ(static_cast<std::int32_t>(expected.size()), ds.ExactRecordCount()) << test.Filter;
    }
  }
}

TEST(DatasetLocateTest, TheFilterEventSeesOnlyWhatTheExpressionAccepted) {
  TTempFolder folder;
  MakeCustomers(folder, "c.dbf", false);
  TDbfDataSet ds;
  PointAt(ds, folder, "c.dbf");
  ds.Open();
  ds.SetFilter("ORT = 'Berlin'");
  std::vector<std::string> seen;
  ds.OnFilterRecord = [&](TDataSet& set, bool& accept) {
    seen.push_back(set.FieldByName("ORT").AsString());
    // Of the three Berlin customers, numbers 3, 23 and 2, this rejects the last, so Mayer is
    // missing from the names below although the expression accepts it.
    accept = set.FieldByName("NR").AsFloat() > 2;
  };
  ds.SetFiltered(true);
  // Switching the filter on may already call the event; only the calls made by the following walk
  // should count.
  seen.clear();
  EXPECT_EQ((std::vector<std::string>{"m\xFCller", "MEIER"}), Names(ds));
  for (const std::string& town : seen) EXPECT_EQ("Berlin", town);
  // The loop above passes on an empty list, so this proves that the event was called at all.
  EXPECT_FALSE(seen.empty());
  // A text that does not compile raises and leaves the filter as it was.
  EXPECT_ANY_THROW(ds.SetFilter("ORT = "));
  EXPECT_EQ("ORT = 'Berlin'", ds.Filter());
  EXPECT_EQ((std::vector<std::string>{"m\xFCller", "MEIER"}), Names(ds));
  ds.OnFilterRecord = nullptr;
  // FindRecord applies the filter even with filtering off.
  ds.SetFiltered(false);
  // Starts on record 1, a Bonn customer. The searches then step through the Berlin records 2, 5
  // and 9; Mayer now counts because the event is gone.
  ds.First();
  EXPECT_TRUE(ds.FindRecord(false, true));
  EXPECT_EQ("m\xFCller", ds.FieldByName("NAME").AsString());
  EXPECT_TRUE(ds.FindRecord(false, true));
  EXPECT_EQ("MEIER", ds.FieldByName("NAME").AsString());
  EXPECT_TRUE(ds.FindRecord(false, true));
  EXPECT_EQ("Mayer", ds.FieldByName("NAME").AsString());
  // No match follows record 9, and a failed search leaves the cursor where it was.
  EXPECT_FALSE(ds.FindRecord(false, true));
  EXPECT_EQ("Mayer", ds.FieldByName("NAME").AsString());
  // Restarting and going backward begins at the end of the table, so the last match, Mayer, is
  // found again.
  EXPECT_TRUE(ds.FindRecord(true, false));
  EXPECT_EQ("Mayer", ds.FieldByName("NAME").AsString());
  ds.Close();
  // A stored text that does not compile is dropped on opening.
  ds.SetFilter("NOSUCHFIELD = 1");
  // The closed dataset took the text without raising; opening succeeds and clears it.
  ds.Open();
  EXPECT_EQ("", ds.Filter());
}

// Locate through an index finds the same record as locate by walking, for every kind of key.
TEST(DatasetLocateTest, LocateThroughAnIndexFindsWhatAWalkFinds) {
  TTempFolder folder;
  MakeCustomers(folder, "indexed.dbf", true);
  MakeCustomers(folder, "plain.dbf", false);
  TDbfDataSet indexed, plain;
  PointAt(indexed, folder, "indexed.dbf");
  PointAt(plain, folder, "plain.dbf");
  indexed.Open();
  plain.Open();
  struct TCase {
    std::string Field;
    TKeyValue Value;
    TLocateOptions Options;
    std::int32_t RecNo;  // expected, 0: not found
  };
  // With several matches the lowest record number is expected: "Meier" stands in records 1 and 4
  // and gives 1, even by NR, where number 8 sorts before 17. A number key may also be given as
  // text, as "64" shows.
  const std::vector<TCase> cases = {
      {"NAME", std::string("Meier"), 0, 1},
      {"NAME", std::string("MEIER"), 0, 5},
      {"NAME", std::string("meier"), 0, 0},
      {"NAME", std::string("M\xFCller"), 0, 7},
      {"NAME", std::string("Me"), 0, 12},
      {"NAME", std::string("Mei"), loPartialKey, 1},
      {"NAME", std::string("Meis"), loPartialKey, 8},
      {"NAME", std::string("Mf"), loPartialKey, 0},
      {"NAME", std::string("m"), loPartialKey, 2},
      {"NAME", std::string("adler"), loCaseInsensitive, 3},
      {"NAME", std::string("ME"), loCaseInsensitive | loPartialKey, 1},
      {"NAME", std::string("Nobody"), 0, 0},
      {"NR", 23.0, 0, 5},
      {"NR", std::string("64"), 0, 11},
      {"NR", 1.0, 0, 0},
      {"NR", 1000.0, 0, 0},
  };
  for (const std::string order : {"", "BYNAME", "BYNR"}) {
    indexed.SetIndexName(order);
    for (const TCase& test : cases) {
      // A walk follows the order in force: case-insensitive searches walk, and find the first
      // match in that order.
      if (!order.empty() && (test.Options & loCaseInsensitive) != 0) continue;
      // The subtraction yields the case's position in the vector, which works only because the
      // loop variable is a reference into it.
      const std::string what = test.Field + " " + std::to_string(&test - cases.data()) + " order '" + order + "'";
      plain.First();
      const std::int32_t plainBefore = plain.PhysicalRecNo();
      EXPECT_EQ(test.RecNo != 0, plain.Locate(test.Field, {test.Value}, test.Options)) << what;
      EXPECT_EQ(test.RecNo != 0 ? test.RecNo : plainBefore, plain.PhysicalRecNo()) << what;
      indexed.First();
      // Read back because the first record depends on the order: by NR it is record 9, whose
      // number is 2. A failed Locate must leave the cursor there.
      const std::int32_t before = indexed.PhysicalRecNo();
      EXPECT_EQ(test.RecNo != 0, indexed.Locate(test.Field, {test.Value}, test.Options)) << what;
      EXPECT_EQ(test.RecNo != 0 ? test.RecNo : before, indexed.PhysicalRecNo()) << what;
    }
  }
  // Two key fields are walked.
  EXPECT_TRUE(indexed.Locate("NAME;ORT", {std::string("Meier"), std::string("Aachen")}, 0));
  // Both fields must match the same record: record 1 is also a Meier, but from Bonn.
  EXPECT_EQ(4, indexed.PhysicalRecNo());
  // Lookup answers without moving.
  indexed.First();
  const std::int32_t first = indexed.PhysicalRecNo();
  const auto values = indexed.Lookup("NR", {11.0}, "NAME;ORT");
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ((std::vector<std::string>{"M\xFCller", "Bonn"}), *values);
  EXPECT_EQ(first, indexed.PhysicalRecNo());
  EXPECT_FALSE(indexed.Lookup("NR", {12.0}, "NAME").has_value());
}

TEST(DatasetLocateTest, TheDetailFollowsItsMastersRecord) {
  TTempFolder folder;
  MakeCustomers(folder, "c.dbf", false);
  {
    // Confined to this block so that the dataset that writes the orders is gone before another
    // opens the same table.
    TDbfDataSet orders;
    PointAt(orders, folder, "o.dbf");
    orders.FieldDefs().Add("KNR", ftInteger);
    orders.FieldDefs().Add("ITEM", ftString, 10);
    orders.CreateTable();
    orders.Open();
    for (const auto& [customer, item] : std::vector<std::pair<int, std::string>>{
             {17, "pen"}, {3, "ink"}, {17, "pad"}, {42, "cup"}, {3, "box"}, {17, "map"}})
      orders.AppendRecord({std::to_string(customer), item});
    orders.AddIndex("BYKNR", "KNR", {});
  }
  TDbfDataSet customers, orders;
  PointAt(customers, folder, "c.dbf");
  PointAt(orders, folder, "o.dbf");
  customers.Open();
  TDataSource source(&customers);
  orders.SetIndexName("BYKNR");
  orders.SetMasterSource(&source);
  // Names the field in the master; its value is matched against the key of the detail's current
  // index, here KNR.
  orders.SetMasterFields("NR");
  orders.Open();
  auto items = [&] {
    std::vector<std::string> list;
    for (orders.First(); !orders.Eof(); orders.Next()) list.push_back(orders.FieldByName("ITEM").AsString());
    return list;
  };
  EXPECT_EQ((std::vector<std::string>{"pen", "pad", "map"}), items());  // Meier, 17
  // Only the master moves; the detail gets no call of its own, and its next walk must already show
  // the new range.
  customers.Next();
  EXPECT_EQ((std::vector<std::string>{"ink", "box"}), items());  // müller, 3
  customers.Next();
  EXPECT_EQ((std::vector<std::string>{"cup"}), items());  // Adler, 42
  customers.Next();
  EXPECT_TRUE(orders.IsEmpty());  // Meier, 8: no orders
  // Without the link the whole table shows again.
  orders.SetMasterSource(nullptr);
  EXPECT_EQ(6u, items().size());
  // A master that is the detail itself, or linked to it, is refused.
  TDataSource own(&orders);
  EXPECT_ANY_THROW(orders.SetMasterSource(&own));
  TDataSource ordersSource(&orders);
  // Links orders to customers again, so that linking customers to orders next would close a loop.
  orders.SetMasterSource(&source);
  try {
    customers.SetMasterSource(&ordersSource);
    ADD_FAILURE() << "a circular link was accepted";
  } catch (const std::exception& error) {
    EXPECT_STREQ("Circular datalinks are not allowed", error.what());
  }
}
