// Changes of CDX leaves followed instead of counted anew: the counts of each entry through
// inserts, removals and decoding, and trees whose hot leaves take inserts and removals one
// after the other.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "engine/index/cdx_layout.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/index/table_restructure.h"
#include "engine/table/table_file.h"
#include "tests/engine/index/cdx_test_support.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace {

using namespace cdx_test;

// Keys from a few stems, so that neighbours share prefixes of every length, with blank and
// blank-free tails, and some all blank.
std::string RandomKey(std::mt19937& Random, std::int32_t KeyLen) {
  static const std::vector<std::string> stems = {"", "A", "AB", "ABC ", "ABCD", "ABCDEFGHIJ", "ABCDEFGHIK", "B"};
  std::string key = stems[Random() % stems.size()];
  const std::size_t tail = Random() % 4;
  for (std::size_t i = 0; i < tail; ++i) key += static_cast<char>('A' + Random() % 3);
  if (Random() % 5 == 0) key += std::string(static_cast<std::size_t>(KeyLen), 'Z');
  return Padded(key.substr(0, static_cast<std::size_t>(KeyLen)), static_cast<std::size_t>(KeyLen));
}

void ExpectSameCounts(const TLeafCounts& Found, const TLeafCounts& Wanted, const std::string& What) {
  EXPECT_TRUE(Found.Known) << What;
  EXPECT_EQ(Found.Shared, Wanted.Shared) << What;
  EXPECT_EQ(Found.Dropped, Wanted.Dropped) << What;
  EXPECT_EQ(Found.KeyBytes, Wanted.KeyBytes) << What;
  EXPECT_EQ(Found.Greatest, Wanted.Greatest) << What;
}

// Counts followed through an insert or a removal anywhere in a leaf, and counts taken from a
// decoded block, are what counting the leaf's keys anew gives.
TEST(CdxLayout, LeafCountsFollowInsertsRemovalsAndDecodingAsCountingAnewGives) {
  std::mt19937 random(3);
  for (const std::int32_t keyLen : {4, 10, 30}) {
    for (int round = 0; round < 300; ++round) {
      const std::string what = "key length " + std::to_string(keyLen) + ", round " + std::to_string(round);
      std::vector<std::pair<std::uint32_t, std::string>> entries;
      const std::size_t count = random() % 12;
      for (std::size_t i = 0; i < count; ++i)
        entries.emplace_back(static_cast<std::uint32_t>(1 + random() % 100000), RandomKey(random, keyLen));
      std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
      TMemoryNode without(keyLen);
      without.SetLeaf(entries, ' ');
      const std::size_t at = random() % (count + 1);
      // Anywhere in key order: before, between or behind equal keys; the greatest record or not.
      std::string key = at < count ? entries[at].second : RandomKey(random, keyLen);
      if (at > 0 && key < entries[at - 1].second) key = entries[at - 1].second;
      if (at < count && key > entries[at].second) key = entries[at].second;
      entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), {random() % 2 == 0 ? 7u : 200000u, key});
      TMemoryNode with(keyLen);
      with.SetLeaf(entries, ' ');
      TLeafCounts withoutCounts;
      TLeafCounts withCounts;
      CountCdxLeaf(without.Bytes.data(), keyLen, ' ', withoutCounts);
      CountCdxLeaf(with.Bytes.data(), keyLen, ' ', withCounts);
      TLeafCounts followed = withoutCounts;
      CdxLeafEntryInserted(with.Bytes.data(), keyLen, ' ', static_cast<std::int32_t>(at), followed);
      ExpectSameCounts(followed, withCounts, what + ": inserted at " + std::to_string(at));
      followed = withCounts;
      CdxLeafEntryRemoving(with.Bytes.data(), keyLen, ' ', static_cast<std::int32_t>(at), followed);
      ExpectSameCounts(followed, withoutCounts, what + ": removed from " + std::to_string(at));
      std::vector<std::uint8_t> block(cdx_node::kBlockSize);
      ASSERT_TRUE(EncodeCdxNode(with.Bytes.data(), keyLen, ' ', false, block.data(), &withCounts));
      TMemoryNode decoded(keyLen);
      TLeafCounts decodedCounts;
      ASSERT_EQ(DecodeCdxNode(block.data(), keyLen, ' ', decoded.Bytes.data(), &decodedCounts), "");
      ExpectSameCounts(decodedCounts, withCounts, what + ": decoded");
    }
  }
}

