#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace os {

// Memory for large working sets that live briefly (the keys of a tag being filled). Blocks of
// 2 MiB and more are mapped on their own and ask the system for huge pages, so that first
// touching them costs one page fault per 2 MiB instead of one per 4 KiB; smaller ones come from
// the ordinary heap. std::bad_alloc when the system has no memory left.
void* AllocateBulk(std::size_t Bytes);
// Bytes must be the size the block was allocated with.
void FreeBulk(void* Block, std::size_t Bytes) noexcept;

// For containers: std::vector<T, os::TBulkAllocator<T>>.
template <class T>
struct TBulkAllocator {
  using value_type = T;
  TBulkAllocator() noexcept = default;
  template <class U>
  TBulkAllocator(const TBulkAllocator<U>&) noexcept {}
  T* allocate(std::size_t Count) {
    if (Count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    return static_cast<T*>(AllocateBulk(Count * sizeof(T)));
  }
  void deallocate(T* Block, std::size_t Count) noexcept { FreeBulk(Block, Count * sizeof(T)); }
  template <class U>
  bool operator==(const TBulkAllocator<U>&) const noexcept {
    return true;
  }
};

// One block of bulk memory, owned: its bytes are not cleared, and pages never touched cost
// nothing (a cache that may grow to its size).
class TBulkBlock {
 public:
  TBulkBlock() = default;
  explicit TBulkBlock(std::size_t Bytes)
      : FData(Bytes > 0 ? static_cast<std::uint8_t*>(AllocateBulk(Bytes)) : nullptr), FSize(FData ? Bytes : 0) {}
  TBulkBlock(TBulkBlock&& Other) noexcept : FData(Other.FData), FSize(Other.FSize) {
    Other.FData = nullptr;
    Other.FSize = 0;
  }
  TBulkBlock& operator=(TBulkBlock&& Other) noexcept {
    if (this != &Other) {
      FreeBulk(FData, FSize);
      FData = Other.FData;
      FSize = Other.FSize;
      Other.FData = nullptr;
      Other.FSize = 0;
    }
    return *this;
  }
  TBulkBlock(const TBulkBlock&) = delete;
  TBulkBlock& operator=(const TBulkBlock&) = delete;
  ~TBulkBlock() { FreeBulk(FData, FSize); }
  std::uint8_t* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

 private:
  std::uint8_t* FData = nullptr;
  std::size_t FSize = 0;
};

}  // namespace os
