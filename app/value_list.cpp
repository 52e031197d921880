#include "app/value_list.h"

#include <functional>
#include <limits>

namespace {

constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kTagBits = 0xFFFFFFFF00000000u;

// The hash's high half, kept in the slot beside the entry number.
std::uint64_t SlotTag(std::uint64_t hash) { return hash & kTagBits; }

// The home slot of a tag in a table of 2^bits slots (bits at most 32): the tag's top bits, so
// that growing the table places the entries again from their slots alone, without their text.
std::size_t SlotOf(std::uint64_t tag, unsigned bits) { return static_cast<std::size_t>(tag >> (64 - bits)); }

}  // namespace

std::uint64_t TValueList::Hash(std::string_view value) { return std::hash<std::string_view>{}(value); }

std::size_t TValueList::Add(std::string_view value, std::uint64_t hash) {
  if (value.size() > kMaxText - FText.size()) return kNotTaken;
  // The slot numbers are 32 bits; a list that long takes nothing more.
  if (FEnds.size() >= (std::size_t{1} << 31)) return kNotTaken;
  if ((FEnds.size() + 1) * 2 > FSlots.size()) Grow();
  const std::size_t mask = FSlots.size() - 1;
  const std::uint64_t tag = SlotTag(hash);
  for (std::size_t slot = SlotOf(tag, FBits);; slot = (slot + 1) & mask) {
    const std::uint64_t taken = FSlots[slot];
    if (taken == 0) {
      FText.append(value);
      FEnds.push_back(static_cast<std::uint32_t>(FText.size()));
      FSlots[slot] = tag | FEnds.size();
      return FEnds.size() - 1;
    }
    const std::uint32_t entry = static_cast<std::uint32_t>(taken) - 1;
    if ((taken & kTagBits) == tag && Value(entry) == value) return entry;
  }
}

void TValueList::Grow() {
  std::size_t size = FSlots.empty() ? 64 : FSlots.size() * 2;
  // After Freeze the table is built again for every entry already held.
  while (size < (FEnds.size() + 1) * 2) size *= 2;
  unsigned bits = 0;
  while ((std::size_t{1} << bits) < size) ++bits;
  std::vector<std::uint64_t> slots(size, 0);
  const auto place = [&slots, bits, mask = size - 1](std::uint64_t taken) {
    std::size_t slot = SlotOf(taken & kTagBits, bits);
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = taken;
  };
  if (!FSlots.empty()) {
    for (const std::uint64_t taken : FSlots) {
      if (taken != 0) place(taken);
    }
  } else {
    for (std::size_t i = 0; i < FEnds.size(); ++i) place(SlotTag(Hash(Value(i))) | (i + 1));
  }
  FSlots.swap(slots);
  FBits = bits;
}

void TValueList::Freeze() {
  std::vector<std::uint64_t>().swap(FSlots);
  FBits = 0;
  FText.shrink_to_fit();
  FEnds.shrink_to_fit();
}

TValueList TValueList::Reordered(const std::vector<std::uint32_t>& order) const {
  TValueList result;
  result.FText.reserve(FText.size());
  result.FEnds.reserve(order.size());
  for (const std::uint32_t entry : order) {
    result.FText.append(Value(entry));
    result.FEnds.push_back(static_cast<std::uint32_t>(result.FText.size()));
  }
  return result;
}

void TValueList::Clear() {
  std::string().swap(FText);
  std::vector<std::uint32_t>().swap(FEnds);
  std::vector<std::uint64_t>().swap(FSlots);
  FBits = 0;
}
