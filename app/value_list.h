#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The distinct values of one column in the order of their first appearance. Membership is a hash
// look-up in an open-addressing table over one text buffer, so filling the lists of a large
// table stays linear and costs few allocations.
class TValueList {
 public:
  // Adds `value` unless the list already holds exactly this text (case-sensitive).
  void Add(std::string_view value);
  void Clear();
  std::size_t Count() const { return FEntries.size(); }
  // The value at `index` (0-based), valid until the next Add or Clear.
  std::string_view Value(std::size_t index) const {
    const TEntry& entry = FEntries[index];
    return std::string_view(FText).substr(entry.Offset, entry.Length);
  }

 private:
  struct TEntry {
    std::size_t Offset;
    std::size_t Length;
    std::size_t Hash;
  };
  void Grow();

  std::string FText;                  // every value, back to back
  std::vector<TEntry> FEntries;       // in order of first appearance
  std::vector<std::uint32_t> FSlots;  // entry number + 1; 0 marks a free slot
};
