// New and rebuilt NTX orders: laid out from their sorted keys in full pages, as Clipper lays
// them out, and kept current afterwards like any other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/index/ntx_check.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/ntx_layout.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/index/ntx_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace {

std::string WriterFile(const std::string& Name) { return std::string(PELMARIN_NTX_FIXTURES "/ntx300/") + Name; }

// Every page of the tree under Root, decoded, by its offset.
std::vector<std::pair<std::uint32_t, TNtxNode>> TreePages(const std::vector<std::uint8_t>& Bytes) {
  TNtxHeader header;
  EXPECT_EQ(DecodeNtxHeader(Bytes.data(), static_cast<std::int64_t>(Bytes.size()), header), "");
  std::vector<std::pair<std::uint32_t, TNtxNode>> pages;
  std::vector<std::uint32_t> pending{header.Root};
  while (!pending.empty()) {
    const std::uint32_t page = pending.back();
    pending.pop_back();
    TNtxNode node;
    EXPECT_EQ(DecodeNtxPage(Bytes.data() + page, header, page, static_cast<std::int64_t>(Bytes.size()), node), "");
    if (!node.IsLeaf()) pending.insert(pending.end(), node.Children.begin(), node.Children.end());
    pages.emplace_back(page, std::move(node));
  }
  return pages;
}

// The pages a tree of Count entries fills when every page but the last of each level is full.
std::int64_t FullTreePages(std::int64_t Count, std::int64_t MaxKeys) {
  std::int64_t pages = 0;
  for (;;) {
    const std::int64_t level = Count / (MaxKeys + 1) + 1;
    pages += level;
    if (level == 1) return pages;
    Count = level - 1;
  }
}

}  // namespace

// Over the writer's own table our new orders hold the same pages at the same places as the
// writer's: full leaves, the last two shared out, the root behind them.
TEST(NtxFill, NewOrdersAreLaidOutAsTheirWriterLaysThemOut) {
  TTempFolder folder;
  for (const char* file : {"adressen.dbf", "adressen.dbt"}) std::filesystem::copy_file(WriterFile(file), folder.File(file));
  {
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, folder.File("adressen.dbf"), pfExclusiveOpen);
    OpenIndex(table, "name.ntx", "NAME", {}, true);
    OpenIndex(table, "betrag.ntx", "BETRAG", {}, true);
  }
  for (const char* name : {"name.ntx", "betrag.ntx"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> ours = ReadFileBytes(folder.File(name));
    const std::vector<std::uint8_t> theirs = ReadFileBytes(WriterFile(name));
    EXPECT_EQ(ours.size(), theirs.size());
    const auto ourPages = TreePages(ours);
    const auto theirPages = TreePages(theirs);
    ASSERT_EQ(ourPages.size(), theirPages.size());
    for (std::size_t i = 0; i < ourPages.size(); ++i) {
      EXPECT_EQ(ourPages[i].first, theirPages[i].first) << i;
      EXPECT_EQ(ourPages[i].second.Children, theirPages[i].second.Children) << i;
      EXPECT_EQ(ourPages[i].second.RecNos, theirPages[i].second.RecNos) << i;
      EXPECT_EQ(ourPages[i].second.Keys, theirPages[i].second.Keys) << i;
    }
  }
}

// Keys that fill pages of ten, in counts around every page and level boundary, with equal keys
// across pages: plain, descending, unique and conditional orders walk as an independent sort
// of the records, fill no more pages than full ones need, and take further changes.
TEST(NtxFill, FilledOrdersWalkAsAnIndependentSortAtEveryBoundary) {
  const struct {
    const char* File;
    TIndexOptions Options;
    const char* Condition;
  } variants[] = {
      {"plain.ntx", {}, ""},
      {"desc.ntx", {ixDescending}, ""},
      {"uniq.ntx", {ixUnique}, ""},
      {"cond.ntx", {}, "K < 'K00040'"},
  };
  for (const int count : {0, 1, 10, 11, 16, 21, 22, 120, 121, 132, 133, 1330, 1331, 1332}) {
    SCOPED_TRACE(count);
    TTempFolder folder;
    const int distinct = std::max(1, count / 3);
    std::vector<std::string> records;
    for (int i = 0; i < count; ++i) records.push_back(Key((i * 7919) % distinct));
    const std::string name = folder.File("T.DBF");
    WriteFileBytes(name, TableBytes(0x03, 0, {{"K", 'C', 78}}, records));
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, name, pfExclusiveOpen);
    for (const auto& v : variants) {
      SCOPED_TRACE(v.File);
      OpenIndex(table, v.File, "K", v.Options, true, v.Condition);
      TNtxIndexFile& order = *GetNtxIndexFile(table, v.File);
      ASSERT_EQ(order.NtxHeader().MaxKeys, 10);
      std::vector<std::pair<std::string, std::int32_t>> expected;
      for (int i = 0; i < count; ++i) {
        const std::string& key = records[static_cast<std::size_t>(i)];
        if (std::strcmp(v.Condition, "") != 0 && key >= "K00040") continue;
        if (v.Options.Contains(ixUnique) &&
            std::any_of(expected.begin(), expected.end(), [&](const auto& E) { return E.first == key; }))
          continue;
        expected.emplace_back(key, i + 1);
      }
      // Equal keys in record order, the order they were added in.
      std::stable_sort(expected.begin(), expected.end(), [&](const auto& A, const auto& B) {
        return v.Options.Contains(ixDescending) ? A.first > B.first : A.first < B.first;
      });
      std::vector<std::int32_t> walk;
      for (const auto& e : expected) walk.push_back(e.second);
      EXPECT_EQ(NtxWalk(order), walk);
      EXPECT_EQ(NtxWalkBack(order), Reversed(walk));
      EXPECT_EQ(CheckNtxIndex(table, order), std::vector<std::string>{});
      EXPECT_EQ(std::filesystem::file_size(order.FileName()),
                static_cast<std::uintmax_t>(1 + FullTreePages(static_cast<std::int64_t>(walk.size()), 10)) * 1024u);
    }
    // Appends and edits go into the laid-out trees (a full page splits at once).
    for (int i = 0; i < 15; ++i) {
      std::vector<std::uint8_t> record(79, ' ');
      const std::string key = Key((i * 31) % (distinct + 3));
      std::memcpy(record.data() + 1, key.data(), key.size());
      table.Insert(record.data());
    }
    std::vector<std::uint8_t> record(79, ' ');
    std::memcpy(record.data() + 1, "K99999", 6);
    EditRecord(table, count + 15, record);
    for (const auto& v : variants)
      EXPECT_EQ(CheckNtxIndex(table, *GetNtxIndexFile(table, v.File)), std::vector<std::string>{}) << v.File;
  }
}
