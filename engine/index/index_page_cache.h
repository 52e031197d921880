#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

// Blocks of one index file held in memory, so that a descent or a step does not read the file
// again. The least recently used block goes first when the cache is full. The owner decides
// when the blocks may be stale (another program changed the file) and clears the cache then.
class TIndexPageCache {
 public:
  // Up to Capacity blocks of BlockSize bytes; clears the cache.
  void Reset(std::int32_t BlockSize, std::size_t Capacity);
  void Clear();
  // Copies the block into Buffer; false when it is not held.
  bool Read(std::int32_t PageNo, std::uint8_t* Buffer);
  // Holds a copy of the block (the file's content of that page).
  void Store(std::int32_t PageNo, const std::uint8_t* Block);
  // Forgets a page whose content in the file is not known (a write of it failed).
  void Drop(std::int32_t PageNo);
  std::size_t Size() const { return FSlotOf.size(); }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::uint8_t* Data(std::uint32_t Slot) { return FData.data() + static_cast<std::size_t>(Slot) * FBlockSize; }
  void Unlink(std::uint32_t Slot);
  void PushFront(std::uint32_t Slot);

  std::size_t FBlockSize = 0;
  std::size_t FCapacity = 0;
  std::vector<std::uint8_t> FData;
  std::vector<std::int32_t> FPageOf;
  // Recency list over the slots, most recent first; free slots are chained through FNext.
  std::vector<std::uint32_t> FPrev;
  std::vector<std::uint32_t> FNext;
  std::uint32_t FHead = kNone;
  std::uint32_t FTail = kNone;
  std::uint32_t FFree = kNone;
  std::unordered_map<std::int32_t, std::uint32_t> FSlotOf;
};
