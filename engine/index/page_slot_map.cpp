#include "engine/index/page_slot_map.h"

#include <algorithm>

void TPageSlotMap::Insert(std::int32_t PageNo, std::uint32_t Slot) {
  if (PageNo < 0 || Slot == kNone) return;
  const auto at = static_cast<std::size_t>(PageNo);
  // Doubling: a file growing page by page does not copy the entries for every new page.
  if (at >= FSlots.size()) FSlots.resize(std::max(at + 1, 2 * FSlots.size()), kNone);
  if (FSlots[at] == kNone) ++FSize;
  FSlots[at] = Slot;
}

void TPageSlotMap::Erase(std::int32_t PageNo) {
  if (Find(PageNo) == kNone) return;
  FSlots[static_cast<std::size_t>(PageNo)] = kNone;
  --FSize;
}

void TPageSlotMap::Clear() {
  // Given back: a shared file's cache is cleared whenever another program changed the file.
  std::vector<std::uint32_t>().swap(FSlots);
  FSize = 0;
}
