/*
 * Writes, moves and clears entries within one node block, at offsets worked out from the geometry
 * and the entry size. Moves and clears are clipped at the block's end, because a full branch's
 * last child slot may be cut there.
 */
#include "engine/index/node_view.h"

#include <algorithm>
#include <cstring>

// The caller must pass a slot whose entry header fits; nothing is checked here.
void TNodeView::StoreRecAndChild(std::int32_t n, std::int32_t RecNo, std::int32_t Child, bool Branch) const {
  std::uint8_t* entry = EntryAddress(n);
  if (FGeometry->Mdx) {
    WriteLE32(entry, static_cast<std::uint32_t>(Branch ? Child : RecNo));
  } else {
    WriteLE32(entry, static_cast<std::uint32_t>(Child));
    WriteLE32(entry + 4, static_cast<std::uint32_t>(RecNo));
  }
}

void TNodeView::ClearEntryHeader(std::int32_t n) const {
  if (HeaderFits(n)) std::memset(EntryAddress(n), 0, static_cast<std::size_t>(FGeometry->EntryHeaderSize));
}

std::size_t TNodeView::SlotBytes(std::int32_t n) const {
  // With a 512-byte block, a 4-byte header and 20-byte entries, slot 25 starts at 504 and has 8
  // bytes.
  const std::int64_t offset = FGeometry->PageHeaderSize + static_cast<std::int64_t>(n) * FEntrySize;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(FGeometry->BlockSize - offset, 0, FEntrySize));
}

void TNodeView::MoveSlots(std::int32_t To, std::int32_t From, std::int32_t Count) const {
  if (Count <= 0) return;
  const std::int64_t block = FGeometry->BlockSize;
  const std::int64_t base = FGeometry->PageHeaderSize;
  // The later of the two slots sets the limit.
  const std::int64_t room = std::min(block - (base + static_cast<std::int64_t>(To) * FEntrySize),
                                     block - (base + static_cast<std::int64_t>(From) * FEntrySize));
  const std::int64_t bytes = std::min(static_cast<std::int64_t>(Count) * FEntrySize, room);
  if (bytes > 0) std::memmove(EntryAddress(To), EntryAddress(From), static_cast<std::size_t>(bytes));
}

void TNodeView::ClearSlot(std::int32_t n) const {
  const std::size_t bytes = SlotBytes(n);
  if (bytes > 0) std::memset(EntryAddress(n), 0, bytes);
}
