#pragma once

#include <cstdint>
#include <vector>

// What a leaf of a format that stores each key against the one before it (CDX) keeps of every
// entry, held beside the decoded leaf so that measuring and encoding it compare no keys again.
struct TLeafCounts {
  // False when a change the format was not told of may have moved the entries.
  bool Known = false;
  // Per entry: the bytes it shares with the entry before, the pad bytes dropped from its end.
  std::vector<std::uint16_t> Shared;
  std::vector<std::uint16_t> Dropped;
  // The key bytes all entries store, and their greatest record.
  std::int32_t KeyBytes = 0;
  std::uint32_t Greatest = 0;
};
