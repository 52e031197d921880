// The tag definitions a damaged CDX file still gives: every tag of the directory with its key
// expression, FOR condition and options, also when a byte of the directory leaf's redundant
// fields changed; a directory that cannot be read with its names gives none rather than
// invented ones.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/index_salvage.h"
#include "engine/index/table_indexes.h"
#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/temp_folder.h"

namespace {

TEST(CdxSalvage, TagsComeBackWithTheirExpressionsConditionsAndOptions) {
  TTempFolder folder;
  const std::string name = folder.File("f.dbf");
  CreateTable(name, xFoxPro, {{"NAME", {ftString, 24}}, {"AMOUNT", {ftFloat, 10}}}, 3);
  {
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, name, pfExclusiveOpen);
    ASSERT_NE(OpenIndex(table, "NAME", "NAME", TIndexOptions{ixUnique}, true), nullptr);
    ASSERT_NE(OpenIndex(table, "AMOUNTDESC", "AMOUNT", TIndexOptions{ixDescending}, true), nullptr);
    ASSERT_NE(OpenIndex(table, "POSITIVE", "UPPER(NAME)", {}, true, "AMOUNT > 0"), nullptr);
  }
  const std::vector<std::uint8_t> intact = ReadFileBytes(folder.File("f.cdx"));
  ASSERT_GE(intact.size(), 1024u);
  const std::size_t directory = ReadLE32(intact.data());
  struct TExpected {
    std::string Name, Expression, Condition;
    bool Unique, Descending;
  };
  const std::vector<TExpected> expected = {{"AMOUNTDESC", "AMOUNT", "", false, true},
                                           {"NAME", "NAME", "", true, false},
                                           {"POSITIVE", "UPPER(NAME)", "AMOUNT > 0", false, false}};
  const std::vector<std::pair<const char*, std::function<void(std::vector<std::uint8_t>&)>>> damages = {
      {"intact", [](auto&) {}},
      {"duplicate bits", [&](auto& b) { b[directory + 21] = 0; }},
      {"record mask", [&](auto& b) { b[directory + 15] = 0x0F; }},
      {"key count", [&](auto& b) { b[directory + 2] = 0xFF; }},
      {"free bytes", [&](auto& b) { b[directory + 12] ^= 0x10; }},
  };
  for (const auto& [what, damage] : damages) {
    SCOPED_TRACE(what);
    std::vector<std::uint8_t> bytes = intact;
    damage(bytes);
    std::vector<std::string> lost;
    const std::vector<TSalvagedOrder> orders = SalvageCdxTags(bytes, &lost);
    EXPECT_TRUE(lost.empty());
    ASSERT_EQ(orders.size(), expected.size());
    for (std::size_t i = 0; i < orders.size(); ++i) {
      EXPECT_EQ(orders[i].Name, expected[i].Name);
      EXPECT_EQ(orders[i].Expression, expected[i].Expression);
      EXPECT_EQ(orders[i].Condition, expected[i].Condition);
      EXPECT_EQ(orders[i].Options.Contains(ixUnique), expected[i].Unique) << orders[i].Name;
      EXPECT_EQ(orders[i].Options.Contains(ixDescending), expected[i].Descending) << orders[i].Name;
    }
  }
  // The names live only in the directory's keys: an entry's counts gone wrong leaves none to
  // trust, and a tag header gone leaves its name lost.
  std::vector<std::uint8_t> entry = intact;
  entry[directory + 24 + 2] = static_cast<char>(0xFF);
  EXPECT_TRUE(SalvageCdxTags(entry).empty());
  std::vector<std::uint8_t> cut(intact.begin(), intact.begin() + static_cast<std::ptrdiff_t>(directory + 512));
  std::vector<std::string> lost;
  EXPECT_TRUE(SalvageCdxTags(cut, &lost).empty());
  EXPECT_EQ(lost.size(), expected.size());
}

}  // namespace
