#include "engine/index/index_page_cache.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Blocks written together at most.
constexpr std::size_t kMaxRun = 64;

}  // namespace

void TIndexPageCache::Reset(std::int32_t BlockSize, std::size_t Capacity, std::int32_t PageStep, std::size_t Reserve,
                            TGrowth Growth) {
  FBlockSize = static_cast<std::size_t>(BlockSize > 0 ? BlockSize : 0);
  FCapacity = FBlockSize > 0 ? Capacity : 0;
  FReserve = std::max(FCapacity, FBlockSize > 0 ? Reserve : 0);
  FGrowth = FReserve > FCapacity ? std::move(Growth) : TGrowth();
  FPageStep = std::max(PageStep, 1);
  Clear();
  FData = {};
}

void TIndexPageCache::Clear() {
  FPageOf.clear();
  FDirty.clear();
  FDirtyCount = 0;
  FPrev.clear();
  FNext.clear();
  FSlotOf.Clear();
  FHead = FTail = FFree = kNone;
}

bool TIndexPageCache::Read(std::int32_t PageNo, std::uint8_t* Buffer) {
  const std::uint32_t slot = FSlotOf.Find(PageNo);
  if (slot == kNone) return false;
  std::memcpy(Buffer, Data(slot), FBlockSize);
  if (FHead != slot) {
    Unlink(slot);
    PushFront(slot);
  }
  return true;
}

void TIndexPageCache::Store(std::int32_t PageNo, const std::uint8_t* Block, bool Dirty, bool MayGrow) {
  if (FCapacity == 0) {
    if (Dirty) FWriter(PageNo, Block, 1);
    return;
  }
  std::uint32_t slot;
  const std::uint32_t found = FSlotOf.Find(PageNo);
  if (found != kNone) {
    slot = found;
    Unlink(slot);
  } else if (FFree != kNone) {
    slot = FFree;
    FFree = FNext[slot];
    FSlotOf.Insert(PageNo, slot);
  } else if (FPageOf.size() < FCapacity || (MayGrow && FGrowth && Grow())) {
    if (FData.Size() == 0) MapRoom();
    slot = static_cast<std::uint32_t>(FPageOf.size());
    FPageOf.push_back(PageNo);
    FDirty.push_back(0);
    FPrev.push_back(kNone);
    FNext.push_back(kNone);
    FSlotOf.Insert(PageNo, slot);
  } else {
    slot = FTail;
    Unlink(slot);
    // The page's content must reach the file before the slot holds another; a failed write
    // is the writer's to report.
    if (FDirty[slot] != 0) WriteRun(slot);
    FSlotOf.Erase(FPageOf[slot]);
    FSlotOf.Insert(PageNo, slot);
  }
  FPageOf[slot] = PageNo;
  MarkDirty(slot, Dirty);
  std::memcpy(Data(slot), Block, FBlockSize);
  PushFront(slot);
}

void TIndexPageCache::MapRoom() {
  // The room for every block the cache may grow to is mapped at once; untouched it costs nothing.
  // A system that will not promise that much (strict overcommit) gets a cache that stays small.
  try {
    FData = os::TBulkBlock(FReserve * FBlockSize);
  } catch (const std::bad_alloc&) {
    FReserve = FCapacity;
    FGrowth = {};
    FData = os::TBulkBlock(FCapacity * FBlockSize);
  }
}

bool TIndexPageCache::Grow() {
  const std::size_t wanted = std::min(FGrowth(), FReserve);
  if (wanted <= FCapacity) return false;
  FCapacity = wanted;
  return true;
}

// With a page step of 1 and pages 0 to 99 dirty, the first WriteRun takes 0 to 63 and the second
// 64 to 99; the other pages are then skipped as clean.
void TIndexPageCache::WriteDirty() {
  if (FDirtyCount == 0) return;
  std::vector<std::int32_t> pages;
  pages.reserve(FDirtyCount);
  for (std::uint32_t slot = 0; slot < FPageOf.size(); ++slot)
    if (FDirty[slot] != 0) pages.push_back(FPageOf[slot]);
  // In page order the file is written front to back, not hopping about.
  std::sort(pages.begin(), pages.end());
  for (const std::int32_t page : pages) {
    // Written already with a page before it, or forgotten when that write failed.
    const std::uint32_t slot = SlotOf(page);
    if (slot == kNone || FDirty[slot] == 0) continue;
    // The file's bytes of a page whose write failed are unknown: the next read asks the file.
    if (!WriteRun(slot)) Drop(page);
  }
}

