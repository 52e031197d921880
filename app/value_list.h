#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The distinct values of one column in the order of their first appearance. The values lie
// back to back in one text buffer with one 32-bit end offset each; membership is a hash look-up
// in an open-addressing table that is only needed while the list is filled. A million customers
// thus cost their text and a few bytes per distinct value, not an object per value.
class TValueList {
 public:
  static constexpr std::size_t kNotTaken = static_cast<std::size_t>(-1);
  // Adds `value` unless the list already holds exactly this text (case-sensitive) and answers
  // the value's entry index. Once the list holds 4 GiB of text no further values are taken
  // (kNotTaken).
  std::size_t Add(std::string_view value) { return Add(value, Hash(value)); }
  // The same with the value's Hash computed before; Prefetch(hash) beforehand lets the look-ups
  // of several lists wait for memory at once rather than one after the other.
  std::size_t Add(std::string_view value, std::uint64_t hash);
  void Prefetch(std::uint64_t hash) const {
    if (!FSlots.empty()) __builtin_prefetch(&FSlots[static_cast<std::size_t>(hash >> (64 - FBits))]);
  }
  static std::uint64_t Hash(std::string_view value);
  void Clear();
  // The same values in another order: `order` names every entry index once.
  TValueList Reordered(const std::vector<std::uint32_t>& order) const;
  // Frees what only filling needs; a later Add builds it again.
  void Freeze();
  std::size_t Count() const { return FEnds.size(); }
  // The value at `index` (0-based), valid until the next Add or Clear.
  std::string_view Value(std::size_t index) const {
    const std::size_t start = index == 0 ? 0 : FEnds[index - 1];
    return std::string_view(FText).substr(start, FEnds[index] - start);
  }

 private:
  void Grow();

  std::string FText;                  // every value, back to back
  std::vector<std::uint32_t> FEnds;   // end offset of each value in FText, in order of first appearance
  // Per slot the value's hash in the high half and its entry number + 1 in the low half (0: a
  // free slot): a probe compares texts only when the hashes agree, so most look-ups touch one
  // cache line instead of the scattered text. The hash's top bits choose the home slot.
  std::vector<std::uint64_t> FSlots;
  unsigned FBits = 0;  // FSlots holds 2^FBits slots (none: 0)
};
