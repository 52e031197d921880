#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/index/cdx_layout.h"
#include "engine/index/index_geometry.h"
#include "engine/table/byte_order.h"

class TDbfFile;
class TIndexFile;

// What the CDX tests share: decoded nodes, the stored levels of a tag, the order a tag must have.
namespace cdx_test {

constexpr std::int32_t kEntryHeader = cdx_memory::kEntryHeaderSize;

// A node in the memory layout the engine decodes into.
struct TMemoryNode {
  std::int32_t KeyLen;
  std::vector<std::uint8_t> Bytes;
  explicit TMemoryNode(std::int32_t AKeyLen);
  std::uint8_t* Entry(std::int32_t n);
  std::int32_t Count() const { return static_cast<std::int32_t>(ReadLE32(Bytes.data())); }
  // Leaf entries in order; keys padded with Pad.
  void SetLeaf(const std::vector<std::pair<std::uint32_t, std::string>>& Entries, char Pad);
  std::vector<std::pair<std::uint32_t, std::string>> Entries(bool Branch);
};

std::string Padded(std::string Text, std::size_t Length, char Pad = ' ');
void SetText(std::vector<std::uint8_t>& Record, std::size_t At, std::size_t Width, const std::string& Text);

// A leaf as stored: the bytes it leaves free and its entries' width.
struct TStoredLeaf {
  std::int32_t FreeBytes;
  std::int32_t EntryWidth;
};

// Walks every level of the tag's stored tree from its leftmost node along the right links:
// every left link names the node before, every level ends in a node without a right link, and
// the leaves give the records in the tree's stored order (and, when asked, what each leaf
// leaves free, from left to right).
std::vector<std::int32_t> LeavesAlongTheirLinks(const std::string& FileName, const std::string& TagName,
                                                std::vector<TStoredLeaf>* Leaves = nullptr);

// The order every tag must have: its records' keys as unsigned bytes, equal keys by record
// number, walked from the end for a descending tag; a unique tag keeps the first record of a key.
std::vector<std::int32_t> SortedOrder(TDbfFile& Table, TIndexFile& File);

// Every tag of the table's CDX walks in the order SortedOrder gives (unique tags too when
// Unique), its stored levels are linked and hold that walk, and the check finds nothing.
void ExpectEveryTagCurrent(TDbfFile& Table, const std::string& When, bool Unique = false);

}  // namespace cdx_test
