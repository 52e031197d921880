// Key searches and ranges of the dataset in NTX orders: numbers (negative ones among them),
// dates and text, ascending and descending, over trees of several pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "platform/db/data_source.h"
#include "platform/db/date_time.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/temp_folder.h"

namespace {

// 400 records: NAME C8 with repeats, BETRAG N8.2 from -990 to 990 with repeats, DATUM D over
// three years, each value stored apart from its equals.
struct TRecord {
  std::string Name;
  double Betrag;
  std::string Datum;  // YYYYMMDD
};

// The same ten comes back after 199 rows, but with the other parity: i = 0 gives -989.75 and i =
// 199 gives -990.00. Equal amounts need 398 rows, so only i = 0 and 398 (-989.75) and i = 1 and
// 399 (590.00) repeat. Every ten from -990 to 990 thus occurs both plain and with 0.25 added.
// Names repeat after 150 rows, and days stop at 28 so that each month has them.
std::vector<TRecord> Records() {
  std::vector<TRecord> records;
  for (int i = 0; i < 400; ++i) {
    char name[16], betrag[16], datum[16];
    std::snprintf(name, sizeof name, "N%03d", (i * 37) % 150);
    const double value = ((i * 7919) % 199 - 99) * 10.0 + (i % 2 == 0 ? 0.25 : 0.0);
    std::snprintf(betrag, sizeof betrag, "%.2f", value);
    std::snprintf(datum, sizeof datum, "%04d%02d%02d", 2020 + (i * 13) % 3, 1 + (i * 5) % 12, 1 + (i * 11) % 28);
    records.push_back({name, std::stod(betrag), datum});
  }
  return records;
}

// Gives exactly Width characters: shorter text is padded on the left when Right is set and
// otherwise on the right, longer text keeps its first Width characters. Cell("17", 5, true) is
// three blanks and 17.
std::string Cell(const std::string& Text, std::size_t Width, bool Right) {
  std::string cell(Width, ' ');
  cell.replace(Right ? Width - std::min(Width, Text.size()) : 0, std::min(Width, Text.size()), Text, 0, Width);
  return cell;
}

// Rows mirrors the table: record n is Rows[n - 1], and a test that posts a record has to add it
// here too, or Sorted no longer matches the file. Folder is declared before Ds, so the dataset is
// destroyed before its folder.
struct TSearchTable {
  TTempFolder Folder;
  std::vector<TRecord> Rows = Records();
  TDbfDataSet Ds;

  TSearchTable() {
    std::vector<std::string> lines;
    for (const TRecord& r : Rows) {
      char betrag[16];
      std::snprintf(betrag, sizeof betrag, "%.2f", r.Betrag);
      lines.push_back(Cell(r.Name, 8, false) + Cell(betrag, 8, true) + r.Datum);
    }
    WriteFileBytes(Folder.File("t.dbf"), TableBytes(0x03, 0, {{"NAME", 'C', 8}, {"BETRAG", 'N', 8, 2}, {"DATUM", 'D', 8}}, lines));
    Ds.SetFilePath(Folder.Path());
    Ds.SetTableName("t.dbf");
    Ds.Open();
    Ds.AddIndex("name.ntx", "NAME", {});
    Ds.AddIndex("betrag.ntx", "BETRAG", {});
    Ds.AddIndex("datum.ntx", "DATUM", {});
    Ds.AddIndex("down.ntx", "BETRAG", {ixDescending});
  }

