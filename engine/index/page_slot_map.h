#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Which slot of the page cache holds a page, looked up for every node a descent touches. Page
// numbers are dense (every page is checked against the file's end before it is held, and new
// ones are handed out at the end), so one entry per page up to the highest held answers with a
// single look: four bytes per page of the file, at most 32 MB for an index file of 4 GB.
class TPageSlotMap {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // The slot of PageNo; kNone when it is not held.
  std::uint32_t Find(std::int32_t PageNo) const {
    return PageNo >= 0 && static_cast<std::size_t>(PageNo) < FSlots.size() ? FSlots[static_cast<std::size_t>(PageNo)]
                                                                             : kNone;
  }
  // PageNo must not be held yet; a negative one is never held.
  void Insert(std::int32_t PageNo, std::uint32_t Slot);
  void Erase(std::int32_t PageNo);
  void Clear();
  std::size_t Size() const { return FSize; }

 private:
  std::vector<std::uint32_t> FSlots;
  std::size_t FSize = 0;
};
