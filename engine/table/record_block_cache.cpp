/*
 * Keeps blocks of a file in numbered slots of one memory area, with FSlotOf leading from block
 * number to slot. After a miss the caller can ask WorthLoading, take BlockStart and Room, read the
 * file into that room and call Loaded; until then the block has Length 0 and serves nothing.
 * Written and Forget keep held blocks in step with the file. Evictions feed an average of reads
 * per block, which decides how readily later misses load blocks.
 */
#include "engine/table/record_block_cache.h"

#include <algorithm>
#include <cstring>

namespace {

// A block of 32 KiB costs about as much to read as eight records read one by one (a system
// call costs far more than copying a record); reading it pays when it serves that many reads.
constexpr std::uint32_t kWorthReads = 8;
// While blocks do not pay, one miss in this many still reads its block.
constexpr std::uint32_t kProbeEvery = 16;

}  // namespace

void TRecordBlockCache::Reset(std::int64_t Base, std::int32_t BlockSize, std::size_t Capacity) {
  FBase = Base;
  FBlockSize = std::max<std::int32_t>(BlockSize, 0);
  // Without a block size nothing may be held: the capacity of 0 keeps Read and BlockStart from
  // dividing by zero.
  FCapacity = FBlockSize > 0 ? Capacity : 0;
  Clear();
  FData = {};
}

void TRecordBlockCache::Clear() {
  // Starts at 256, which is 16 reads per block and twice the threshold; six evicted blocks without
  // a read bring it down to 113, below the 128 that WorthLoading asks for.
  FReadsPerBlock16 = kWorthReads * 16 * 2;
  FMissesSinceBlock = 0;
  FBlocks.clear();
  FFreeSlots.clear();
  FSlotOf.clear();
  FLastSlot = kNone;
}

bool TRecordBlockCache::Read(std::int64_t Position, std::int32_t Size, void* Buffer, bool FreshOnly) {
  if (FCapacity == 0 || Position < FBase || Size <= 0) return false;
  const std::int64_t number = (Position - FBase) / FBlockSize;
  std::uint32_t slot = FLastSlot;
  if (slot == kNone || FBlocks[slot].Number != number) {
    const auto found = FSlotOf.find(number);
    if (found == FSlotOf.end()) return false;
    slot = found->second;
  }
  TBlock& block = FBlocks[slot];
  const std::int64_t at = Position - FBase - number * FBlockSize;
  // A stale block is a miss but keeps its slot, and Room finds it again by its number when it is
  // reloaded.
  if (at + Size > block.Length || (FreshOnly && !block.Freshness.Fresh())) return false;
  std::memcpy(Buffer, Data(slot) + at, static_cast<std::size_t>(Size));
  block.LastUse = ++FUseCounter;
  ++block.Reads;
  FLastSlot = slot;
  return true;
}

bool TRecordBlockCache::WorthLoading() {
  // Misses are counted only while the average is below 128, since || stops at a true left side.
  if (FReadsPerBlock16 >= kWorthReads * 16 || ++FMissesSinceBlock >= kProbeEvery) {
    FMissesSinceBlock = 0;
    return true;
  }
  return false;
}

std::int64_t TRecordBlockCache::BlockStart(std::int64_t Position) const {
  if (FCapacity == 0 || Position < FBase) return -1;
  return FBase + (Position - FBase) / FBlockSize * FBlockSize;
}

std::uint8_t* TRecordBlockCache::Room(std::int64_t Start) {
  const std::uint32_t slot = SlotOf((Start - FBase) / FBlockSize);
  FBlocks[slot].Length = 0;
  FBlocks[slot].Reads = 0;
  FBlocks[slot].Freshness.Drop();
  FLastSlot = slot;
  return Data(slot);
}

void TRecordBlockCache::Loaded(std::int64_t Start, std::int32_t Length) {
  // A Read hit in another block since Room moves FLastSlot, and the load is then ignored; so
  // Loaded has to follow Room directly.
  if (FLastSlot == kNone || FBlocks[FLastSlot].Number != (Start - FBase) / FBlockSize) return;
  TBlock& block = FBlocks[FLastSlot];
  if (Length <= 0) {
    // The number must leave the map before Release sets it to -1.
    FSlotOf.erase(block.Number);
    Release(FLastSlot);
    return;
  }
  block.Length = std::min(Length, FBlockSize);
  block.Freshness.Renew();
  block.LastUse = ++FUseCounter;
}

