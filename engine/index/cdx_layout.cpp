#include "engine/index/cdx_layout.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/table/byte_order.h"

namespace {

// A sibling link in the file and in memory: a byte offset, or none.
std::uint32_t PageOfOffset(std::uint32_t Offset) {
  return Offset == cdx_node::kNoSibling ? cdx_node::kNoSibling : Offset / cdx_node::kBlockSize;
}
// A node made here starts with zero links: page 0 is the file header, never a node.
std::uint32_t OffsetOfPage(std::uint32_t Page) {
  return Page == cdx_node::kNoSibling || Page == 0 ? cdx_node::kNoSibling : Page * cdx_node::kBlockSize;
}

std::int32_t EntrySize(std::int32_t KeyLen) { return EntrySizeFor(KeyLen, cdx_memory::kEntryHeaderSize); }

std::uint8_t* MemoryEntry(std::uint8_t* Node, std::int32_t KeyLen, std::int32_t n) {
  return Node + cdx_memory::kPageHeaderSize + static_cast<std::ptrdiff_t>(n) * EntrySize(KeyLen);
}
const std::uint8_t* MemoryEntry(const std::uint8_t* Node, std::int32_t KeyLen, std::int32_t n) {
  return Node + cdx_memory::kPageHeaderSize + static_cast<std::ptrdiff_t>(n) * EntrySize(KeyLen);
}

// Bits that write every count from 0 to KeyLen.
int CountBits(std::int32_t KeyLen) { return std::bit_width(static_cast<std::uint32_t>(KeyLen)); }

// The entry width, record bits and, per entry, the shared and dropped counts a leaf of Count
// entries gets.
struct TLeafPlan {
  int RecBits = 0;
  int CountBits = 0;
  int Width = 0;
  std::int32_t KeyBytes = 0;
};

TLeafPlan PlanLeaf(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, std::uint32_t RecNoBound,
                   std::int32_t* Duplicates, std::int32_t* Trailing) {
  TLeafPlan plan;
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  plan.CountBits = CountBits(KeyLen);
  std::uint32_t greatest = RecNoBound;
  const std::uint8_t* previous = nullptr;
  std::int32_t previousTrailing = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = MemoryEntry(Node, KeyLen, i);
    greatest = std::max(greatest, ReadLE32(entry + 4));
    const std::uint8_t* key = entry + cdx_memory::kEntryHeaderSize;
    const TCdxEntryCounts counts = CdxEntryCounts(key, previous, previousTrailing, KeyLen, Pad);
    if (Duplicates != nullptr) Duplicates[i] = counts.Shared;
    if (Trailing != nullptr) Trailing[i] = counts.Dropped;
    plan.KeyBytes += KeyLen - counts.Shared - counts.Dropped;
    previous = key;
    previousTrailing = counts.Dropped;
  }
  plan.Width = CdxLeafEntryWidth(greatest, KeyLen);
  plan.RecBits = plan.Width * 8 - 2 * plan.CountBits;
  return plan;
}

