#pragma once

#include <cstdint>

// Sizes of the fixed-entry index formats (MDX, NDX) that the shared tree code lays its nodes
// out by.
struct TIndexGeometry {
  bool Mdx;
  std::int32_t PageSize;         // unit of page numbers
  std::int32_t BlockSize;        // one node, one tag header
  std::int32_t HeaderSize;       // file header
  std::int32_t PageHeaderSize;   // bytes before the first entry of a node
  std::int32_t EntryHeaderSize;  // bytes before the key of an entry
  std::int32_t PagesPerBlock() const { return BlockSize / PageSize; }
  std::int32_t FirstPage() const { return HeaderSize / PageSize; }
};

inline constexpr TIndexGeometry kMdxGeometry{true, 512, 1024, 2048, 8, 4};
inline constexpr TIndexGeometry kNdxGeometry{false, 512, 512, 512, 4, 8};

inline constexpr std::int32_t kMaxKeyLen = 100;

// Key plus entry header, padded to 4 bytes.
constexpr std::int32_t EntrySizeFor(std::int32_t KeyLen, std::int32_t EntryHeaderSize) {
  return (KeyLen + EntryHeaderSize + 3) / 4 * 4;
}
constexpr std::int32_t MaxKeysFor(const TIndexGeometry& Geometry, std::int32_t EntrySize) {
  return (Geometry.BlockSize - Geometry.PageHeaderSize) / EntrySize;
}
