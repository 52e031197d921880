#pragma once

#include <array>
#include <cstddef>

namespace os {

// The last few answers of a lookup, kept per thread (declare it thread_local), for lookups whose
// answers live as long as the process: a converter, a collator or a table asked for once per
// record or character is then found without the lock and map search of the full lookup.
template <typename TKey, typename TValue, std::size_t Size = 4>
class TRecentLookups {
 public:
  template <typename TLookup>
  TValue Get(const TKey& Key, TLookup&& Lookup) {
    for (std::size_t i = 0; i < FUsed; ++i) {
      if (FEntries[i].Key == Key) return FEntries[i].Value;
    }
    TValue value = Lookup();
    FEntries[FNext] = {Key, value};
    FNext = (FNext + 1) % Size;
    if (FUsed < Size) ++FUsed;
    return value;
  }

 private:
  struct TEntry {
    TKey Key{};
    TValue Value{};
  };
  std::array<TEntry, Size> FEntries{};
  std::size_t FUsed = 0;
  std::size_t FNext = 0;
};

}  // namespace os
