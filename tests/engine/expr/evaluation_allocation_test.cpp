/*
 * Checks that a compiled expression runs over a record without touching the heap. One record is
 * filled field by field for a table held in memory; each text is then compiled, run once, and run
 * ten more times while gCounting makes gAllocations count. Compiling must allocate, which guards
 * against a dead counter, and the ten runs must not.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/expr/table_expr.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "tests/engine/expr/allocation_counter.h"
#include "tests/engine/expr/memory_table.h"

namespace {

TEST(EvaluationAllocationTest, RunningACompiledExpressionAllocatesNothing) {
  TDbfFile table;
  CreateMemoryTable(table, [](TDbfFieldDefs& defs) {
    defs.Add("NAME", ftString, 20);
    defs.Add("NUM", ftInteger);
    defs.Add("AMOUNT", ftFloat, 10)->SetPrecision(2);
    defs.Add("BORN", ftDate);
    defs.Add("OK", ftBoolean);
  });
  std::vector<std::uint8_t> record = EmptyRecord(table);
  table.SetFieldData(0, ftString, "Smith", record.data(), false);
  const std::int32_t num = 42;
  table.SetFieldData(1, ftInteger, &num, record.data(), false);
  const double amount = 3.5;
  table.SetFieldData(2, ftFloat, &amount, record.data(), false);
  const double born = *TryEncodeDate(2024, 3, 7);
  table.SetFieldData(3, ftDate, &born, record.data(), false);

  const char* const texts[] = {
      "STR(NUM * 2, 6) + SUBSTR(NAME, 1, 3) + DTOS(BORN)",
      "AMOUNT * 2 > 3 AND NOT OK OR NUM = 42",
      "STR(AMOUNT / 3, 12, 4) + STR(NUM)",
      "UPPER(NAME) = 'SMITH' AND LOWER(NAME) <> 'x'",
      "NAME = '*MIT*' OR NAME = 'sm*'",
      "IIF(ROUND(AMOUNT, 1) > 3, LEFT(NAME, 3), RIGHT(NAME, 3)) + DTOC(BORN) + PADL(TRIM(NAME), 25)",
      ".NOT. DELETED() .AND. YEAR(BORN) = 2024 .AND. 'mi' $ NAME .AND. -NUM < 0",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    TDbfParser parser(&table);
    // Partial matching makes the stars in '*MIT*' and 'sm*' act as wildcards, so that path is
    // measured too.
    parser.SetPartialMatch(true);
    // Compiling allocates, which shows the counter works.
    gAllocations = 0;
    gCounting = true;
    parser.ParseExpression(text);
    gCounting = false;
    EXPECT_GT(gAllocations.load(), 0);
    // This run is left uncounted because result buffers may still grow in it; later runs over the
    // same record have to reuse them.
    parser.ExtractFromBuffer(record.data());
    gAllocations = 0;
    gCounting = true;
    for (int i = 0; i < 10; ++i) parser.ExtractFromBuffer(record.data());
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
  }
}

}  // namespace
