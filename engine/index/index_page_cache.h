#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/index/page_slot_map.h"
#include "platform/os/bulk_memory.h"

// Blocks of one index file held in memory, so that a descent or a step does not read the file
// again. The least recently used block goes first when the cache is full. The owner decides
// when the blocks may be stale (another program changed the file) and clears the cache then.
// A block may be held dirty (newer than the file): it goes to the file through the writer when
// it has to make room, or when the owner asks for all of them. Dirty blocks of the pages next to
// it go with it in the same write, so that blocks handed out one after the other (a bulk append)
// reach the file in a few large writes.
class TIndexPageCache {
 public:
  // Writes Count blocks of consecutive pages (PageStep apart) from PageNo on, in one write;
  // false when that failed.
  using TBlockWriter = std::function<bool(std::int32_t PageNo, const std::uint8_t* Blocks, std::size_t Count)>;
  void SetWriter(TBlockWriter Writer) { FWriter = std::move(Writer); }
  // Up to Capacity blocks of BlockSize bytes, a block every PageStep pages; clears the cache.
  // With Reserve above Capacity the cache may grow to Reserve blocks: when it is full, Growth
  // answers how many blocks it may hold now (memory is taken only for the blocks it holds).
  using TGrowth = std::function<std::size_t()>;
  void Reset(std::int32_t BlockSize, std::size_t Capacity, std::int32_t PageStep = 1, std::size_t Reserve = 0,
             TGrowth Growth = {});
  // Forgets every block, dirty ones included.
  void Clear();
  // Copies the block into Buffer; false when it is not held.
  bool Read(std::int32_t PageNo, std::uint8_t* Buffer);
  bool Holds(std::int32_t PageNo) const { return FSlotOf.Find(PageNo) != kNone; }
  // Holds a copy of the block: the file's content of that page, or, Dirty, content still to be
  // written (needs a writer; with no room at all it is written at once). Without MayGrow (blocks
  // a walk streams past) a full cache makes room instead of growing.
  void Store(std::int32_t PageNo, const std::uint8_t* Block, bool Dirty = false, bool MayGrow = true);
  // Writes every dirty block, in page order; a block whose write failed is forgotten.
  void WriteDirty();
  bool HasDirty() const { return FDirtyCount > 0; }
  // Forgets a page whose content in the file is not known (a write of it failed).
  void Drop(std::int32_t PageNo);
  std::size_t Size() const { return FSlotOf.Size(); }
  std::size_t Capacity() const { return FCapacity; }

 private:
  static constexpr std::uint32_t kNone = TPageSlotMap::kNone;
  std::uint8_t* Data(std::uint32_t Slot) { return FData.Data() + static_cast<std::size_t>(Slot) * FBlockSize; }
  // Takes the capacity Growth answers (up to the reserve); false when that is no more.
  bool Grow();
  void MapRoom();
  void Unlink(std::uint32_t Slot);
  void PushFront(std::uint32_t Slot);
  void MarkDirty(std::uint32_t Slot, bool Dirty);
  std::uint32_t SlotOf(std::int32_t PageNo) const;
  // Writes the dirty block of Slot with the dirty blocks of the pages around it (all clean then);
  // false when the write failed: the others are forgotten, Slot is the caller's to forget or reuse.
  bool WriteRun(std::uint32_t Slot);

  std::size_t FBlockSize = 0;
  std::size_t FCapacity = 0;
  std::size_t FReserve = 0;
  TGrowth FGrowth;
  std::int32_t FPageStep = 1;
  std::vector<std::uint8_t> FRun;
  // Room for every block, mapped when the first block comes: a walk over a large tag touches
  // it once (in huge pages where the system has them) instead of growing and clearing it.
  os::TBulkBlock FData;
  std::vector<std::int32_t> FPageOf;
  std::vector<std::uint8_t> FDirty;
  std::size_t FDirtyCount = 0;
  TBlockWriter FWriter;
  // Recency list over the slots, most recent first; free slots are chained through FNext.
  std::vector<std::uint32_t> FPrev;
  std::vector<std::uint32_t> FNext;
  std::uint32_t FHead = kNone;
  std::uint32_t FTail = kNone;
  std::uint32_t FFree = kNone;
  TPageSlotMap FSlotOf;
};