std::string DecodeLeaf(const std::uint8_t* Block, std::int32_t KeyLen, std::uint8_t Pad, std::uint8_t* Node) {
  using namespace cdx_node;
  const std::int32_t count = ReadLE16(Block + kCount);
  const int recBits = Block[kRecNoBits];
  const int dupBits = Block[kDuplicateBits];
  const int trailBits = Block[kTrailingBits];
  const int width = Block[kEntryBytes];
  if (width < 1 || width > 8 || recBits < 1 || recBits > 32 || dupBits > 16 || trailBits > 16 ||
      recBits + dupBits + trailBits > width * 8)
    return "leaf entry layout";
  if (count > cdx_memory::kCapacity || static_cast<std::int64_t>(count) * width > kLeafRoom) return "leaf count";
  std::memset(Node, 0, cdx_memory::kPageHeaderSize);
  WriteLE32(Node + cdx_memory::kCount, static_cast<std::uint32_t>(count));
  WriteLE32(Node + cdx_memory::kLeft, PageOfOffset(ReadLE32(Block + kLeft)));
  WriteLE32(Node + cdx_memory::kRight, PageOfOffset(ReadLE32(Block + kRight)));
  const std::uint64_t recMask = (std::uint64_t{1} << recBits) - 1;
  const std::uint64_t dupMask = (std::uint64_t{1} << dupBits) - 1;
  const std::uint64_t trailMask = (std::uint64_t{1} << trailBits) - 1;
  const std::int32_t entriesEnd = kLeafEntries + count * width;
  std::int32_t cursor = kBlockSize;
  const std::uint8_t* previous = nullptr;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    for (int b = width - 1; b >= 0; --b) v = (v << 8) | Block[kLeafEntries + i * width + b];
    const std::uint32_t recNo = static_cast<std::uint32_t>(v & recMask);
    const std::int32_t d = static_cast<std::int32_t>((v >> recBits) & dupMask);
    const std::int32_t t = static_cast<std::int32_t>((v >> (recBits + dupBits)) & trailMask);
    if (d + t > KeyLen || (previous == nullptr && d > 0)) return "leaf key counts";
    const std::int32_t fresh = KeyLen - d - t;
    cursor -= fresh;
    if (cursor < entriesEnd) return "leaf key bytes";
    std::uint8_t* entry = MemoryEntry(Node, KeyLen, i);
    WriteLE32(entry, 0);
    WriteLE32(entry + 4, recNo);
    std::uint8_t* key = entry + cdx_memory::kEntryHeaderSize;
    if (d > 0) std::memcpy(key, previous, static_cast<std::size_t>(d));
    std::memcpy(key + d, Block + cursor, static_cast<std::size_t>(fresh));
    std::memset(key + d + fresh, Pad, static_cast<std::size_t>(t));
    previous = key;
  }
  // No leaf reads as a branch: the slot behind the entries has no child.
  if (count < cdx_memory::kCapacity) WriteLE32(MemoryEntry(Node, KeyLen, count), 0);
  return {};
}

std::string DecodeInterior(const std::uint8_t* Block, std::int32_t KeyLen, std::uint8_t* Node) {
  using namespace cdx_node;
  const std::int32_t count = ReadLE16(Block + kCount);
  if (count < 1 || count > CdxBranchCapacity(KeyLen)) return "branch count";
  std::memset(Node, 0, cdx_memory::kPageHeaderSize);
  WriteLE32(Node + cdx_memory::kCount, static_cast<std::uint32_t>(count - 1));
  WriteLE32(Node + cdx_memory::kLeft, PageOfOffset(ReadLE32(Block + kLeft)));
  WriteLE32(Node + cdx_memory::kRight, PageOfOffset(ReadLE32(Block + kRight)));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* from = Block + kInteriorEntries + i * (KeyLen + 8);
    const std::uint32_t child = ReadBE32(from + KeyLen + 4);
    if (child % kBlockSize != 0 || child < 2 * static_cast<std::uint32_t>(kBlockSize)) return "child offset";
    std::uint8_t* entry = MemoryEntry(Node, KeyLen, i);
    WriteLE32(entry, child / kBlockSize);
    WriteLE32(entry + 4, ReadBE32(from + KeyLen));
    std::memcpy(entry + cdx_memory::kEntryHeaderSize, from, static_cast<std::size_t>(KeyLen));
  }
  return {};
}

void EncodeHeader(const std::uint8_t* Node, std::uint16_t Attributes, std::int32_t Count, bool Root, std::uint8_t* Block) {
  using namespace cdx_node;
  WriteLE16(Block + kAttributes, static_cast<std::uint16_t>(Attributes | (Root ? kAttributeRoot : 0)));
  WriteLE16(Block + kCount, static_cast<std::uint16_t>(Count));
  WriteLE32(Block + kLeft, Root ? kNoSibling : OffsetOfPage(ReadLE32(Node + cdx_memory::kLeft)));
  WriteLE32(Block + kRight, Root ? kNoSibling : OffsetOfPage(ReadLE32(Node + cdx_memory::kRight)));
}

