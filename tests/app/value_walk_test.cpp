#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/value_walk.h"
#include "tests/app/customer_tables_fixture.h"

namespace {

struct TSeen {
  std::vector<std::vector<std::string>> Lists;
  std::vector<std::int32_t> RecNos;
};

// What the table shows, fetched record by record in the order in force: the walk must give the
// same lists and records however it reads them.
TSeen FetchedInOrder(TDbfDataSet& table, const std::vector<TField*>& fields) {
  TSeen seen;
  seen.Lists.resize(fields.size());
  for (table.First(); !table.Eof(); table.Next()) {
    seen.RecNos.push_back(table.PhysicalRecNo());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      std::vector<std::string>& list = seen.Lists[i];
      const std::string value = fields[i]->AsString();
      if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
    }
  }
  return seen;
}

std::vector<std::string> Texts(const TValueList& list) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < list.Count(); ++i) texts.emplace_back(list.Value(i));
  return texts;
}

class ValueWalk : public TCustomerTablesTest {
 protected:
  void SetUp() override {
    TCustomerTablesTest::SetUp();
    // Firma, Name, Vorname, Anrede, StrasseNr, PLZ, Ort. The first appearances in file order
    // differ from those in every order below, and two customers share a surname.
    const std::vector<std::vector<std::string>> rows = {
        {"F1", "Zorn", "Udo", "Herr", "S1", "1", "Ulm"},   {"F2", "Meier", "Eva", "Frau", "S2", "2", "Kiel"},
        {"F3", "Adler", "Udo", "Herr", "S3", "3", "Bonn"}, {"F4", "Meier", "Jan", "Herr", "S4", "4", "Ulm"},
        {"F5", "Berg", "Ida", "Frau", "S5", "5", "Aue"},   {"F6", "Kunz", "Eva", "Frau", "S6", "6", "Kiel"},
    };
    for (const auto& row : rows) AddCustomer(row);
    Dbf1.AddIndex("NAME", "Name", TIndexOptions{});
    Dbf1.AddIndex("ORTDESC", "Ort", TIndexOptions{ixDescending});
    // One customer per town: the others are not in this order at all.
    Dbf1.AddIndex("ORTEINS", "Ort", TIndexOptions{ixUnique});
    // A deleted customer is not shown (and its values are no one's to offer).
    Dbf1.First();
    while (Dbf1.FieldByName("Firma").AsString() != "F6") Dbf1.Next();
    Dbf1.Delete();
    for (const char* name : {"Firma", "Name", "Vorname", "Ort"}) Fields.push_back(&Dbf1.FieldByName(name));
  }

  std::vector<TField*> Fields;
};

TEST_F(ValueWalk, GivesWhatFetchingInTheOrderShownGives) {
  struct TCase {
    const char* Order;
    bool Search;  // only customers called Udo or living in Ulm
  };
  const TCase cases[] = {{"", false},        {"NAME", false},   {"ORTDESC", false}, {"ORTEINS", false},
                         {"NAME", true},     {"ORTEINS", true}, {"", true}};
  Dbf1.OnFilterRecord = [](TDataSet& table, bool& accept) {
    accept = table.FieldByName("Vorname").AsString() == "Udo" || table.FieldByName("Ort").AsString() == "Ulm";
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Order) + (c.Search ? " with a search" : ""));
    Dbf1.SetIndexName(c.Order);
    Dbf1.SetFiltered(c.Search);
    const TSeen expected = FetchedInOrder(Dbf1, Fields);
    ASSERT_FALSE(expected.RecNos.empty());
    Dbf1.First();
    const TValueWalk walk = WalkValues(Dbf1, Fields, true);
    EXPECT_EQ(walk.RecNos, expected.RecNos);
    ASSERT_EQ(walk.Lists.size(), Fields.size());
    for (std::size_t i = 0; i < Fields.size(); ++i) EXPECT_EQ(Texts(walk.Lists[i]), expected.Lists[i]) << i;
    // The table stays in its order and search, on the last record shown, at its end.
    EXPECT_EQ(Dbf1.IndexName(), c.Order);
    EXPECT_EQ(Dbf1.Filtered(), c.Search);
    EXPECT_TRUE(Dbf1.Eof());
    EXPECT_EQ(Dbf1.PhysicalRecNo(), expected.RecNos.back());
    Dbf1.Prior();
    EXPECT_EQ(Dbf1.PhysicalRecNo(), expected.RecNos[expected.RecNos.size() - 2]);
    // Without values the records are still counted.
    const TValueWalk countOnly = WalkValues(Dbf1, Fields, false);
    EXPECT_EQ(countOnly.RecNos, expected.RecNos);
    for (const TValueList& list : countOnly.Lists) EXPECT_EQ(list.Count(), 0u);
  }
}

TEST_F(ValueWalk, ATableShowingNoRecordInAnOrderGivesNothing) {
  Dbf1.SetIndexName("NAME");
  for (Dbf1.First(); !Dbf1.Eof();) Dbf1.Delete();
  const TValueWalk walk = WalkValues(Dbf1, Fields, true);
  EXPECT_TRUE(walk.RecNos.empty());
  for (const TValueList& list : walk.Lists) EXPECT_EQ(list.Count(), 0u);
  EXPECT_TRUE(Dbf1.Eof());
  EXPECT_EQ(Dbf1.IndexName(), "NAME");
}

}  // namespace
