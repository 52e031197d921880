/*
 * Converts CDX index nodes between the 512-byte compact blocks of the file and the fixed-size
 * entries the tree code works on. Decoding checks a block and expands its keys; encoding picks an
 * entry width, then packs entries from the front and key bytes from the back. Both rest on counts
 * of shared and dropped bytes, which travel in a TLeafCounts beside the node to spare a new
 * measurement. Inserts and removals patch these counts in place, and the room and split decisions
 * read them. Number keys are also made here, in a form that sorts bytewise.
 */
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

// The entry width and record bits a leaf of these counts gets.
struct TLeafPlan {
  int RecBits = 0;
  int CountBits = 0;
  int Width = 0;
};

TLeafPlan PlanLeaf(const TLeafCounts& Counts, std::int32_t KeyLen) {
  TLeafPlan plan;
  plan.CountBits = CountBits(KeyLen);
  plan.Width = CdxLeafEntryWidth(Counts.Greatest, KeyLen);
  // The record field takes what the two count fields leave. Key length 10 needs 4 bits per count;
  // with a greatest record of 1000 (10 bits) the width is 3 bytes, which leaves 24 - 8 = 16 record
  // bits.
  plan.RecBits = plan.Width * 8 - 2 * plan.CountBits;
  return plan;
}

std::uint32_t RecordOf(const std::uint8_t* Node, std::int32_t KeyLen, std::int32_t n) {
  return ReadLE32(MemoryEntry(Node, KeyLen, n) + 4);
}
const std::uint8_t* KeyOf(const std::uint8_t* Node, std::int32_t KeyLen, std::int32_t n) {
  return MemoryEntry(Node, KeyLen, n) + cdx_memory::kEntryHeaderSize;
}

// The counts of a leaf that come with none: measured from its keys.
const TLeafCounts& CountsFor(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, const TLeafCounts* Counts) {
  if (Counts != nullptr && Counts->Known) return *Counts;
  // One buffer per thread serves the calls that must measure, so the returned reference is good
  // only until the next such call on the same thread overwrites it.
  static thread_local TLeafCounts measured;
  CountCdxLeaf(Node, KeyLen, Pad, measured);
  return measured;
}