bool EncodeLeaf(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, bool Root, std::uint8_t* Block) {
  using namespace cdx_node;
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  if (count > cdx_memory::kCapacity) return false;
  static thread_local std::int32_t duplicates[cdx_memory::kCapacity];
  static thread_local std::int32_t trailing[cdx_memory::kCapacity];
  const TLeafPlan plan = PlanLeaf(Node, KeyLen, Pad, 0, duplicates, trailing);
  const std::int32_t used = count * plan.Width + plan.KeyBytes;
  if (used > kLeafRoom) return false;
  std::memset(Block, 0, kBlockSize);
  EncodeHeader(Node, kAttributeLeaf, count, Root, Block);
  WriteLE16(Block + kFreeBytes, static_cast<std::uint16_t>(kLeafRoom - used));
  WriteLE32(Block + kRecNoMask, static_cast<std::uint32_t>((std::uint64_t{1} << plan.RecBits) - 1));
  Block[kDuplicateMask] = static_cast<std::uint8_t>((1u << plan.CountBits) - 1);
  Block[kTrailingMask] = static_cast<std::uint8_t>((1u << plan.CountBits) - 1);
  Block[kRecNoBits] = static_cast<std::uint8_t>(plan.RecBits);
  Block[kDuplicateBits] = static_cast<std::uint8_t>(plan.CountBits);
  Block[kTrailingBits] = static_cast<std::uint8_t>(plan.CountBits);
  Block[kEntryBytes] = static_cast<std::uint8_t>(plan.Width);
  std::int32_t cursor = kBlockSize;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = MemoryEntry(Node, KeyLen, i);
    const std::int32_t d = duplicates[i];
    const std::int32_t t = trailing[i];
    const std::int32_t fresh = KeyLen - d - t;
    cursor -= fresh;
    std::memcpy(Block + cursor, entry + cdx_memory::kEntryHeaderSize + d, static_cast<std::size_t>(fresh));
    const std::uint64_t v = ReadLE32(entry + 4) | static_cast<std::uint64_t>(d) << plan.RecBits |
                            static_cast<std::uint64_t>(t) << (plan.RecBits + plan.CountBits);
    for (int b = 0; b < plan.Width; ++b) Block[kLeafEntries + i * plan.Width + b] = static_cast<std::uint8_t>(v >> (8 * b));
  }
  return true;
}

bool EncodeInterior(const std::uint8_t* Node, std::int32_t KeyLen, bool Root, std::uint8_t* Block) {
  using namespace cdx_node;
  // The trailing child slot is an entry like the others.
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount)) + 1;
  if (count > CdxBranchCapacity(KeyLen)) return false;
  std::memset(Block, 0, kBlockSize);
  EncodeHeader(Node, 0, count, Root, Block);
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = MemoryEntry(Node, KeyLen, i);
    std::uint8_t* to = Block + kInteriorEntries + i * (KeyLen + 8);
    std::memcpy(to, entry + cdx_memory::kEntryHeaderSize, static_cast<std::size_t>(KeyLen));
    WriteBE32(to + KeyLen, ReadLE32(entry + 4));
    WriteBE32(to + KeyLen + 4, ReadLE32(entry) * static_cast<std::uint32_t>(kBlockSize));
  }
  return true;
}

}  // namespace

TCdxEntryCounts CdxEntryCounts(const std::uint8_t* Key, const std::uint8_t* Previous, std::int32_t PreviousDropped,
                               std::int32_t KeyLen, std::uint8_t Pad) {
  TCdxEntryCounts counts;
  while (counts.Dropped < KeyLen && Key[KeyLen - 1 - counts.Dropped] == Pad) ++counts.Dropped;
  if (Previous != nullptr) {
    const std::int32_t limit = std::min(KeyLen - counts.Dropped, KeyLen - PreviousDropped);
    while (counts.Shared < limit && Key[counts.Shared] == Previous[counts.Shared]) ++counts.Shared;
  }
  return counts;
}