// A writer that stores pad bytes literally: its counts are not this engine's, and decoding
// counts the keys as this engine stores them.
TEST(CdxLayout, ALeafStoringPadBytesLiterallyIsCountedAsThisEngineCounts) {
  std::vector<std::uint8_t> block(cdx_node::kBlockSize, 0);
  const std::uint8_t head[] = {0x03, 0x00, 0x04, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                               0xC6, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x0F, 0x10, 0x04, 0x04, 0x03};
  std::memcpy(block.data(), head, sizeof head);
  // "Flambe    " and "Flan      " (three bytes shared) with their blanks stored, an all-blank
  // key, then " None".
  const std::uint8_t entries[] = {0x01, 0x00, 0x00, 0x02, 0x00, 0x03, 0x03, 0x00, 0xA0, 0x04, 0x00, 0x50};
  std::memcpy(block.data() + cdx_node::kLeafEntries, entries, sizeof entries);
  const std::string bytes = " Nonen      Flambe    ";
  std::memcpy(block.data() + cdx_node::kBlockSize - bytes.size(), bytes.data(), bytes.size());
  TMemoryNode node(10);
  TLeafCounts counts;
  ASSERT_EQ(DecodeCdxNode(block.data(), 10, ' ', node.Bytes.data(), &counts), "");
  EXPECT_EQ(node.Entries(false), (std::vector<std::pair<std::uint32_t, std::string>>{
                                     {1, "Flambe    "}, {2, "Flan      "}, {3, "          "}, {4, " None     "}}));
  TLeafCounts counted;
  CountCdxLeaf(node.Bytes.data(), 10, ' ', counted);
  EXPECT_EQ(counted.Dropped, (std::vector<std::uint16_t>{4, 6, 10, 5}));
  ExpectSameCounts(counts, counted, "decoded");
}

// A new FoxPro table of these fields (code page 1252), open for us alone with the engine's
// indexes.
void OpenNewFoxTable(TDbfFile& Table, const std::string& Name,
                     const std::vector<std::pair<std::string, std::pair<TFieldType, int>>>& Fields) {
  CreateTable(Name, xFoxPro, Fields, 3);
  Table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(Table, Name, pfExclusiveOpen);
}

// Rising keys appended at the right edge, each edited at once to a key beside it: inserts and
// removals meet in the leaf the path holds. Every tag stays in order, its levels linked, the
// check clean (leaf counts that went out of step with their entries are reported as damage
// where the engine checks them).
TEST(CdxFiles, InsertsAndRemovalsInTheLeafAtHandKeepEveryTagCurrent) {
  TTempFolder folder;
  const std::string name = folder.File("H.DBF");
  TDbfFile table;
  OpenNewFoxTable(table, name, {{"CODE", {ftString, 12}}, {"NAME", {ftString, 30}}});
  ASSERT_NE(OpenIndex(table, "CODE", "CODE", {}, true), nullptr);
  ASSERT_NE(OpenIndex(table, "NAME", "NAME", {}, true), nullptr);
  std::mt19937 random(9);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), ' ');
  for (int i = 0; i < 3000; ++i) {
    SetText(record, 1, 12, "C" + std::to_string(100000 + i * 3));
    SetText(record, 13, 30, "Name " + std::to_string(i / 7) + std::string(static_cast<std::size_t>(random() % 4), 'x'));
    table.Insert(record.data());
    const std::int32_t recNo = table.RecordCount();
    SetText(record, 1, 12, "C" + std::to_string(100000 + i * 3 - 1 - static_cast<int>(random() % 5)));
    SetText(record, 13, 30, "Name " + std::to_string(i / 7) + std::string(static_cast<std::size_t>(random() % 4), 'y'));
    EditRecord(table, recNo, record);
  }
  ExpectEveryTagCurrent(table, "after the changes");
}

// Keys appended in rising order leave every leaf full behind them, as FoxPro keeps such a tag:
// the last leaf splits off its last entry only, not half of them.
TEST(CdxFiles, RisingKeysLeaveFullLeavesBehind) {
  TTempFolder folder;
  const std::string name = folder.File("R.DBF");
  TDbfFile table;
  OpenNewFoxTable(table, name, {{"CODE", {ftString, 12}}});
  TIndexFile* cdx = OpenIndex(table, "CODE", "CODE", {}, true);
  ASSERT_NE(cdx, nullptr);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), ' ');
  for (int i = 0; i < 4000; ++i) {
    SetText(record, 1, 12, "C" + std::to_string(100000 + i * 7));
    table.Insert(record.data());
  }
  ExpectEveryTagCurrent(table, "appended");
  std::vector<TStoredLeaf> leaves;
  LeavesAlongTheirLinks(cdx->FileName(), "CODE", &leaves);
  ASSERT_GT(leaves.size(), 10u);
  // A leaf splits once one more entry and the key bytes its neighbour may no longer share would
  // not fit, and gives its last entry away: what it leaves free is less than two entries (a
  // split at half its bytes leaves about 240).
  for (std::size_t i = 0; i + 1 < leaves.size(); ++i)
    EXPECT_LT(leaves[i].FreeBytes, 2 * leaves[i].EntryWidth + 3 * 12) << "leaf " << i << " of " << leaves.size();
}

