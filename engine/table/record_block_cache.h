#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/table/read_freshness.h"
#include "platform/os/bulk_memory.h"

// Pieces of a table file's record area held in memory, so that records read by number in an
// order other than the file's (an index order) do not cost a system call each. Block b holds the
// bytes from Base + b * BlockSize on; BlockSize is a whole number of records, so no record
// spans two blocks. When the cache is full the least recently used block makes room. Each block
// remembers when it was read, for files that others may change. The owner hands its writes to
// the blocks they touch, and forgets those blocks when a write fails.
class TRecordBlockCache {
 public:
  // Up to Capacity blocks of BlockSize bytes from Base on (Capacity 0: nothing is held);
  // forgets every block.
  void Reset(std::int64_t Base, std::int32_t BlockSize, std::size_t Capacity);
  void Clear();
  bool Enabled() const { return FCapacity > 0; }

  // Copies Size bytes at Position into Buffer when one held block holds all of them (and was
  // read within the freshness life when FreshOnly); false otherwise.
  bool Read(std::int64_t Position, std::int32_t Size, void* Buffer, bool FreshOnly);
  // The start of the block holding Position and its room, for the caller to read the file into
  // (which then calls Loaded); -1 when Position lies before Base.
  std::int64_t BlockStart(std::int64_t Position) const;
  std::uint8_t* Room(std::int64_t Start);
  // The file held Length bytes of the block at Start (fewer than BlockSize at the file's end).
  void Loaded(std::int64_t Start, std::int32_t Length);
  std::int32_t BlockSize() const { return FBlockSize; }
  // Whether a miss should read its whole block. Blocks that served few reads before they had to
  // make room say that the order hops too far for blocks to pay; then a miss reads its record
  // alone, and only every so many misses read a block, to notice when the order settles again.
  bool WorthLoading();

  // Forgets every block that holds any of the Size bytes at Position.
  void Forget(std::int64_t Position, std::int64_t Size);
  // The Size bytes at Position were written to the file as Bytes: the blocks holding them take
  // them in, a block that held the file only up to a point before their end is forgotten.
  void Written(std::int64_t Position, std::int64_t Size, const void* Bytes);

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  struct TBlock {
    std::int64_t Number = -1;
    std::int32_t Length = 0;
    std::uint64_t LastUse = 0;
    std::uint32_t Reads = 0;
    TReadFreshness Freshness;
  };
  std::uint8_t* Data(std::uint32_t Slot) { return FData.Data() + static_cast<std::size_t>(Slot) * FBlockSize; }
  std::uint32_t SlotOf(std::int64_t Number);
  void Release(std::uint32_t Slot);

  std::int64_t FBase = 0;
  std::int32_t FBlockSize = 0;
  std::size_t FCapacity = 0;
  std::uint64_t FUseCounter = 0;
  // Room for every block, mapped when the first block is read and never cleared: the file's
  // bytes fill it.
  os::TBulkBlock FData;
  std::vector<TBlock> FBlocks;
  std::vector<std::uint32_t> FFreeSlots;
  std::unordered_map<std::int64_t, std::uint32_t> FSlotOf;
  // The block used last: a walk mostly stays in it, and finds it without a lookup.
  std::uint32_t FLastSlot = kNone;
  // Reads per block that made room, as a moving average in sixteenths; blocks start out worth it.
  std::uint32_t FReadsPerBlock16 = 0;
  std::uint32_t FMissesSinceBlock = 0;
};