  // The records in an independent sort by a key (equal keys in record order), descending when asked.
  template <typename Key>
  std::vector<std::int32_t> Sorted(Key KeyOf, bool Descending = false) const {
    std::vector<std::int32_t> order;
    for (std::int32_t i = 1; i <= static_cast<std::int32_t>(Rows.size()); ++i) order.push_back(i);
    // Descending swaps the operands instead of turning the finished list around. The stable sort
    // then leaves equal keys in record order both ways: records 1 and 399, both -989.75, stand as
    // 1, 399 in either direction.
    std::stable_sort(order.begin(), order.end(), [&](std::int32_t A, std::int32_t B) {
      return Descending ? KeyOf(Rows[static_cast<std::size_t>(B - 1)]) < KeyOf(Rows[static_cast<std::size_t>(A - 1)])
                        : KeyOf(Rows[static_cast<std::size_t>(A - 1)]) < KeyOf(Rows[static_cast<std::size_t>(B - 1)]);
    });
    return order;
  }
  // Goes through whatever order and range are set on the dataset at the moment, and leaves it at
  // the end.
  std::vector<std::int32_t> Walk() {
    std::vector<std::int32_t> records;
    for (Ds.First(); !Ds.Eof(); Ds.Next()) records.push_back(Ds.PhysicalRecNo());
    return records;
  }
  std::vector<std::int32_t> WalkBack() {
    std::vector<std::int32_t> records;
    for (Ds.Last(); !Ds.Bof(); Ds.Prior()) records.push_back(Ds.PhysicalRecNo());
    return records;
  }
};

double Betrag(const TRecord& R) { return R.Betrag; }
std::string Datum(const TRecord& R) { return R.Datum; }
std::string Name(const TRecord& R) { return R.Name; }

// The first record of the sorted order whose key passes Accept; 0 for none.
template <typename Key, typename Accept>
std::int32_t FirstWhere(const TSearchTable& T, const std::vector<std::int32_t>& Order, Key KeyOf, Accept Passes) {
  // A plain scan of the independently sorted list, so the expected record owes nothing to the tree
  // under test.
  for (const std::int32_t recNo : Order)
    if (Passes(KeyOf(T.Rows[static_cast<std::size_t>(recNo - 1)]))) return recNo;
  return 0;
}

}  // namespace

TEST(NtxDataset, KeySearchesFindTheFirstRecordTheSearchAsksFor) {
  TSearchTable t;
  const auto byBetrag = t.Sorted(Betrag);
  const auto down = t.Sorted(Betrag, true);
  const auto byDatum = t.Sorted(Datum);
  const auto byName = t.Sorted(Name);
  // Greater means further along in the walking order, so on down.ntx stGreaterEqual expects the
  // first amount <= the key and stGreater the first one below it: past -980.0 comes -989.75.
  // Amounts are accepted as numbers or text, dates year first or day first. -505.0 and 2019-01-01
  // are not stored, hence 0 for none. N0425 is longer than the stored names and leads to N043.
  const struct {
    const char* Order;
    TKeyValue Key;
    TSearchKeyType Type;
    std::int32_t Expected;
  } cases[] = {
      {"betrag.ntx", -990.0, stEqual, FirstWhere(t, byBetrag, Betrag, [](double V) { return V == -990.0; })},
      {"betrag.ntx", -505.0, stEqual, 0},
      {"betrag.ntx", -500.0, stGreaterEqual, FirstWhere(t, byBetrag, Betrag, [](double V) { return V >= -500.0; })},
      {"betrag.ntx", -499.75, stGreater, FirstWhere(t, byBetrag, Betrag, [](double V) { return V > -499.75; })},
      {"betrag.ntx", 0.25, stGreater, FirstWhere(t, byBetrag, Betrag, [](double V) { return V > 0.25; })},
      {"betrag.ntx", std::string("10.25"), stEqual, FirstWhere(t, byBetrag, Betrag, [](double V) { return V == 10.25; })},
      {"betrag.ntx", 5000.0, stGreaterEqual, 0},
      {"down.ntx", 0.0, stGreaterEqual, FirstWhere(t, down, Betrag, [](double V) { return V <= 0.0; })},
      {"down.ntx", -980.0, stGreater, FirstWhere(t, down, Betrag, [](double V) { return V < -980.0; })},
      {"down.ntx", 990.25, stEqual, FirstWhere(t, down, Betrag, [](double V) { return V == 990.25; })},
      {"datum.ntx", std::string("2021-06-12"), stGreaterEqual, FirstWhere(t, byDatum, Datum, [](const std::string& D) { return D >= "20210612"; })},
      {"datum.ntx", std::string("15.03.2022"), stGreater, FirstWhere(t, byDatum, Datum, [](const std::string& D) { return D > "20220315"; })},
      {"datum.ntx", std::string("2019-01-01"), stEqual, 0},
      {"name.ntx", std::string("N042"), stEqual, FirstWhere(t, byName, Name, [](const std::string& N) { return N == "N042"; })},
      {"name.ntx", std::string("N0425"), stGreaterEqual, FirstWhere(t, byName, Name, [](const std::string& N) { return N >= "N0425"; })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Order) + " case " + std::to_string(&c - cases));
    t.Ds.SetIndexName(c.Order);
    // A search that finds nothing leaves the dataset where it was.
    t.Ds.First();
    // On the second record, so that a failed search which jumped to the first one would be
    // noticed.
    t.Ds.Next();
    const std::int32_t before = t.Ds.PhysicalRecNo();
    EXPECT_EQ(t.Ds.SearchKey(c.Key, c.Type), c.Expected != 0);
    EXPECT_EQ(t.Ds.PhysicalRecNo(), c.Expected != 0 ? c.Expected : before);
  }
  // A prepared number key and a key given as text of the order's bytes.
  t.Ds.SetIndexName("betrag.ntx");
  const double value = 10.25;
  EXPECT_TRUE(t.Ds.SearchKeyPChar(t.Ds.PrepareKey(&value, etFloat), stEqual));
  EXPECT_EQ(t.Ds.PhysicalRecNo(), FirstWhere(t, byBetrag, Betrag, [](double V) { return V == 10.25; }));
  char key[101] = {};
  t.Ds.ExtractKey(key);
  // The order keeps an amount as text at the field's full width of eight, filled with zeros on the
  // left, and not with the blanks the table holds.
  EXPECT_EQ(std::string(key), "00010.25");
  t.Ds.SetIndexName("name.ntx");
  EXPECT_TRUE(t.Ds.SearchKeyPChar("N1", stGreaterEqual));
  EXPECT_EQ(t.Ds.PhysicalRecNo(), FirstWhere(t, byName, Name, [](const std::string& N) { return N >= "N1"; }));
}

