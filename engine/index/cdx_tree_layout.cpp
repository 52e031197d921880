/*
 * Builds a whole CDX tree bottom-up from entries handed over in key order, without going back to a
 * written node. Add fills one leaf in memory until the next entry would overflow it; the closed
 * leaf is encoded and passed to Emit, which keeps one block per level waiting until its right
 * neighbour has a page. A closed node leaves a separator with its last key, and Finish turns
 * separators into branch levels until a single node, the root, remains. Call Add for the entries,
 * then Finish once.
 */
#include "engine/index/cdx_tree_layout.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "engine/index/cdx_layout.h"
#include "engine/table/byte_order.h"

TCdxTreeLayout::TCdxTreeLayout(std::int32_t KeyLen, std::uint8_t Pad, std::int32_t& NextPage, std::int32_t FirstPage,
                               TWriteBlock Write)
    : FKeyLen(KeyLen),
      FPad(Pad),
      FNextPage(NextPage),
      FFirstPage(FirstPage),
      FWrite(std::move(Write)),
      FEntrySize(EntrySizeFor(KeyLen, cdx_memory::kEntryHeaderSize)),
      FNode(static_cast<std::size_t>(CdxNodeGeometry(KeyLen).BlockSize), 0),
      FBlock(static_cast<std::size_t>(cdx_node::kBlockSize), 0) {}

std::uint8_t* TCdxTreeLayout::Entry(std::vector<std::uint8_t>& Node, std::int32_t n) const {
  return Node.data() + cdx_memory::kPageHeaderSize + static_cast<std::ptrdiff_t>(n) * FEntrySize;
}

// A first page, when given, is used once, for the first node closed; after that pages are numbered
// upwards. With first page 7 and next page 20 the nodes take 7, 20, 21.
std::int32_t TCdxTreeLayout::TakePage() {
  if (FFirstPage >= 0) return std::exchange(FFirstPage, -1);
  return FNextPage++;
}

void TCdxTreeLayout::Add(std::uint32_t RecNo, const std::uint8_t* Key) {
  const std::uint8_t* previous = FCount > 0 ? Entry(FNode, FCount - 1) + cdx_memory::kEntryHeaderSize : nullptr;
  const std::int32_t previousDropped = FCount > 0 ? FCounts.Dropped.back() : 0;
  TCdxEntryCounts counts = CdxEntryCounts(Key, previous, previousDropped, FKeyLen, FPad);
  // What EncodeCdxNode will need for the entries so far and this one.
  const std::int64_t used = static_cast<std::int64_t>(FCount + 1) * CdxLeafEntryWidth(std::max(FCounts.Greatest, RecNo), FKeyLen) +
                            FCounts.KeyBytes + (FKeyLen - counts.Shared - counts.Dropped);
  if (FCount > 0 && (used > cdx_node::kLeafRoom || FCount + 1 >= cdx_memory::kCapacity)) {
    CloseLeaf();
    // The key now opens a new leaf, so it has no neighbour to share with and must be counted
    // again.
    counts = CdxEntryCounts(Key, nullptr, 0, FKeyLen, FPad);
  }
  std::uint8_t* entry = Entry(FNode, FCount);
  WriteLE32(entry, 0);
  WriteLE32(entry + 4, RecNo);
  std::memcpy(entry + cdx_memory::kEntryHeaderSize, Key, static_cast<std::size_t>(FKeyLen));
  ++FCount;
  FCounts.Shared.push_back(static_cast<std::uint16_t>(counts.Shared));
  FCounts.Dropped.push_back(static_cast<std::uint16_t>(counts.Dropped));
  FCounts.KeyBytes += FKeyLen - counts.Shared - counts.Dropped;
  FCounts.Greatest = std::max(FCounts.Greatest, RecNo);
}

void TCdxTreeLayout::CloseLeaf() {
  // Links are set as the neighbours get their pages; the slot behind the entries has no child.
  std::memset(FNode.data(), 0, cdx_memory::kPageHeaderSize);
  WriteLE32(FNode.data() + cdx_memory::kCount, static_cast<std::uint32_t>(FCount));
  WriteLE32(Entry(FNode, FCount), 0);
  FCounts.Known = true;
  // Encoding comes before TakePage, so a failure here uses up no page number.
  if (!EncodeCdxNode(FNode.data(), FKeyLen, FPad, false, FBlock.data(), &FCounts)) throw std::logic_error("CDX leaf overfull");
  const std::int32_t page = TakePage();
  if (FCount > 0) {
    const std::uint8_t* last = Entry(FNode, FCount - 1);
    AddSeparator(FLeafSeparators, last + cdx_memory::kEntryHeaderSize, ReadLE32(last + 4), page);
  }
  Emit(0, page, FBlock);
  FLeafClosed = true;
  FCount = 0;
  FCounts.Shared.clear();
  FCounts.Dropped.clear();
  FCounts.KeyBytes = 0;
  FCounts.Greatest = 0;
}

