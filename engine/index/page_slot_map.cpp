#include "engine/index/page_slot_map.h"

#include <bit>

namespace {

constexpr std::size_t kInitialEntries = 64;

}  // namespace

std::size_t TPageSlotMap::Home(std::int32_t PageNo) const {
  // The product's high bits: neighbouring pages (even ones alone in MDX files) spread over the
  // whole table.
  return static_cast<std::size_t>((static_cast<std::uint32_t>(PageNo) * 0x9E3779B1u) >> FShift);
}

std::uint32_t TPageSlotMap::Find(std::int32_t PageNo) const {
  if (PageNo == kEmpty) return kNone;
  for (std::size_t at = Home(PageNo);; at = (at + 1) & FMask) {
    const TEntry& entry = FEntries[at];
    if (entry.PageNo == PageNo) return entry.Slot;
    if (entry.PageNo == kEmpty) return kNone;
  }
}

void TPageSlotMap::Insert(std::int32_t PageNo, std::uint32_t Slot) {
  if (PageNo == kEmpty) return;
  // At most half full, so that every search ends soon at an empty entry.
  if (2 * (FSize + 1) > FEntries.size()) Grow();
  std::size_t at = Home(PageNo);
  while (FEntries[at].PageNo != kEmpty) at = (at + 1) & FMask;
  FEntries[at] = {PageNo, Slot};
  ++FSize;
}

void TPageSlotMap::Erase(std::int32_t PageNo) {
  if (PageNo == kEmpty) return;
  std::size_t at = Home(PageNo);
  while (FEntries[at].PageNo != PageNo) {
    if (FEntries[at].PageNo == kEmpty) return;
    at = (at + 1) & FMask;
  }
  // The entries behind it move up where their search would otherwise stop at the hole.
  std::size_t hole = at;
  for (std::size_t next = (hole + 1) & FMask; FEntries[next].PageNo != kEmpty; next = (next + 1) & FMask) {
    const std::size_t home = Home(FEntries[next].PageNo);
    // Stays when its home lies cyclically in (hole, next].
    const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
    if (stays) continue;
    FEntries[hole] = FEntries[next];
    hole = next;
  }
  FEntries[hole] = {kEmpty, kNone};
  --FSize;
}

void TPageSlotMap::Clear() {
  FEntries.assign(kInitialEntries, {kEmpty, kNone});
  FMask = kInitialEntries - 1;
  FShift = 32 - std::countr_zero(kInitialEntries);
  FSize = 0;
}

void TPageSlotMap::Grow() {
  std::vector<TEntry> old(2 * FEntries.size(), TEntry{kEmpty, kNone});
  old.swap(FEntries);
  FMask = FEntries.size() - 1;
  --FShift;
  FSize = 0;
  for (const TEntry& entry : old)
    if (entry.PageNo != kEmpty) Insert(entry.PageNo, entry.Slot);
}
