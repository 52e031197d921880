#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Clipper NTX files: one order in a B-tree of 1,024-byte pages, each key exactly once (branch
// pages hold keys too). Byte layout only; no file access.
namespace ntx_layout {

inline constexpr std::int32_t kPageSize = 1024;

// File header (page 0).
inline constexpr std::size_t kSignature = 0;
inline constexpr std::size_t kVersion = 2;  // counts the writers' changes
inline constexpr std::size_t kRoot = 4;
inline constexpr std::size_t kFreePage = 8;  // first page of the free chain, 0 for none
inline constexpr std::size_t kItemSize = 12;  // key length + 8
inline constexpr std::size_t kKeyLen = 14;
inline constexpr std::size_t kDecimals = 16;
inline constexpr std::size_t kMaxKeys = 18;
inline constexpr std::size_t kHalfKeys = 20;
inline constexpr std::size_t kExpression = 22;
inline constexpr std::size_t kExpressionSize = 256;
inline constexpr std::size_t kUnique = 278;
// Where later writers keep the descending flag and the condition of a conditional index.
inline constexpr std::size_t kDescending = 280;
inline constexpr std::size_t kForExpression = 282;
inline constexpr std::size_t kForExpressionSize = 256;

// Signature bits.
inline constexpr std::uint16_t kConditional = 0x01;
inline constexpr std::uint16_t kPlain = 0x06;  // both set in every NTX
inline constexpr std::uint16_t kTemporary = 0x08;
inline constexpr std::uint16_t kNewLockOffset = 0x10;
inline constexpr std::uint16_t kKnownBits = kConditional | kPlain | kTemporary | kNewLockOffset;

// The byte a program changing the index holds locked, by the signature's lock bit.
inline constexpr std::uint64_t kOldLockOffset = 1000000000ull;
inline constexpr std::uint64_t kNewLockByte = 0xFFFFFFFFull;

// Items: child page offset, record number, key.
inline constexpr std::int32_t kItemHeader = 8;

// The most keys a page of that item size holds: its count, one slot offset per item and the
// items, with one item more than keys for the rightmost child.
constexpr std::int32_t MaxKeysFor(std::int32_t ItemSize) { return (kPageSize - 2) / (ItemSize + 2) - 1; }

}  // namespace ntx_layout

// What the file header says, checked.
struct TNtxHeader {
  std::uint16_t Signature = ntx_layout::kPlain;
  std::uint16_t Version = 0;
  std::uint32_t Root = 0;
  std::uint32_t FreePage = 0;
  std::int32_t KeyLen = 0;
  std::int32_t Decimals = 0;
  std::int32_t MaxKeys = 0;
  std::int32_t HalfKeys = 0;
  std::string Expression;
  std::string ForExpression;
  bool Unique = false;
  bool Descending = false;

  std::int32_t ItemSize() const { return KeyLen + ntx_layout::kItemHeader; }
  // Why the file cannot be kept current although it reads (a temporary index, bits we do not
  // know); empty when it can.
  std::string UpdateRefusal() const;
};

// Reads the header page; answers what is wrong with it (empty when sound). FileSize bounds the
// page offsets it names.
std::string DecodeNtxHeader(const std::uint8_t* Page, std::int64_t FileSize, TNtxHeader& Header);
// Writes the header fields into Page (1,024 bytes), keeping the bytes it does not know.
void EncodeNtxHeader(const TNtxHeader& Header, std::uint8_t* Page);
// A header for a new index of that key.
TNtxHeader NewNtxHeader(const std::string& Expression, std::int32_t KeyLen, std::int32_t Decimals);

// One page decoded: Keys.size() keys with their records, Children one more (all 0 in a leaf).
// Keys hold KeyLen bytes each, back to back. Slots is the page's slot table (the item offset of
// every slot, max + 1 of them) when it is a permutation of the item places; empty, the items are
// stored in slot order.
struct TNtxNode {
  std::vector<std::uint32_t> Children;
  std::vector<std::int32_t> RecNos;
  std::string Keys;
  std::vector<std::uint16_t> Slots;

  std::int32_t Count() const { return static_cast<std::int32_t>(RecNos.size()); }
  bool IsLeaf() const { return Children.empty() || Children[0] == 0; }
};

// Decodes the page at PageOffset; answers what is wrong with it (empty when sound). The item
// in the slot after the last key is read for its child only: writers leave a stale record and
// key there.
std::string DecodeNtxPage(const std::uint8_t* Page, const TNtxHeader& Header, std::uint32_t PageOffset,
                          std::int64_t FileSize, TNtxNode& Node);
// Encodes the node into Page: items where its slot table puts them, unused items cleared.
void EncodeNtxPage(const TNtxNode& Node, const TNtxHeader& Header, std::uint8_t* Page);
// Where the slot table starts, and where the item of slot Slot lies, in an encoded page.
inline constexpr std::size_t kNtxSlotTable = 2;
std::size_t NtxItemOffset(const TNtxNode& Node, const TNtxHeader& Header, std::int32_t Slot);
// A page of the free chain, leading to Next.
void EncodeFreeNtxPage(std::uint32_t Next, const TNtxHeader& Header, std::uint8_t* Page);
// The next page of the free chain that Page leads to.
std::uint32_t NextFreeNtxPage(const std::uint8_t* Page, const TNtxHeader& Header);