std::uint32_t TRecordBlockCache::SlotOf(std::int64_t Number) {
  const auto found = FSlotOf.find(Number);
  if (found != FSlotOf.end()) return found->second;
  std::uint32_t slot;
  if (!FFreeSlots.empty()) {
    slot = FFreeSlots.back();
    FFreeSlots.pop_back();
  } else if (FBlocks.size() < FCapacity) {
    if (FData.Size() == 0) FData = os::TBulkBlock(FCapacity * static_cast<std::size_t>(FBlockSize));
    slot = static_cast<std::uint32_t>(FBlocks.size());
    FBlocks.emplace_back();
  } else {
    // A miss costs a read of the file; looking through the blocks for the oldest is cheap by
    // comparison.
    const auto oldest = std::min_element(FBlocks.begin(), FBlocks.end(),
                                         [](const TBlock& a, const TBlock& b) { return a.LastUse < b.LastUse; });
    slot = static_cast<std::uint32_t>(oldest - FBlocks.begin());
    FSlotOf.erase(oldest->Number);
    // The cap of 32 reads keeps one busy block from holding the average up for long. A block
    // evicted after 2 reads takes an average of 256 to (1792 + 32) / 8 = 228.
    const std::uint32_t reads = std::min<std::uint32_t>(oldest->Reads, 4 * kWorthReads);
    FReadsPerBlock16 = (FReadsPerBlock16 * 7 + reads * 16) / 8;
  }
  FBlocks[slot].Number = Number;
  FSlotOf.emplace(Number, slot);
  return slot;
}

// The caller removes the entry in FSlotOf itself, as Forget needs its iterator to do so.
void TRecordBlockCache::Release(std::uint32_t Slot) {
  FBlocks[Slot].Number = -1;
  FBlocks[Slot].Length = 0;
  FBlocks[Slot].Freshness.Drop();
  FFreeSlots.push_back(Slot);
  if (FLastSlot == Slot) FLastSlot = kNone;
}

void TRecordBlockCache::Forget(std::int64_t Position, std::int64_t Size) {
  if (FSlotOf.empty() || Size <= 0 || Position + Size <= FBase) return;
  const std::int64_t first = std::max<std::int64_t>(Position - FBase, 0) / FBlockSize;
  const std::int64_t last = (Position + Size - 1 - FBase) / FBlockSize;
  // When the range spans more numbers than there are held blocks, walking the map takes fewer
  // steps than looking up each number.
  if (last - first >= static_cast<std::int64_t>(FSlotOf.size())) {
    for (auto it = FSlotOf.begin(); it != FSlotOf.end();) {
      if (it->first < first || it->first > last) {
        ++it;
        continue;
      }
      Release(it->second);
      it = FSlotOf.erase(it);
    }
    return;
  }
  for (std::int64_t number = first; number <= last; ++number) {
    const auto found = FSlotOf.find(number);
    if (found == FSlotOf.end()) continue;
    Release(found->second);
    FSlotOf.erase(found);
  }
}

void TRecordBlockCache::Written(std::int64_t Position, std::int64_t Size, const void* Bytes) {
  if (FSlotOf.empty() || Size <= 0 || Position + Size <= FBase) return;
  const std::int64_t first = std::max<std::int64_t>(Position - FBase, 0) / FBlockSize;
  const std::int64_t last = (Position + Size - 1 - FBase) / FBlockSize;
  if (last - first >= static_cast<std::int64_t>(FSlotOf.size())) {
    // A write over more blocks than are held: cheaper to read them again than to look them up.
    Forget(Position, Size);
    return;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(Bytes);
  for (std::int64_t number = first; number <= last; ++number) {
    const auto found = FSlotOf.find(number);
    if (found == FSlotOf.end()) continue;
    const std::int64_t blockStart = FBase + number * FBlockSize;
    const std::int64_t from = std::max(Position, blockStart);
    const std::int64_t to = std::min(Position + Size, blockStart + FBlockSize);
    const TBlock& block = FBlocks[found->second];
    if (to - blockStart > block.Length) {
      Release(found->second);
      FSlotOf.erase(found);
      continue;
    }
    // Freshness is not renewed here: the block's other bytes are still as old as its last read.
    std::memcpy(Data(found->second) + (from - blockStart), bytes + (from - Position), static_cast<std::size_t>(to - from));
  }
}
