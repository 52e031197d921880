#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Writes of one file held back until the change that made them is journaled: kept in the order
// they were made (readers in other programs then see them land in that order), and laid over
// every read of the file meanwhile, so that the file's owner reads what it wrote. Their bytes
// lie one after the other in one store that keeps its room from change to change: holding a
// record and its count costs no allocation.
class TPendingWrites {
 public:
  struct TWrite {
    std::int64_t Position = 0;
    // Where the bytes lie in the store, and how many.
    std::size_t Offset = 0;
    std::size_t Size = 0;
    // Bytes of the file's first page that the stream may store in place (TStream::StoreInPlace).
    bool InPlace = false;
    std::int64_t End() const { return Position + static_cast<std::int64_t>(Size); }
  };

  void Add(const void* Bytes, std::int32_t Size, std::int64_t Position, bool InPlace);
  bool Empty() const { return FWrites.empty(); }
  const std::vector<TWrite>& Writes() const { return FWrites; }
  const std::uint8_t* Data(const TWrite& Write) const { return FBytes.data() + Write.Offset; }
  std::size_t HeldBytes() const { return FBytes.size(); }
  // One past the last byte written; 0 when nothing is held.
  std::int64_t End() const { return FEnd; }
  // Lays the held bytes over Size bytes read at Position, of which Read came from the file;
  // answers how many bytes of the buffer are valid now (bytes between the file's end and a held
  // write read as zeros, as the file would hold them).
  std::int32_t Overlay(std::uint8_t* Buffer, std::int32_t Size, std::int64_t Position, std::int32_t Read) const;
  // The held writes as few writes as give the same bytes, in the order of their positions: for a
  // file nobody else reads meanwhile, where the order they land in does not matter.
  TPendingWrites Coalesced() const;
  // The held writes lie in the order of their positions, apart from each other: coalescing them
  // would give them as they are.
  bool Ordered() const;
  // Some held write covers a byte of [From, To).
  bool Overlaps(std::int64_t From, std::int64_t To) const;
  void Clear();

 private:
  std::vector<TWrite> FWrites;
  std::vector<std::uint8_t> FBytes;
  std::int64_t FEnd = 0;
};
