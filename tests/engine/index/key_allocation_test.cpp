/*
 * Checks that producing a record's key and comparing it with another makes no heap allocation, for
 * a character, an integer and a descending float tag. Each tag evaluates its expression once
 * beforehand, and counting stops before the expectations, which may allocate themselves.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "engine/index/index_file.h"
#include "tests/engine/expr/allocation_counter.h"
#include "tests/engine/expr/memory_table.h"

TEST(KeyAllocation, ProducingAndComparingKeysAllocatesNothing) {
  TDbfFile table;
  CreateMemoryTable(table, [](TDbfFieldDefs& defs) {
    defs.Add("NAME", ftString, 20);
    defs.Add("NUM", ftInteger);
    defs.Add("AMOUNT", ftFloat, 10)->SetPrecision(2);
  });
  TIndexFile index(&table);
  index.SetFileName("keys.mdx");
  index.SetMode(pfMemoryCreate);
  index.Open();
  index.CreateIndex("UPPER(NAME)", "NAME", {});
  index.CreateIndex("NUM", "NUM", {});
  index.CreateIndex("AMOUNT", "AMOUNT", {ixDescending});
  std::vector<std::uint8_t> first = EmptyRecord(table);
  std::vector<std::uint8_t> second = EmptyRecord(table);
  // The records differ in each tag's field, so no comparison below may give 0: Smith against
  // Jones, 42 against a NUM left as EmptyRecord made it, an AMOUNT left so against 3.5.
  table.SetFieldData(0, ftString, "Smith", first.data(), false);
  table.SetFieldData(0, ftString, "Jones", second.data(), false);
  const std::int32_t num = 42;
  table.SetFieldData(1, ftInteger, &num, first.data(), false);
  const double amount = 3.5;
  table.SetFieldData(2, ftFloat, &amount, second.data(), false);
  // Allocated before counting starts, so the copy below adds nothing to the count.
  std::vector<std::uint8_t> kept(kKeyBufferSize);
  for (std::int32_t tag = 0; tag < 3; ++tag) {
    index.SelectTag(tag);
    index.ExtractKeyFromBuffer(first.data());  // compiles lazily parts of the evaluation once
    gAllocations = 0;
    gCounting = true;
    std::memcpy(kept.data(), index.ExtractKeyFromBuffer(first.data()), static_cast<std::size_t>(index.KeyLen()));
    const int order = index.CompareKeys(kept.data(), index.ExtractKeyFromBuffer(second.data()));
    gCounting = false;
    EXPECT_EQ(gAllocations, 0) << tag;
    EXPECT_NE(order, 0) << tag;
  }
}
