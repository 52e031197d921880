#pragma once

#include <cstddef>
#include <climits>
#include <cstdint>
#include <vector>

// Which slot of the page cache holds a page: open addressing over page numbers, since the
// cache looks a page up for every node a descent touches.
class TPageSlotMap {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  TPageSlotMap() { Clear(); }
  // The slot of PageNo; kNone when it is not held.
  std::uint32_t Find(std::int32_t PageNo) const;
  // PageNo must not be held yet.
  void Insert(std::int32_t PageNo, std::uint32_t Slot);
  void Erase(std::int32_t PageNo);
  void Clear();
  std::size_t Size() const { return FSize; }

 private:
  struct TEntry {
    std::int32_t PageNo;
    std::uint32_t Slot;
  };
  // No page has this number (pages are checked against the file before they are held).
  static constexpr std::int32_t kEmpty = INT32_MIN;
  std::size_t Home(std::int32_t PageNo) const;
  void Grow();

  std::vector<TEntry> FEntries;
  std::size_t FMask = 0;
  int FShift = 32;
  std::size_t FSize = 0;
};
