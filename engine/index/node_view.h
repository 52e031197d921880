#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/index/index_geometry.h"
#include "engine/table/byte_order.h"

// The node layout of MDX and NDX files: fixed-size entries behind a small node header, the key
// after each entry's record and child fields. Other formats decode their nodes into this form.

// Accessor over one node buffer of a tag.
class TNodeView {
 public:
  TNodeView(std::uint8_t* Data, const TIndexGeometry& Geometry, std::int32_t EntrySize, std::int32_t MaxKeys)
      : FData(Data), FGeometry(&Geometry), FEntrySize(EntrySize), FMaxKeys(MaxKeys) {}

  std::uint8_t* Data() const { return FData; }
  // Readers use the low 16 bits of the count.
  std::int32_t Count() const { return ReadLE16(FData); }
  void SetCount(std::int32_t Value) const { WriteLE32(FData, static_cast<std::uint32_t>(Value)); }
  // Entries the buffer can hold (keyed entries plus the trailing slot when it fits).
  std::int32_t SlotCount() const { return (FGeometry->BlockSize - FGeometry->PageHeaderSize) / FEntrySize; }
  std::uint8_t* EntryAddress(std::int32_t n) const {
    return FData + FGeometry->PageHeaderSize + static_cast<std::ptrdiff_t>(n) * FEntrySize;
  }
  std::uint8_t* KeyOfEntry(std::int32_t n) const { return EntryAddress(n) + FGeometry->EntryHeaderSize; }
  // MDX: the entry's number; NDX: its child field. (Here, not out of line: a walk asks for
  // every entry.)
  std::int32_t ChildPage(std::int32_t n) const { return static_cast<std::int32_t>(ReadLE32(EntryAddress(n))); }
  // MDX: the entry's number; NDX: its record field.
  std::int32_t RecNo(std::int32_t n) const {
    return static_cast<std::int32_t>(ReadLE32(EntryAddress(n) + (FGeometry->Mdx ? 0 : 4)));
  }
  // The branch test of each format. Writers fill a branch up to the maximum key count and keep
  // its rightmost child in the slot after the last key, of which only the entry header may fit.
  bool IsBranch() const {
    if (FGeometry->Mdx) {
      const std::int32_t count = Count();
      return count <= FMaxKeys && HeaderFits(count) && ReadLE32(EntryAddress(count)) != 0;
    }
    return ReadLE32(EntryAddress(0)) != 0;
  }
  // The count fits the block: a leaf holds at most the maximum key count, and so does a branch
  // whose child slot after its last key has room for the entry header.
  bool CountFits() const {
    const std::int32_t count = Count();
    return count <= FMaxKeys && (!IsBranch() || HeaderFits(count));
  }
  // The entry header of slot n lies inside the block.
  bool HeaderFits(std::int32_t n) const {
    return n >= 0 && FGeometry->PageHeaderSize + static_cast<std::int64_t>(n) * FEntrySize + FGeometry->EntryHeaderSize <=
                         FGeometry->BlockSize;
  }
  // Bytes of slot n inside the block (a full branch's child slot is cut by the block's end).
  std::size_t SlotBytes(std::int32_t n) const;
  // Moves Count slots from slot From to slot To, as far as both lie inside the block.
  void MoveSlots(std::int32_t To, std::int32_t From, std::int32_t Count) const;
  void ClearSlot(std::int32_t n) const;
  // Writes the entry header (MDX: child in a branch, record in a leaf).
  void StoreRecAndChild(std::int32_t n, std::int32_t RecNo, std::int32_t Child, bool Branch) const;
  void ClearEntryHeader(std::int32_t n) const;
  std::int32_t EntrySize() const { return FEntrySize; }
  std::int32_t MaxKeys() const { return FMaxKeys; }

 private:
  std::uint8_t* FData;
  const TIndexGeometry* FGeometry;
  std::int32_t FEntrySize;
  std::int32_t FMaxKeys;
};