std::uint32_t TIndexPageCache::SlotOf(std::int32_t PageNo) const {
  return FSlotOf.Find(PageNo);
}

// The run grows backwards first, then forwards. With a step of 2, Slot on page 10 and pages 6, 8
// and 12 dirty too, first becomes 6, last 12 and count 4; page 10 is then copied in at index 2.
bool TIndexPageCache::WriteRun(std::uint32_t Slot) {
  // In 64 bits a step past either end of the page numbers cannot overflow; dirtyAt turns such a
  // number down.
  const std::int64_t page = FPageOf[Slot];
  auto dirtyAt = [&](std::int64_t PageNo) {
    if (PageNo < 0 || PageNo > std::numeric_limits<std::int32_t>::max()) return false;
    const std::uint32_t slot = SlotOf(static_cast<std::int32_t>(PageNo));
    return slot != kNone && FDirty[slot] != 0;
  };
  std::size_t count = 1;
  std::int64_t first = page;
  for (; count < kMaxRun && dirtyAt(first - FPageStep); ++count) first -= FPageStep;
  std::int64_t last = page;
  for (; count < kMaxRun && dirtyAt(last + FPageStep); ++count) last += FPageStep;
  MarkDirty(Slot, false);
  // A lone block is written straight from its slot, without the copy into FRun.
  if (count == 1) return FWriter(static_cast<std::int32_t>(page), Data(Slot), 1);
  FRun.resize(count * FBlockSize);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t slot = SlotOf(static_cast<std::int32_t>(first + static_cast<std::int64_t>(i) * FPageStep));
    std::memcpy(FRun.data() + i * FBlockSize, Data(slot), FBlockSize);
    MarkDirty(slot, false);
  }
  if (FWriter(static_cast<std::int32_t>(first), FRun.data(), count)) return true;
  // The others' bytes in the file are unknown now; Slot is the caller's to forget or reuse.
  for (std::size_t i = 0; i < count; ++i) {
    const std::int64_t other = first + static_cast<std::int64_t>(i) * FPageStep;
    if (other != page) Drop(static_cast<std::int32_t>(other));
  }
  return false;
}

void TIndexPageCache::MarkDirty(std::uint32_t Slot, bool Dirty) {
  // The count changes only when the mark does, so it stays equal to the number of dirty slots.
  if ((FDirty[Slot] != 0) == Dirty) return;
  FDirty[Slot] = Dirty ? 1 : 0;
  if (Dirty)
    ++FDirtyCount;
  else
    --FDirtyCount;
}

void TIndexPageCache::Drop(std::int32_t PageNo) {
  const std::uint32_t slot = FSlotOf.Find(PageNo);
  if (slot == kNone) return;
  FSlotOf.Erase(PageNo);
  MarkDirty(slot, false);
  Unlink(slot);
  FNext[slot] = FFree;
  FFree = slot;
}

// The slot must be in the list: one without neighbours counts as the sole entry, and both ends
// become kNone.
void TIndexPageCache::Unlink(std::uint32_t Slot) {
  const std::uint32_t prev = FPrev[Slot];
  const std::uint32_t next = FNext[Slot];
  if (prev != kNone)
    FNext[prev] = next;
  else
    FHead = next;
  if (next != kNone)
    FPrev[next] = prev;
  else
    FTail = prev;
  FPrev[Slot] = FNext[Slot] = kNone;
}

void TIndexPageCache::PushFront(std::uint32_t Slot) {
  FPrev[Slot] = kNone;
  FNext[Slot] = FHead;
  if (FHead != kNone) FPrev[FHead] = Slot;
  FHead = Slot;
  if (FTail == kNone) FTail = Slot;
}
