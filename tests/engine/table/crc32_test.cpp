// The journal's checksum: the standard CRC-32 at every length and alignment, and continued over
// pieces as over the whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/table/crc32.h"

namespace {

// One bit at a time, straight from the polynomial.
std::uint32_t BitwiseCrc32(const std::uint8_t* Bytes, std::size_t Size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < Size; ++i) {
    crc ^= Bytes[i];
    for (int k = 0; k < 8; ++k) crc = (crc & 1) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

}  // namespace

TEST(Crc32, IsTheStandardChecksumAtEveryLengthAlignmentAndSplit) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(0, reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, nullptr, 0), 0u);
  std::mt19937 random(7);
  std::vector<std::uint8_t> bytes(300);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  for (std::size_t offset = 0; offset < 9; ++offset) {
    for (std::size_t size = 0; size + offset <= 200; size += 7) {
      const std::uint8_t* at = bytes.data() + offset;
      const std::uint32_t whole = Crc32(0, at, size);
      ASSERT_EQ(whole, BitwiseCrc32(at, size)) << offset << " " << size;
      const std::size_t split = size / 3;
      EXPECT_EQ(Crc32(Crc32(0, at, split), at + split, size - split), whole) << offset << " " << size;
    }
  }
}
