#pragma once

#include <cstdint>
#include <vector>

// The locale numbers the system supports; the index engine checks a locale stored in an index
// file against it.
class TLCIDList {
 public:
  // Filled from the system on creation.
  TLCIDList();

  // Empties the list and asks the system again.
  void Enumerate();
  bool Contains(std::uint32_t Lcid) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  std::uint32_t operator[](int Index) const { return FItems[static_cast<std::size_t>(Index)]; }
  const std::vector<std::uint32_t>& Items() const { return FItems; }

 private:
  std::vector<std::uint32_t> FItems;
};

// The process-wide list, created on first use.
const TLCIDList& LCIDList();