int CdxLeafEntryWidth(std::uint32_t Greatest, std::int32_t KeyLen) {
  const int recordBits = std::max(static_cast<int>(std::bit_width(Greatest)), 1);
  // Three bytes at least, as every writer seen uses.
  return std::max(3, (recordBits + 2 * CountBits(KeyLen) + 7) / 8);
}

TIndexGeometry CdxNodeGeometry(std::int32_t KeyLen) {
  const std::int32_t size = cdx_memory::kPageHeaderSize + (cdx_memory::kCapacity + 1) * EntrySize(KeyLen);
  return TIndexGeometry{false, cdx_node::kBlockSize, size, cdx_header::kSize, cdx_memory::kPageHeaderSize,
                        cdx_memory::kEntryHeaderSize};
}

std::int32_t CdxBranchCapacity(std::int32_t KeyLen) {
  return (cdx_node::kBlockSize - cdx_node::kInteriorEntries) / (KeyLen + 8);
}

std::string DecodeCdxNode(const std::uint8_t* Block, std::int32_t KeyLen, std::uint8_t Pad, std::uint8_t* Node) {
  if (KeyLen < 1 || CdxBranchCapacity(KeyLen) < 2) return "key length";
  const std::uint16_t attributes = ReadLE16(Block + cdx_node::kAttributes);
  if (attributes > 3) return "node attributes";
  if ((attributes & cdx_node::kAttributeLeaf) != 0) return DecodeLeaf(Block, KeyLen, Pad, Node);
  return DecodeInterior(Block, KeyLen, Node);
}

bool EncodeCdxNode(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, bool Root, std::uint8_t* Block) {
  // A leaf's entries have no child.
  const bool branch = ReadLE32(MemoryEntry(Node, KeyLen, 0)) != 0;
  return branch ? EncodeInterior(Node, KeyLen, Root, Block) : EncodeLeaf(Node, KeyLen, Pad, Root, Block);
}

bool CdxLeafHasRoom(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, std::uint32_t RecNoBound) {
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  if (count + 1 >= cdx_memory::kCapacity) return false;
  const TLeafPlan plan = PlanLeaf(Node, KeyLen, Pad, RecNoBound, nullptr, nullptr);
  return (count + 1) * plan.Width + plan.KeyBytes + 2 * KeyLen <= cdx_node::kLeafRoom;
}

std::int32_t CdxLeafSplitCount(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad) {
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  if (count < 2) return count;
  static thread_local std::int32_t duplicates[cdx_memory::kCapacity];
  static thread_local std::int32_t trailing[cdx_memory::kCapacity];
  const TLeafPlan plan = PlanLeaf(Node, KeyLen, Pad, 0, duplicates, trailing);
  const std::int32_t total = count * plan.Width + plan.KeyBytes;
  std::int32_t bytes = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    bytes += plan.Width + KeyLen - duplicates[i] - trailing[i];
    if (2 * bytes >= total) return std::clamp(i + 1, 1, count - 1);
  }
  return count - 1;
}

void EncodeCdxDouble(double Value, std::uint8_t* Key) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(Value);
  bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  for (int i = 0; i < 8; ++i) Key[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

double DecodeCdxDouble(const std::uint8_t* Key) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | Key[i];
  bits = (bits >> 63) != 0 ? bits & ~(std::uint64_t{1} << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

void EncodeCdxInteger(std::int32_t Value, std::uint8_t* Key) {
  WriteBE32(Key, static_cast<std::uint32_t>(Value) ^ 0x80000000u);
}

bool IsCdxFileName(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::size_t dot = FileName.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || FileName.size() - dot != 4) return false;
  std::string ext = FileName.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return ext == "CDX";
}