TEST(NtxDataset, RangesLimitWalksCountsAndSearches) {
  TSearchTable t;
  // Low and High are given in walking order, as SetRange takes them, so they change places for the
  // descending order. LowValue and HighValue are the lesser and the greater bound in every case,
  // for the plain comparison below. Dates are compared as the stored YYYYMMDD text.
  const struct {
    const char* Order;
    TKeyValue Low, High;
    bool Descending;
    bool Dates;
    double LowValue, HighValue;
    const char* LowDate;
    const char* HighDate;
  } cases[] = {
      {"betrag.ntx", -505.0, 300.25, false, false, -505.0, 300.25, "", ""},
      {"betrag.ntx", -990.0, -990.0, false, false, -990.0, -990.0, "", ""},
      {"betrag.ntx", 991.0, 2000.0, false, false, 991.0, 2000.0, "", ""},
      // In walking order: from the greater amount down.
      {"down.ntx", 300.25, -505.0, true, false, -505.0, 300.25, "", ""},
      {"datum.ntx", std::string("2020-11-30"), std::string("2021-02-01"), false, true, 0, 0, "20201130", "20210201"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Order) + " case " + std::to_string(&c - cases));
    t.Ds.SetIndexName(c.Order);
    t.Ds.SetRange(c.Low, c.High);
    std::vector<std::int32_t> expected;
    if (c.Dates) {
      for (const std::int32_t recNo : t.Sorted(Datum)) {
        const std::string& d = t.Rows[static_cast<std::size_t>(recNo - 1)].Datum;
        if (d >= c.LowDate && d <= c.HighDate) expected.push_back(recNo);
      }
    } else {
      for (const std::int32_t recNo : t.Sorted(Betrag, c.Descending)) {
        const double v = t.Rows[static_cast<std::size_t>(recNo - 1)].Betrag;
        if (v >= c.LowValue && v <= c.HighValue) expected.push_back(recNo);
      }
    }
    // From -505 to 300.25 lie the 81 tens from -500 to 300, each plain and with 0.25, so 162
    // records. The range at -990.0 holds record 200 alone, and the one from 991 up is empty: both
    // walks must then end at once and the count be 0.
    EXPECT_EQ(t.Walk(), expected);
    std::vector<std::int32_t> back = expected;
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(t.WalkBack(), back);
    EXPECT_EQ(t.Ds.RecordCount(), static_cast<std::int32_t>(expected.size()));
    if (!expected.empty()) {
      // Searches stay inside the range: past its end they find nothing, its low end is its first record.
      const TKeyValue past = c.Dates ? TKeyValue(std::string("2030-01-01")) : TKeyValue(c.Descending ? -5000.0 : 5000.0);
      EXPECT_FALSE(t.Ds.SearchKey(past, stGreaterEqual));
      EXPECT_TRUE(t.Ds.SearchKey(c.Low, stGreaterEqual));
      // The bound itself need not be stored: -505 leads to -500.0, the first amount inside the
      // range.
      EXPECT_EQ(t.Ds.PhysicalRecNo(), expected.front());
      // Record numbers count within the range here, so its size is the number of its last record.
      t.Ds.SetRecNo(static_cast<std::int32_t>(expected.size()));
      EXPECT_EQ(t.Ds.PhysicalRecNo(), expected.back());
    }
    t.Ds.CancelRange();
    EXPECT_EQ(t.Ds.RecordCount(), 400);
  }
  // A range on text keys, given shorter than the key, and a record appended into it.
  t.Ds.SetIndexName("name.ntx");
  t.Ds.SetRangePChar("N100", "N109");
  // Computed from Rows anew at each call, so the same lambda gives the expected walk before and
  // after the append.
  const auto inRange = [&] {
    std::vector<std::int32_t> records;
    for (const std::int32_t recNo : t.Sorted(Name)) {
      const std::string& n = t.Rows[static_cast<std::size_t>(recNo - 1)].Name;
      if (n >= "N100" && n <= "N109") records.push_back(recNo);
    }
    return records;
  };
  EXPECT_EQ(t.Walk(), inRange());
  t.Ds.Append();
  t.Ds.FieldByName("NAME").SetAsString("N105");
  t.Ds.FieldByName("BETRAG").SetAsFloat(-1);
  t.Ds.FieldByName("DATUM").SetAsDateTime(*TryEncodeDate(2021, 1, 1));
  t.Ds.Post();
  // The mirror of the posted record. As record 401 it must come after the other N105 entries.
  t.Rows.push_back({"N105", -1, "20210101"});
  EXPECT_EQ(t.Walk(), inRange());
  EXPECT_EQ(t.Ds.RecordCount(), static_cast<std::int32_t>(inRange().size()));
}

