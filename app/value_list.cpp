#include "app/value_list.h"

#include <functional>
#include <limits>

namespace {

constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kTagBits = 0xFFFFFFFF00000000u;

// The hash's high half, kept in the slot; the low bits choose the slot.
std::uint64_t SlotTag(std::uint64_t hash) { return hash & kTagBits; }

}  // namespace

std::uint64_t TValueList::Hash(std::string_view value) { return std::hash<std::string_view>{}(value); }

void TValueList::Add(std::string_view value, std::uint64_t hash) {
  if (value.size() > kMaxText - FText.size()) return;
  // The slot numbers are 32 bits; a list that long takes nothing more.
  if (FEnds.size() >= (std::size_t{1} << 31)) return;
  if ((FEnds.size() + 1) * 2 > FSlots.size()) Grow();
  const std::size_t mask = FSlots.size() - 1;
  const std::uint64_t tag = SlotTag(hash);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint64_t taken = FSlots[slot];
    if (taken == 0) {
      FText.append(value);
      FEnds.push_back(static_cast<std::uint32_t>(FText.size()));
      FSlots[slot] = tag | FEnds.size();
      return;
    }
    if ((taken & kTagBits) == tag && Value(static_cast<std::uint32_t>(taken) - 1) == value) return;
  }
}

void TValueList::Grow() {
  std::size_t size = FSlots.empty() ? 64 : FSlots.size() * 2;
  // After Freeze the table is built again for every entry already held.
  while (size < (FEnds.size() + 1) * 2) size *= 2;
  FSlots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < FEnds.size(); ++i) {
    const std::uint64_t hash = Hash(Value(i));
    std::size_t slot = hash & mask;
    while (FSlots[slot] != 0) slot = (slot + 1) & mask;
    FSlots[slot] = SlotTag(hash) | (i + 1);
  }
}

void TValueList::Freeze() {
  std::vector<std::uint64_t>().swap(FSlots);
  FText.shrink_to_fit();
  FEnds.shrink_to_fit();
}

void TValueList::Clear() {
  std::string().swap(FText);
  std::vector<std::uint32_t>().swap(FEnds);
  std::vector<std::uint64_t>().swap(FSlots);
}
