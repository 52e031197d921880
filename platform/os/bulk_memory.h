#pragma once

#include <cstddef>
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

}  // namespace os
