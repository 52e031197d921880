#include "platform/os/bulk_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace os {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t MappedSize(std::size_t Bytes) { return (Bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* AllocateBulk(std::size_t Bytes) {
  if (Bytes < kHugePage) return ::operator new(Bytes == 0 ? 1 : Bytes);
  const std::size_t size = MappedSize(Bytes);
  if (size < Bytes || size + kHugePage < size) throw std::bad_alloc();
  // Mapped one huge page larger, then cut to a huge-page boundary: the system can only back
  // aligned ranges with huge pages.
  void* mapped = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t end = start + size + kHugePage;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  // Only a hint: without huge pages the block works the same, only slower to touch first.
  madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void FreeBulk(void* Block, std::size_t Bytes) noexcept {
  if (Block == nullptr) return;
  if (Bytes < kHugePage) {
    ::operator delete(Block);
    return;
  }
  munmap(Block, MappedSize(Bytes));
}

}  // namespace os
