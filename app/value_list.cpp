/*
 * Stores distinct texts in first-seen order. Add probes the slot table linearly from the hash; a
 * miss appends the text, its entry and the slot number together, while a hit changes none of them.
 * Grow rebuilds only the slots from the stored hashes, so entry numbers stay the same.
 */
#include "app/value_list.h"

#include <functional>
#include <stdexcept>

void TValueList::Add(std::string_view value) {
  // Keeps half of the slots free, so the probe below meets a 0 and ends. With 64 slots, 32 entries
  // still fit; the next Add doubles them (33 * 2 > 64).
  if ((FEntries.size() + 1) * 2 > FSlots.size()) Grow();
  const std::size_t hash = std::hash<std::string_view>{}(value);
  const std::size_t mask = FSlots.size() - 1;
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    const std::uint32_t taken = FSlots[slot];
    if (taken == 0) {
      FEntries.push_back({FText.size(), value.size(), hash});
      FText.append(value);
      FSlots[slot] = static_cast<std::uint32_t>(FEntries.size());
      return;
    }
    const TEntry& entry = FEntries[taken - 1];
    if (entry.Hash == hash && entry.Length == value.size() &&
        std::string_view(FText).substr(entry.Offset, entry.Length) == value) {
      return;
    }
  }
}

void TValueList::Grow() {
  const std::size_t size = FSlots.empty() ? 64 : FSlots.size() * 2;
  // A table has at most 2^31 records, so the entry numbers fit; refuse anything beyond.
  if (size > (std::size_t{1} << 32)) throw std::length_error("value list too long");
  FSlots.assign(size, 0);
  const std::size_t mask = size - 1;
  for (std::size_t i = 0; i < FEntries.size(); ++i) {
    std::size_t slot = FEntries[i].Hash & mask;
    while (FSlots[slot] != 0) slot = (slot + 1) & mask;
    FSlots[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

void TValueList::Clear() {
  FText.clear();
  FEntries.clear();
  FSlots.clear();
}
