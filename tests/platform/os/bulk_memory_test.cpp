#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/bulk_memory.h"

namespace {

// Small blocks from the heap, large ones mapped and cut to huge-page boundaries: every byte of
// each is usable and keeps what was written, and two live blocks never overlap.
TEST(BulkMemory, EveryByteOfSmallAndLargeBlocksIsUsable) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  for (const std::size_t size : {std::size_t{0}, std::size_t{100}, 2 * kMiB - 1, 2 * kMiB, 5 * kMiB + 3}) {
    SCOPED_TRACE(size);
    auto* first = static_cast<std::uint8_t*>(os::AllocateBulk(size));
    auto* second = static_cast<std::uint8_t*>(os::AllocateBulk(size));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    std::memset(first, 0xA5, size);
    std::memset(second, 0x5A, size);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; ++i) wrong += (first[i] != 0xA5) + (second[i] != 0x5A);
    EXPECT_EQ(wrong, 0u);
    os::FreeBulk(first, size);
    os::FreeBulk(second, size);
  }
}

TEST(BulkMemory, AVectorGrowingPastAHugePageKeepsItsValues) {
  std::vector<std::uint32_t, os::TBulkAllocator<std::uint32_t>> values;
  for (std::uint32_t i = 0; i < 3u << 20; ++i) values.push_back(i * 2654435761u);
  std::size_t wrong = 0;
  for (std::uint32_t i = 0; i < values.size(); ++i) wrong += values[i] != i * 2654435761u;
  EXPECT_EQ(wrong, 0u);
  values.clear();
  values.shrink_to_fit();
  EXPECT_EQ(values.capacity(), 0u);
}

}  // namespace