// A detail table walked in an NTX order on its link field shows the records of its master's
// current record, negative numbers among the keys, and all of them again without the link.
TEST(NtxDataset, TheDetailFollowsItsMasterThroughAnNtxOrder) {
  TTempFolder folder;
  // NR is four wide and the detail's KNR five, so the same number is stored as different text in
  // the two tables. The link has to match them by value.
  WriteFileBytes(folder.File("m.dbf"), TableBytes(0x03, 0, {{"NR", 'N', 4}}, {"  17", "  -3", "  42", "   8"}));
  std::vector<std::string> details;
  const std::vector<std::pair<int, std::string>> rows{{17, "pen"}, {-3, "ink"}, {17, "pad"}, {42, "cup"}, {-3, "box"}, {17, "map"}};
  for (const auto& [customer, item] : rows) details.push_back(Cell(std::to_string(customer), 5, true) + Cell(item, 10, false));
  WriteFileBytes(folder.File("d.dbf"), TableBytes(0x03, 0, {{"KNR", 'N', 5}, {"ITEM", 'C', 10}}, details));
  TDbfDataSet master, detail;
  for (auto& [ds, name] : {std::pair<TDbfDataSet*, const char*>{&master, "m.dbf"}, {&detail, "d.dbf"}}) {
    ds->SetFilePath(folder.Path());
    ds->SetTableName(name);
  }
  master.Open();
  detail.Open();
  detail.AddIndex("knr.ntx", "KNR", {});
  TDataSource source(&master);
  detail.SetMasterSource(&source);
  detail.SetMasterFields("NR");
  detail.SetIndexName("knr.ntx");
  // Walks the detail from its start each time. The test does nothing to the detail after moving
  // the master, so the new set of records must follow from the link alone.
  const auto items = [&] {
    std::vector<std::string> list;
    for (detail.First(); !detail.Eof(); detail.Next()) list.push_back(detail.FieldByName("ITEM").AsString());
    return list;
  };
  EXPECT_EQ(items(), (std::vector<std::string>{"pen", "pad", "map"}));
  master.Next();
  EXPECT_EQ(items(), (std::vector<std::string>{"ink", "box"}));
  master.Next();
  EXPECT_EQ(items(), (std::vector<std::string>{"cup"}));
  master.Next();
  // Customer 8 has no detail records, which must give an empty detail and not the records of a
  // neighbouring key.
  EXPECT_TRUE(detail.IsEmpty());
  detail.SetMasterSource(nullptr);
  // The whole order by value: both records of -3 first, then the three of 17, then 42, equal
  // numbers in record order.
  EXPECT_EQ(items(), (std::vector<std::string>{"ink", "box", "pen", "pad", "map", "cup"}));
}