// Record numbers past 16,383 need four-byte entries in the leaves of a tag of keys longer than
// 15 bytes. A pack copies the records into the new table and inserts their keys before the new
// table counts them: the leaf that takes such a number must have room for the wider entries all
// the same.
TEST(CdxFiles, APackPastTheRecordsOfThreeByteEntriesKeepsEveryLeafWithinItsBlock) {
  TTempFolder folder;
  const std::string name = folder.File("P.DBF");
  TDbfFile table;
  OpenNewFoxTable(table, name, {{"NAME", {ftString, 24}}});
  ASSERT_NE(OpenIndex(table, "NAME", "NAME", {}, true), nullptr);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), ' ');
  // Equal keys store no bytes: their leaves hold the most entries (a leaf of 130 three-byte
  // entries has no room for them as four-byte ones), and every leaf takes its turn at the edge.
  for (int i = 0; i < 16600; ++i) {
    SetText(record, 1, 24, i % 3 == 0 ? "Name " + std::to_string(i) : "Same name");
    table.Insert(record.data());
  }
  ASSERT_NO_THROW(RestructureTable(table, nullptr, true));
  ASSERT_NE(table.MdxFile(), nullptr);
  ExpectEveryTagCurrent(table, "after the pack");
}

// The pages on the file's free list, from its head (offsets of 512-byte pages).
std::vector<std::uint32_t> FreeList(const std::string& FileName) {
  const std::vector<std::uint8_t> file = ReadFileBytes(FileName);
  std::vector<std::uint32_t> pages;
  for (std::uint32_t at = ReadLE32(file.data() + cdx_header::kFreeList); at != 0 && pages.size() < 100000;) {
    EXPECT_TRUE(at % 512 == 0 && at + 512 <= file.size()) << at;
    if (at % 512 != 0 || at + 512 > file.size()) break;
    pages.push_back(at);
    at = ReadLE32(file.data() + at);
  }
  return pages;
}

// Nodes that edits empty leave their tree for the file's free list, and new nodes take the
// list's pages before the file grows; the trees stay whole.
TEST(CdxFiles, EmptiedNodesGoToTheFreeListAndNewNodesTakeItsPages) {
  TTempFolder folder;
  const std::string name = folder.File("L.DBF");
  TDbfFile table;
  OpenNewFoxTable(table, name, {{"CODE", {ftString, 12}}, {"NAME", {ftString, 20}}});
  TIndexFile* cdx = OpenIndex(table, "CODE", "CODE", {}, true);
  ASSERT_NE(cdx, nullptr);
  ASSERT_NE(OpenIndex(table, "NAME", "NAME", {}, true), nullptr);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), ' ');
  const auto put = [&](std::int32_t RecNo, const std::string& Code) {
    SetText(record, 1, 12, Code);
    SetText(record, 13, 20, "Name " + std::to_string(RecNo % 50));
    if (RecNo > table.RecordCount())
      table.Insert(record.data());
    else
      EditRecord(table, RecNo, record);
  };
  const auto pages = [&] {
    cdx->Flush();
    return static_cast<std::int64_t>(std::filesystem::file_size(cdx->FileName()) / 512);
  };
  for (std::int32_t recNo = 1; recNo <= 3000; ++recNo) put(recNo, "B" + std::to_string(100000 + recNo));
  const std::int64_t grown = pages();
  EXPECT_TRUE(FreeList(cdx->FileName()).empty());
  // The lowest 2,000 keys move behind all others: the leaves they filled empty, and the leaves
  // they fill behind take those pages.
  for (std::int32_t recNo = 1; recNo <= 2000; ++recNo) put(recNo, "C" + std::to_string(100000 + recNo));
  // Without the list the file would grow by a page for each of some twenty new leaves.
  EXPECT_LE(pages(), grown + 3);
  ExpectEveryTagCurrent(table, "after the keys moved");
  for (std::int32_t recNo = 2001; recNo <= 2600; ++recNo) put(recNo, "C" + std::to_string(100000 + recNo));
  EXPECT_LE(pages(), grown + 3);
  // Whatever the list holds is no node of a tree, and walks to its end.
  const std::vector<std::uint32_t> listed = FreeList(cdx->FileName());
  const std::vector<std::uint8_t> file = ReadFileBytes(cdx->FileName());
  for (const std::uint32_t at : listed)
    EXPECT_TRUE(std::all_of(file.begin() + at + 4, file.begin() + at + 512, [](std::uint8_t b) { return b == 0; })) << at;
  // A new tag's header takes two pages one after the other: never a listed page and whatever
  // follows it.
  ASSERT_FALSE(listed.empty());
  ASSERT_NE(OpenIndex(table, "CODEDESC", "CODE", TIndexOptions{ixDescending}, true), nullptr);
  ExpectEveryTagCurrent(table, "after a tag was added");
  table.Close();
  OpenTable(table, name, pfExclusiveOpen);
  ExpectEveryTagCurrent(table, "opened again");
}

}  // namespace