// The counts a leaf entry read from a file gets as this engine counts (a writer may store pad
// bytes or shared bytes otherwise): what it stored, when that is so, as it mostly is; else
// counted from its key.
void TakeStoredCounts(const std::uint8_t* Key, const std::uint8_t* Previous, std::int32_t n, std::int32_t d,
                      std::int32_t t, std::int32_t KeyLen, std::uint8_t Pad, std::uint32_t RecNo, TLeafCounts& Counts) {
  const std::int32_t previousDropped = n > 0 ? Counts.Dropped[static_cast<std::size_t>(n - 1)] : 0;
  // The stored t is complete when the last byte kept is not a pad byte. A key with no byte kept is
  // tested first, as Key[-1] would be read otherwise.
  const bool allDropped = t == KeyLen || Key[KeyLen - t - 1] != Pad;
  const std::int32_t limit = std::min(KeyLen - t, KeyLen - previousDropped);
  // The first d bytes were copied from Previous and so are equal; d is the greatest possible when
  // it reaches the limit or the next byte differs. The limit is the one CdxEntryCounts uses.
  const bool allShared = Previous == nullptr ? d == 0 : d <= limit && (d == limit || Key[d] != Previous[d]);
  TCdxEntryCounts counts{d, t};
  if (!allDropped || !allShared) counts = CdxEntryCounts(Key, Previous, previousDropped, KeyLen, Pad);
  Counts.Shared[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(counts.Shared);
  Counts.Dropped[static_cast<std::size_t>(n)] = static_cast<std::uint16_t>(counts.Dropped);
  Counts.KeyBytes += KeyLen - counts.Shared - counts.Dropped;
  Counts.Greatest = std::max(Counts.Greatest, RecNo);
}

std::string DecodeLeaf(const std::uint8_t* Block, std::int32_t KeyLen, std::uint8_t Pad, std::uint8_t* Node,
                       TLeafCounts* Counts) {
  using namespace cdx_node;
  const std::int32_t count = ReadLE16(Block + kCount);
  const int recBits = Block[kRecNoBits];
  const int dupBits = Block[kDuplicateBits];
  const int trailBits = Block[kTrailingBits];
  const int width = Block[kEntryBytes];
  if (width < 1 || width > 8 || recBits < 1 || recBits > 32 || dupBits > 8 || trailBits > 8 ||
      recBits + dupBits + trailBits > width * 8)
    return "leaf entry layout";
  // Every writer stores the masks the bit counts give; a count that disagrees with its mask
  // would cut the keys at other places.
  if (ReadLE32(Block + kRecNoMask) != static_cast<std::uint32_t>((std::uint64_t{1} << recBits) - 1) ||
      Block[kDuplicateMask] != (1u << dupBits) - 1 || Block[kTrailingMask] != (1u << trailBits) - 1)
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
  // Key bytes fill the block from its end downwards in entry order, so the first key's bytes lie
  // last and cursor drops by the fresh bytes of each entry.
  std::int32_t cursor = kBlockSize;
  const std::uint8_t* previous = nullptr;
  if (Counts != nullptr) {
    Counts->Known = false;
    Counts->Shared.resize(static_cast<std::size_t>(count));
    Counts->Dropped.resize(static_cast<std::size_t>(count));
    Counts->KeyBytes = 0;
    Counts->Greatest = 0;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint64_t v = 0;
    // The entry is little-endian, so its bytes are gathered from the highest down. The record sits
    // in the low bits, then the shared count, then the dropped count.
    for (int b = width - 1; b >= 0; --b) v = (v << 8) | Block[kLeafEntries + i * width + b];
    const std::uint32_t recNo = static_cast<std::uint32_t>(v & recMask);
    const std::int32_t d = static_cast<std::int32_t>((v >> recBits) & dupMask);
    const std::int32_t t = static_cast<std::int32_t>((v >> (recBits + dupBits)) & trailMask);
    // The first entry has nothing to share with. For the others, d and t together may not exceed
    // the key, or fresh would be negative and wreck the copies below.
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
    if (Counts != nullptr) TakeStoredCounts(key, previous, i, d, t, KeyLen, Pad, recNo, *Counts);
    previous = key;
  }
  // Writers keep the free bytes exact (FoxPro fits new keys by them): another count or key
  // length than the entries give is damage.
  if (ReadLE16(Block + kFreeBytes) != cursor - entriesEnd) return "leaf free bytes";
  // Set last, so that a return before this leaves the partly filled counts marked unknown.
  if (Counts != nullptr) Counts->Known = true;
  // No leaf reads as a branch: the slot behind the entries has no child.
  if (count < cdx_memory::kCapacity) WriteLE32(MemoryEntry(Node, KeyLen, count), 0);
  return {};
}

std::string DecodeInterior(const std::uint8_t* Block, std::int32_t KeyLen, std::uint8_t* Node) {
  using namespace cdx_node;
  const std::int32_t count = ReadLE16(Block + kCount);
  if (count < 1 || count > CdxBranchCapacity(KeyLen)) return "branch count";
  std::memset(Node, 0, cdx_memory::kPageHeaderSize);
  // The block counts the trailing child as an entry, the node does not: 27 entries in the file
  // become a count of 26, and slot 26 holds the last child.
  WriteLE32(Node + cdx_memory::kCount, static_cast<std::uint32_t>(count - 1));
  WriteLE32(Node + cdx_memory::kLeft, PageOfOffset(ReadLE32(Block + kLeft)));
  WriteLE32(Node + cdx_memory::kRight, PageOfOffset(ReadLE32(Block + kRight)));
  for (std::int32_t i = 0; i < count; ++i) {
    const std::uint8_t* from = Block + kInteriorEntries + i * (KeyLen + 8);
    const std::uint32_t child = ReadBE32(from + KeyLen + 4);
    // Offsets below 1024 lie in the file header, so the lowest page a child can have is 2. A zero
    // child in the first slot would also make EncodeCdxNode take the branch for a leaf.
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

bool EncodeLeaf(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, bool Root, std::uint8_t* Block,
                const TLeafCounts* Known) {
  using namespace cdx_node;
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  if (count > cdx_memory::kCapacity) return false;
  const TLeafCounts& counts = CountsFor(Node, KeyLen, Pad, Known);
  // The counts are indexed by entry below, so vectors of another length belong to another state of
  // the leaf and are refused.
  if (counts.Shared.size() != static_cast<std::size_t>(count)) return false;
  const TLeafPlan plan = PlanLeaf(counts, KeyLen);
  // For 100 entries of 3 bytes with 150 key bytes, used is 450 and 38 bytes stay free. The free
  // count must be exact, because DecodeLeaf compares it with its own sum.
  const std::int32_t used = count * plan.Width + counts.KeyBytes;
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
    const std::int32_t d = counts.Shared[static_cast<std::size_t>(i)];
    const std::int32_t t = counts.Dropped[static_cast<std::size_t>(i)];
    const std::int32_t fresh = KeyLen - d - t;
    cursor -= fresh;
    std::memcpy(Block + cursor, entry + cdx_memory::kEntryHeaderSize + d, static_cast<std::size_t>(fresh));
    // With key length 10 and 3-byte entries, record 5 with 2 shared and 3 dropped bytes gives 5 |
    // 2 << 16 | 3 << 20 = 0x320005, stored as 05 00 32.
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

// With key length 10 and spaces as pad, SMITHERS behind SMITH drops 2 bytes. Sharing stops at the
// smaller of its own 8 kept bytes and the 5 kept by SMITH, so 5 bytes are shared and 3 stored. A
// key of nothing but pad bytes drops its whole length and shares none.
TCdxEntryCounts CdxEntryCounts(const std::uint8_t* Key, const std::uint8_t* Previous, std::int32_t PreviousDropped,
                               std::int32_t KeyLen, std::uint8_t Pad) {
  // Eight bytes at a time: keys are mostly pad bytes and prefixes their neighbours share.
  TCdxEntryCounts counts;
  const std::uint64_t pads = 0x0101010101010101ull * Pad;
  std::int32_t end = KeyLen;
  while (end >= 8) {
    std::uint64_t word;
    std::memcpy(&word, Key + end - 8, 8);
    if (word != pads) break;
    end -= 8;
  }
  while (end > 0 && Key[end - 1] == Pad) --end;
  counts.Dropped = KeyLen - end;
  if (Previous != nullptr) {
    const std::int32_t limit = std::min(end, KeyLen - PreviousDropped);
    std::int32_t d = 0;
    for (; d + 8 <= limit; d += 8) {
      std::uint64_t a;
      std::uint64_t b;
      std::memcpy(&a, Key + d, 8);
      std::memcpy(&b, Previous + d, 8);
      if (a != b) {
        // The first byte in memory is the lowest of the word on a little-endian machine and the
        // highest otherwise. Zero bits of the XOR are counted from that end, and dividing by 8
        // gives the number of equal bytes before the first difference.
        if constexpr (std::endian::native == std::endian::little)
          d += std::countr_zero(a ^ b) / 8;
        else
          d += std::countl_zero(a ^ b) / 8;
        break;
      }
    }
    if (d > limit) d = limit;
    while (d < limit && Key[d] == Previous[d]) ++d;
    counts.Shared = d;
  }
  return counts;
}

// Adding 7 rounds up to whole bytes: key length 100 needs 7 bits per count, so record 70000 (17
// bits) gives (17 + 14 + 7) / 8 = 4.
int CdxLeafEntryWidth(std::uint32_t Greatest, std::int32_t KeyLen) {
  const int recordBits = std::max(static_cast<int>(std::bit_width(Greatest)), 1);
  // Three bytes at least, as every writer seen uses.
  return std::max(3, (recordBits + 2 * CountBits(KeyLen) + 7) / 8);
}

TIndexGeometry CdxNodeGeometry(std::int32_t KeyLen) {
  // One slot more than the capacity, so that the child behind the last entry of a full node has a
  // place.
  const std::int32_t size = cdx_memory::kPageHeaderSize + (cdx_memory::kCapacity + 1) * EntrySize(KeyLen);
  return TIndexGeometry{false, cdx_node::kBlockSize, size, cdx_header::kSize, cdx_memory::kPageHeaderSize,
                        cdx_memory::kEntryHeaderSize};
}

std::int32_t CdxBranchCapacity(std::int32_t KeyLen) {
  return (cdx_node::kBlockSize - cdx_node::kInteriorEntries) / (KeyLen + 8);
}

std::string DecodeCdxNode(const std::uint8_t* Block, std::int32_t KeyLen, std::uint8_t Pad, std::uint8_t* Node,
                          TLeafCounts* Counts) {
  if (Counts != nullptr) Counts->Known = false;
  // The length is tested first, which keeps the divisor in CdxBranchCapacity above zero. A branch
  // must hold at least two entries, which limits keys to 242 bytes: 500 / 250 = 2.
  if (KeyLen < 1 || CdxBranchCapacity(KeyLen) < 2) return "key length";
  const std::uint16_t attributes = ReadLE16(Block + cdx_node::kAttributes);
  if (attributes > 3) return "node attributes";
  if ((attributes & cdx_node::kAttributeLeaf) != 0) {
    std::string problem = DecodeLeaf(Block, KeyLen, Pad, Node, Counts);
    if (!problem.empty() && Counts != nullptr) Counts->Known = false;
    return problem;
  }
  return DecodeInterior(Block, KeyLen, Node);
}

// Slot 0 decides the kind of node, even for an empty leaf, so its child must be zero there before
// the call.
bool EncodeCdxNode(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, bool Root, std::uint8_t* Block,
                   const TLeafCounts* Counts) {
  // A leaf's entries have no child.
  const bool branch = ReadLE32(MemoryEntry(Node, KeyLen, 0)) != 0;
  return branch ? EncodeInterior(Node, KeyLen, Root, Block) : EncodeLeaf(Node, KeyLen, Pad, Root, Block, Counts);
}

// Walks the keys in order, because the limit on sharing needs the dropped count of the key before.
// Old contents of Counts do not matter, and an empty leaf gives zero totals.
void CountCdxLeaf(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, TLeafCounts& Counts) {
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  Counts.Shared.resize(static_cast<std::size_t>(count));
  Counts.Dropped.resize(static_cast<std::size_t>(count));
  Counts.KeyBytes = 0;
  Counts.Greatest = 0;
  const std::uint8_t* previous = nullptr;
  std::int32_t previousDropped = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    Counts.Greatest = std::max(Counts.Greatest, RecordOf(Node, KeyLen, i));
    const std::uint8_t* key = KeyOf(Node, KeyLen, i);
    const TCdxEntryCounts counts = CdxEntryCounts(key, previous, previousDropped, KeyLen, Pad);
    Counts.Shared[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(counts.Shared);
    Counts.Dropped[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(counts.Dropped);
    Counts.KeyBytes += KeyLen - counts.Shared - counts.Dropped;
    previous = key;
    previousDropped = counts.Dropped;
  }
  Counts.Known = true;
}

// Call it once the entry is in place and the node's count includes it, while the vectors in Counts
// are still one short. Only the new entry and the one behind it are measured; unknown counts stay
// unknown, and CountsFor measures the leaf when they are needed.
void CdxLeafEntryInserted(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, std::int32_t At,
                          TLeafCounts& Counts) {
  if (!Counts.Known) return;
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  const auto at = static_cast<std::size_t>(At);
  const std::uint8_t* previous = At > 0 ? KeyOf(Node, KeyLen, At - 1) : nullptr;
  const std::int32_t previousDropped = At > 0 ? Counts.Dropped[at - 1] : 0;
  const TCdxEntryCounts own = CdxEntryCounts(KeyOf(Node, KeyLen, At), previous, previousDropped, KeyLen, Pad);
  Counts.Shared.insert(Counts.Shared.begin() + At, static_cast<std::uint16_t>(own.Shared));
  Counts.Dropped.insert(Counts.Dropped.begin() + At, static_cast<std::uint16_t>(own.Dropped));
  Counts.KeyBytes += KeyLen - own.Shared - own.Dropped;
  Counts.Greatest = std::max(Counts.Greatest, RecordOf(Node, KeyLen, At));
  if (At + 1 < count) {
    // The next key shares its bytes with the new one instead of the one before.
    const std::int32_t shared = CdxEntryCounts(KeyOf(Node, KeyLen, At + 1), KeyOf(Node, KeyLen, At), own.Dropped, KeyLen, Pad).Shared;
    // KeyBytes grows by what the next key no longer shares: going from 6 shared bytes to 4 adds 2.
    // Its dropped count depends on its own bytes alone and stays.
    Counts.KeyBytes += Counts.Shared[at + 1] - shared;
    Counts.Shared[at + 1] = static_cast<std::uint16_t>(shared);
  }
}

// Call it while the entry is still in the node and counted there, as its record and both
// neighbours are read from their old places. The vectors are trimmed only after the next entry is
// measured, so that At + 1 still names it.
void CdxLeafEntryRemoving(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, std::int32_t At,
                          TLeafCounts& Counts) {
  if (!Counts.Known) return;
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  const auto at = static_cast<std::size_t>(At);
  Counts.KeyBytes -= KeyLen - Counts.Shared[at] - Counts.Dropped[at];
  if (At + 1 < count) {
    // The next key shares its bytes with the one before instead.
    const std::int32_t shared =
        At > 0 ? CdxEntryCounts(KeyOf(Node, KeyLen, At + 1), KeyOf(Node, KeyLen, At - 1), Counts.Dropped[at - 1], KeyLen, Pad).Shared
               : 0;
    Counts.KeyBytes += Counts.Shared[at + 1] - shared;
    Counts.Shared[at + 1] = static_cast<std::uint16_t>(shared);
  }
  Counts.Shared.erase(Counts.Shared.begin() + At);
  Counts.Dropped.erase(Counts.Dropped.begin() + At);
  // Only the loss of the greatest record needs a scan. Another entry with the same record brings
  // the value back; a lower one can make the entries narrower.
  if (RecordOf(Node, KeyLen, At) == Counts.Greatest) {
    Counts.Greatest = 0;
    for (std::int32_t i = 0; i < count; ++i)
      if (i != At) Counts.Greatest = std::max(Counts.Greatest, RecordOf(Node, KeyLen, i));
  }
}

// Assumes the worst: the new key stored whole and the next one sharing nothing, hence 2 * KeyLen.
// With key length 10, 50 entries, 300 key bytes and 3-byte entries, 153 + 300 + 20 = 473 fits in
// 488. The answer can be false for an entry that would just have fitted.
bool CdxLeafRoomFor(std::int32_t Count, const TLeafCounts& Counts, std::int32_t KeyLen, std::uint32_t RecNoBound) {
  if (Count + 1 >= cdx_memory::kCapacity) return false;
  const int width = CdxLeafEntryWidth(std::max(Counts.Greatest, RecNoBound), KeyLen);
  return (Count + 1) * width + Counts.KeyBytes + 2 * KeyLen <= cdx_node::kLeafRoom;
}

// Sums what the entries take now until half the total is reached. For costs of 20, 10, 10 and 10
// the total is 50, and 2 * 30 passes it at the second entry, so the left half keeps 2. The sum
// leaves out that the first key on the right must store its shared bytes again.
std::int32_t CdxLeafSplitCount(const std::uint8_t* Node, std::int32_t KeyLen, std::uint8_t Pad, const TLeafCounts* Known) {
  const std::int32_t count = static_cast<std::int32_t>(ReadLE32(Node + cdx_memory::kCount));
  if (count < 2) return count;
  const TLeafCounts& counts = CountsFor(Node, KeyLen, Pad, Known);
  const TLeafPlan plan = PlanLeaf(counts, KeyLen);
  const std::int32_t total = count * plan.Width + counts.KeyBytes;
  std::int32_t bytes = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    bytes += plan.Width + KeyLen - counts.Shared[static_cast<std::size_t>(i)] - counts.Dropped[static_cast<std::size_t>(i)];
    // The clamp leaves an entry for the right half: with costs of 10 and 40, half is reached only
    // at the second entry, yet the answer is 1.
    if (2 * bytes >= total) return std::clamp(i + 1, 1, count - 1);
  }
  return count - 1;
}

void EncodeCdxDouble(double Value, std::uint8_t* Key) {
  std::uint64_t bits = std::bit_cast<std::uint64_t>(Value);
  // A negative value of greater magnitude has greater bits, so inverting puts it lower. 1.0 (3FF0
  // and zeros) becomes BFF0 and zeros; -1.0 (BFF0 and zeros) becomes 400F and ones, which sorts
  // below it.
  bits = (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
  for (int i = 0; i < 8; ++i) Key[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

double DecodeCdxDouble(const std::uint8_t* Key) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = (bits << 8) | Key[i];
  // A top bit that is set marks a value that was not negative, the reverse of the test in
  // EncodeCdxDouble.
  bits = (bits >> 63) != 0 ? bits & ~(std::uint64_t{1} << 63) : ~bits;
  return std::bit_cast<double>(bits);
}

void EncodeCdxInteger(std::int32_t Value, std::uint8_t* Key) {
  // -1 becomes 7FFFFFFF, 0 becomes 80000000 and 1 becomes 80000001, so comparing bytes gives
  // signed order.
  WriteBE32(Key, static_cast<std::uint32_t>(Value) ^ 0x80000000u);
}

bool IsCdxFileName(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::size_t dot = FileName.find_last_of('.');
  // The dot must lie in the last path part with exactly three characters behind it, so a dot in a
  // directory name does not count.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || FileName.size() - dot != 4) return false;
  std::string ext = FileName.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  return ext == "CDX";
}
