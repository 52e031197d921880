#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_geometry.h"
#include "engine/index/leaf_counts.h"

// Byte layouts of FoxPro compound index (CDX) files: the 1024-byte headers of the tag
// directory and of each tag, and the 512-byte compact nodes. Pointers in the file are byte
// offsets; every one is a multiple of 512 and taken here as a page number (offset / 512).
// Nothing here touches a file.

namespace cdx_header {
inline constexpr int kSize = 1024;
inline constexpr int kRoot = 0;
inline constexpr int kFreeList = 4;
// Other writers count changes here (big-endian); ours do too.
inline constexpr int kChangeCounter = 8;
inline constexpr int kKeyLength = 12;
inline constexpr int kOptions = 14;
inline constexpr int kSignature = 15;
inline constexpr int kStatistics = 16;
// Zero in every file seen; a tag with bytes here may be ordered by a sequence we do not know.
inline constexpr int kReservedFrom = 24;
inline constexpr int kReservedTo = 502;
inline constexpr int kDescending = 502;
inline constexpr int kExpressionTotal = 504;
inline constexpr int kForLength = 506;
inline constexpr int kKeyExpressionLength = 510;
inline constexpr int kPool = 512;
inline constexpr int kPoolSize = 512;
inline constexpr std::uint8_t kOptionUnique = 0x01;
inline constexpr std::uint8_t kOptionNullable = 0x02;
inline constexpr std::uint8_t kOptionCandidate = 0x04;
inline constexpr std::uint8_t kOptionFor = 0x08;
inline constexpr std::uint8_t kOptionCompact = 0x20;
inline constexpr std::uint8_t kOptionCompound = 0x40;
inline constexpr std::uint8_t kOptionDirectory = 0x80;
// The tag directory's keys are the tag names.
inline constexpr std::int32_t kDirectoryKeyLen = 10;
// The most tags a file is opened with.
inline constexpr std::int32_t kMaxTags = 255;
}  // namespace cdx_header

namespace cdx_node {
inline constexpr std::int32_t kBlockSize = 512;
inline constexpr int kAttributes = 0;
inline constexpr int kCount = 2;
inline constexpr int kLeft = 4;
inline constexpr int kRight = 8;
inline constexpr int kInteriorEntries = 12;
inline constexpr int kFreeBytes = 12;
inline constexpr int kRecNoMask = 14;
inline constexpr int kDuplicateMask = 18;
inline constexpr int kTrailingMask = 19;
inline constexpr int kRecNoBits = 20;
inline constexpr int kDuplicateBits = 21;
inline constexpr int kTrailingBits = 22;
inline constexpr int kEntryBytes = 23;
inline constexpr int kLeafEntries = 24;
inline constexpr std::uint16_t kAttributeRoot = 1;
inline constexpr std::uint16_t kAttributeLeaf = 2;
inline constexpr std::uint32_t kNoSibling = 0xFFFFFFFFu;
// Room of a leaf for its entries and key bytes.
inline constexpr std::int32_t kLeafRoom = kBlockSize - kLeafEntries;
}  // namespace cdx_node

// A CDX node as the shared tree code holds it: the fixed-entry layout (child page, record,
// key; a branch's last entry is its trailing child slot, whose key and record the CDX node
// stores like the others), the sibling links kept in the node header.
namespace cdx_memory {
inline constexpr int kCount = 0;
inline constexpr int kLeft = 4;
inline constexpr int kRight = 8;
inline constexpr std::int32_t kPageHeaderSize = 12;
inline constexpr std::int32_t kEntryHeaderSize = 8;
// A leaf of one-byte entries holding nothing but duplicates is the fullest there can be.
inline constexpr std::int32_t kCapacity = cdx_node::kLeafRoom;
}  // namespace cdx_memory

// The memory layout of a tag's nodes for its key length (TIndexGeometry::BlockSize is then
// the node's size in memory, not in the file).
TIndexGeometry CdxNodeGeometry(std::int32_t KeyLen);
// Entries of a branch node: the key, the record and the child of each.
std::int32_t CdxBranchCapacity(std::int32_t KeyLen);

// What a leaf entry stores of Key behind Previous (null for a node's first entry): the bytes
// it shares with it and the pad bytes dropped from its end. Shared bytes never reach into the
// previous key's dropped pad bytes, so that removing an entry never makes the next one longer
// than the two were.
struct TCdxEntryCounts {
  std::int32_t Shared = 0;
  std::int32_t Dropped = 0;
};
TCdxEntryCounts CdxEntryCounts(const std::uint8_t* Key, const std::uint8_t* Previous, std::int32_t PreviousDropped,
                               std::int32_t KeyLen, std::uint8_t Pad);
// Bytes of each entry of a leaf whose greatest record number is Greatest.
int CdxLeafEntryWidth(std::uint32_t Greatest, std::int32_t KeyLen);

// Decodes a node block into Node (CdxNodeGeometry(KeyLen).BlockSize bytes). Pad is the byte
// that trailing counts stand for. Answers an empty text, or what is wrong with the block. A
// leaf's counts go to Counts when it is given (Known false for a branch).
std::string DecodeCdxNode(const std::uint8_t* Block, std::int32_t KeyLen, std::uint8_t Pad, std::uint8_t* Node,
                          TLeafCounts* Counts = nullptr);
// Encodes Node into Block; a leaf takes the smallest entry width its records need, and the
// counts given when they are known (else they are counted). Root sets the root attribute and
// drops the sibling links. False when the entries do not fit.
bool EncodeCdxNode(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, bool Root, std::uint8_t* Block,
                   const TLeafCounts* Counts = nullptr);
// Counts (each entry's shared and dropped bytes, their key bytes, the greatest record) from the
// leaf's keys.
void CountCdxLeaf(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, TLeafCounts& Counts);
// Known counts follow an entry just inserted into the leaf at At, or about to leave it from At
// (the next entry's shared bytes change with its new neighbour).
void CdxLeafEntryInserted(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, std::int32_t At,
                          TLeafCounts& Counts);
void CdxLeafEntryRemoving(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, std::int32_t At,
                          TLeafCounts& Counts);
// Whether a leaf of Count entries with these counts has room for one more of a record up to
// RecNoBound, wherever it goes (the entry and the key bytes its neighbour may no longer share).
bool CdxLeafRoomFor(std::int32_t Count, const TLeafCounts& Counts, std::int32_t KeyLen, std::uint32_t RecNoBound);
// Entries the left half of a split leaf keeps: about half of its bytes.
std::int32_t CdxLeafSplitCount(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad,
                               const TLeafCounts* Counts = nullptr);

// Order-preserving key bytes: numbers and dates as a big-endian double with its sign bit set
// (negative values with every bit inverted), 32-bit integers big-endian with the top bit flipped.
void EncodeCdxDouble(double Value, std::uint8_t* Key);
double DecodeCdxDouble(const std::uint8_t* Key);
void EncodeCdxInteger(std::int32_t Value, std::uint8_t* Key);

// True when the file name's extension, upper-cased, is ".CDX".
bool IsCdxFileName(const std::string& FileName);
