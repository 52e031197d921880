#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/engine/expr/allocation_counter.h"

namespace {

const bool kLocaleSet = (UseGermanLocale(), true);

// Walks Records records (all when 0) reading every field into Texts; answers the allocations
// made meanwhile and the records walked.
std::pair<long, int> CountedWalk(TDbfDataSet& ds, std::vector<std::string>& Texts, int Records) {
  gAllocations = 0;
  gCounting = true;
  int walked = 0;
  for (ds.First(); !ds.Eof() && (Records == 0 || walked < Records); ds.Next(), ++walked) {
    for (int i = 0; i < ds.FieldCount(); ++i) ds.Fields(i).AsStringTo(Texts[static_cast<std::size_t>(i)]);
  }
  gCounting = false;
  return {gAllocations.load(), walked};
}

// A walk that reads every field into the caller's strings allocates as much for 600 records as
// for 20: nothing per record, also across the refills of the read-ahead and through translation.
TEST(WalkAllocationTest, ReadingEveryFieldAsTextAllocatesNothingPerRecord) {
  ASSERT_TRUE(kLocaleSet);
  TTempFolder folder;
  for (const bool exclusive : {false, true}) {
    SCOPED_TRACE(exclusive ? "exclusive" : "shared");
    TDbfDataSet ds;
    PointAt(ds, folder, exclusive ? "x.dbf" : "s.dbf");
    ds.SetLanguageID(0x10);  // code page 850: every text is translated
    for (const char* name : {"FIRMA", "NAME", "ORT", "EMAIL"}) ds.FieldDefs().Add(name, ftString, 45);
    ds.FieldDefs().Add("NOTE", ftMemo);
    ds.CreateTable();
    ds.SetExclusive(exclusive);
    ds.Open();
    for (int i = 0; i < 600; ++i) {
      const std::string n = std::to_string(i);
      ds.AppendRecord({"Firma M\xFCller " + n, "Name " + n, "M\xFCnchen", "kunde" + n + "@example.de"});
    }
    std::vector<std::string> texts(static_cast<std::size_t>(ds.FieldCount()));
    CountedWalk(ds, texts, 0);  // the strings grow to their size once
    const auto [few, fewWalked] = CountedWalk(ds, texts, 20);
    const auto [all, allWalked] = CountedWalk(ds, texts, 0);
    EXPECT_EQ(fewWalked, 20);
    EXPECT_EQ(allWalked, 600);
    EXPECT_EQ(all, few);
    EXPECT_EQ(texts[0], "Firma M\xFCller 599");
    EXPECT_EQ(texts[2], "M\xFCnchen");
    EXPECT_EQ(texts[4], "");
    ds.Close();
  }
}

}  // namespace