// The record and the page number follow the key in little-endian form; EncodeInterior later turns
// them into big-endian values and the page into an offset.
void TCdxTreeLayout::AddSeparator(std::vector<std::uint8_t>& Separators, const std::uint8_t* Key, std::uint32_t RecNo,
                                  std::int32_t PageNo) const {
  const std::size_t at = Separators.size();
  Separators.resize(at + static_cast<std::size_t>(FKeyLen) + 8);
  std::memcpy(Separators.data() + at, Key, static_cast<std::size_t>(FKeyLen));
  WriteLE32(Separators.data() + at + FKeyLen, RecNo);
  WriteLE32(Separators.data() + at + FKeyLen + 4, static_cast<std::uint32_t>(PageNo));
}

// With page 7 waiting and page 20 coming in, 20 gets the left link 3584 and 7 the right link
// 10240; then 7 is written and 20 waits in its place.
void TCdxTreeLayout::Emit(std::size_t Level, std::int32_t PageNo, std::vector<std::uint8_t>& Block) {
  if (FWaiting.size() <= Level) FWaiting.resize(Level + 1);
  TWaiting& waiting = FWaiting[Level];
  const auto offset = [](std::int32_t Page) { return static_cast<std::uint32_t>(Page) * cdx_node::kBlockSize; };
  WriteLE32(Block.data() + cdx_node::kLeft, waiting.PageNo >= 0 ? offset(waiting.PageNo) : cdx_node::kNoSibling);
  WriteLE32(Block.data() + cdx_node::kRight, cdx_node::kNoSibling);
  if (waiting.PageNo >= 0) {
    WriteLE32(waiting.Block.data() + cdx_node::kRight, offset(PageNo));
    FWrite(waiting.PageNo, waiting.Block.data());
  }
  // The swap hands the caller the old waiting buffer, which may have another size, so it is sized
  // again for the next encode.
  waiting.Block.swap(Block);
  Block.resize(static_cast<std::size_t>(cdx_node::kBlockSize));
  waiting.PageNo = PageNo;
}

void TCdxTreeLayout::EmitLast(std::size_t Level, bool Root) {
  TWaiting& waiting = FWaiting[Level];
  if (Root) {
    std::uint8_t* block = waiting.Block.data();
    WriteLE16(block + cdx_node::kAttributes, static_cast<std::uint16_t>(ReadLE16(block + cdx_node::kAttributes) |
                                                                        cdx_node::kAttributeRoot));
    WriteLE32(block + cdx_node::kLeft, cdx_node::kNoSibling);
  }
  FWrite(waiting.PageNo, waiting.Block.data());
  waiting.PageNo = -1;
}

// Needs a branch capacity of at least 2, so that a level has fewer nodes than the one below and
// the loop in Finish ends. With key length 10, 30 separators make one branch of 27 entries and one
// of 3.
std::vector<std::uint8_t> TCdxTreeLayout::LayOutLevel(std::size_t Level, const std::vector<std::uint8_t>& Separators) {
  const std::size_t size = static_cast<std::size_t>(FKeyLen) + 8;
  const std::size_t count = Separators.size() / size;
  const std::size_t capacity = static_cast<std::size_t>(CdxBranchCapacity(FKeyLen));
  std::vector<std::uint8_t> above;
  for (std::size_t first = 0; first < count; first += capacity) {
    const std::size_t n = std::min(capacity, count - first);
    std::memset(FNode.data(), 0, cdx_memory::kPageHeaderSize);
    // The last entry is the trailing child slot of the shared layout.
    WriteLE32(FNode.data() + cdx_memory::kCount, static_cast<std::uint32_t>(n - 1));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* from = Separators.data() + (first + i) * size;
      std::uint8_t* entry = Entry(FNode, static_cast<std::int32_t>(i));
      WriteLE32(entry, ReadLE32(from + FKeyLen + 4));
      WriteLE32(entry + 4, ReadLE32(from + FKeyLen));
      std::memcpy(entry + cdx_memory::kEntryHeaderSize, from, static_cast<std::size_t>(FKeyLen));
    }
    if (!EncodeCdxNode(FNode.data(), FKeyLen, FPad, false, FBlock.data())) throw std::logic_error("CDX branch overfull");
    const std::int32_t page = TakePage();
    const std::uint8_t* last = Separators.data() + (first + n - 1) * size;
    AddSeparator(above, last, ReadLE32(last + FKeyLen), page);
    Emit(Level, page, FBlock);
  }
  return above;
}

std::int32_t TCdxTreeLayout::Finish() {
  // An empty tree is one empty root leaf.
  if (FCount > 0 || !FLeafClosed) CloseLeaf();
  std::vector<std::uint8_t> separators = std::move(FLeafSeparators);
  const std::size_t size = static_cast<std::size_t>(FKeyLen) + 8;
  std::size_t level = 0;
  // More than one separator means more than one node on this level, so another level goes above.
  // With 60 leaves and a capacity of 27 there are 3 branches, then one root. An empty tree has no
  // separator, and its leaf is the root.
  while (separators.size() > size) {
    EmitLast(level, false);
    ++level;
    separators = LayOutLevel(level, separators);
  }
  // Read before EmitLast, which sets the waiting page to -1.
  const std::int32_t root = FWaiting[level].PageNo;
  EmitLast(level, true);
  return root;
}
