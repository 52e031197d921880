#pragma once

#include <cstdint>
#include <string>

#include "engine/table/byte_order.h"

// Byte layouts of MDX and NDX files: named offsets and small accessors over a buffer. Nothing
// here touches a file, so the codecs can be checked (and fuzzed) on plain bytes.

// Sizes of one index format.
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
inline constexpr std::int32_t kMaxTags = 47;
inline constexpr std::int32_t kTagTableCapacity = 48;

// Key plus entry header, padded to 4 bytes.
constexpr std::int32_t EntrySizeFor(std::int32_t KeyLen, std::int32_t EntryHeaderSize) {
  return (KeyLen + EntryHeaderSize + 3) / 4 * 4;
}
constexpr std::int32_t MaxKeysFor(const TIndexGeometry& Geometry, std::int32_t EntrySize) {
  return (Geometry.BlockSize - Geometry.PageHeaderSize) / EntrySize;
}

// Today's date as the three header bytes of MDX files: year - 1900 (mod 256), month, day.
void StampDate(std::uint8_t* At);

// True when the file name's extension, upper-cased, is ".MDX".
bool IsMdxFileName(const std::string& FileName);

// MDX file header (pages 0-3).
namespace mdx_header {
inline constexpr int kVersion = 0;
inline constexpr int kCreateYear = 1;
inline constexpr int kBaseName = 4;
inline constexpr int kBaseNameLength = 15;
inline constexpr int kBlockPages = 20;
inline constexpr int kBlockBytes = 22;
inline constexpr int kProduction = 24;
inline constexpr int kTagCapacity = 25;
inline constexpr int kTagEntryLength = 26;
inline constexpr int kTagCount = 28;
inline constexpr int kLanguageId = 31;
inline constexpr int kNextFreePage = 32;
inline constexpr int kUpdateYear = 44;
// Our writers count their changes of a shared file here (bytes the format leaves zero), so that
// readers know when the blocks they hold may be stale; the bytes before it change with every
// tag added and every block handed out.
inline constexpr int kChangeCounter = 48;
inline constexpr int kChangeStampSize = 52;
inline constexpr int kRebuiltMark = 529;
inline constexpr int kTagTableBase = 512;
inline constexpr std::uint8_t kVersionIV = 2;
inline constexpr std::uint8_t kVersionVII = 3;
inline constexpr std::uint8_t kEntryLengthIV = 32;
// Our dBase VII entries are 48 bytes: the layout needs 43, and 48 keeps them 16-aligned.
inline constexpr std::uint8_t kEntryLengthVII = 48;
}  // namespace mdx_header

// One tag-table entry; the two MDX variants place the same properties differently.
class TIndexTag {
 public:
  virtual ~TIndexTag() = default;
  void SetTag(std::uint8_t* Entry) { FTag = Entry; }
  std::uint8_t* Tag() const { return FTag; }

  std::int32_t GetHeaderPageNo() const { return static_cast<std::int32_t>(ReadLE32(FTag)); }
  void SetHeaderPageNo(std::int32_t NewPageNo) { WriteLE32(FTag, static_cast<std::uint32_t>(NewPageNo)); }
  // Up to the first zero byte, at most the layout's name length.
  std::string GetTagName() const;
  // Upper-cases ASCII letters, cuts to the layout's length, writes the terminating zero.
  void SetTagName(const std::string& NewName);
  std::uint8_t GetKeyFormat() const { return FTag[NameEnd() + 1]; }
  void SetKeyFormat(std::uint8_t Value) { FTag[NameEnd() + 1] = Value; }
  std::uint8_t GetForwardTag1() const { return FTag[NameEnd() + 2]; }
  void SetForwardTag1(std::uint8_t Value) { FTag[NameEnd() + 2] = Value; }
  std::uint8_t GetForwardTag2() const { return FTag[NameEnd() + 3]; }
  void SetForwardTag2(std::uint8_t Value) { FTag[NameEnd() + 3] = Value; }
  std::uint8_t GetBackwardTag() const { return FTag[NameEnd() + 4]; }
  void SetBackwardTag(std::uint8_t Value) { FTag[NameEnd() + 4] = Value; }
  std::uint8_t GetReserved() const { return FTag[NameEnd() + 5]; }
  void SetReserved(std::uint8_t Value) { FTag[NameEnd() + 5] = Value; }
  char GetKeyType() const { return static_cast<char>(FTag[NameEnd() + 6]); }
  void SetKeyType(char Value) { FTag[NameEnd() + 6] = static_cast<std::uint8_t>(Value); }

  // Characters of the name field; the zero terminator follows it.
  virtual std::int32_t NameLength() const = 0;
  // Bytes an entry needs.
  std::int32_t EntryLength() const { return NameEnd() + 7; }

 protected:
  // Offset of the name terminator.
  std::int32_t NameEnd() const { return 4 + NameLength(); }
  std::uint8_t* FTag = nullptr;
};

// dBase IV: 10-character names, key format at 15, key type at 20.
class TMdx4Tag : public TIndexTag {
 public:
  std::int32_t NameLength() const override { return 10; }
};

// dBase VII: 32-character names, key format at 37, key type at 42.
class TMdx7Tag : public TIndexTag {
 public:
  std::int32_t NameLength() const override { return 32; }
};

// Tag header (an MDX block, or the NDX file header).
namespace tag_header {
inline constexpr int kRootPage = 0;
inline constexpr int kPageCounter = 4;
inline constexpr int kFlags = 8;
inline constexpr int kKeyType = 9;
inline constexpr int kNdxMark = 10;
inline constexpr int kKeyLen = 12;
inline constexpr int kMaxKeys = 14;
inline constexpr int kNumeric = 16;
inline constexpr int kEntrySize = 18;
inline constexpr int kTwo = 20;
inline constexpr int kUniqueness = 23;
inline constexpr int kExpression = 24;
inline constexpr int kExpressionLength = 220;
inline constexpr int kOne = 246;
inline constexpr std::uint8_t kFlagDescending = 0x08;
inline constexpr std::uint8_t kFlagCharacter = 0x10;
inline constexpr std::uint8_t kFlagDistinct = 0x20;
inline constexpr std::uint8_t kFlagUnique = 0x40;
inline constexpr std::uint16_t kNdxMarkValue = 0x5800;
// The change counter of an NDX file (see mdx_header::kChangeCounter), in the header's zero tail;
// the whole header (root and next free page included) is the file's change stamp.
inline constexpr int kNdxChangeCounter = 508;
}  // namespace tag_header

enum TIndexUniqueType { iuNormal, iuUnique, iuDistinct };

// Accessor over one tag header buffer (at least 256 bytes).
class TTagHeaderView {
 public:
  explicit TTagHeaderView(std::uint8_t* Data) : FData(Data) {}
  std::int32_t RootPage() const { return static_cast<std::int32_t>(ReadLE32(FData + tag_header::kRootPage)); }
  void SetRootPage(std::int32_t Value) { WriteLE32(FData + tag_header::kRootPage, static_cast<std::uint32_t>(Value)); }
  std::int32_t PageCounter() const { return static_cast<std::int32_t>(ReadLE32(FData + tag_header::kPageCounter)); }
  void SetPageCounter(std::int32_t Value) { WriteLE32(FData + tag_header::kPageCounter, static_cast<std::uint32_t>(Value)); }
  std::uint8_t Flags() const { return FData[tag_header::kFlags]; }
  char KeyType() const { return static_cast<char>(FData[tag_header::kKeyType]); }
  std::int32_t KeyLen() const { return ReadLE16(FData + tag_header::kKeyLen); }
  std::int32_t MaxKeys() const { return ReadLE16(FData + tag_header::kMaxKeys); }
  std::int32_t EntrySize() const { return ReadLE16(FData + tag_header::kEntrySize); }
  bool Descending() const { return (Flags() & tag_header::kFlagDescending) != 0; }
  TIndexUniqueType UniqueMode() const;
  // An NDX header's key type: the letter at byte 9 ("N" becomes "F", as its keys are doubles),
  // or in the dBase III form (byte 9 zero) the one its numeric word and the expression's result
  // say, then stored at byte 9. Zero when neither form holds.
  char ResolveNdxKeyType(bool DateResult);
  // The key expression, up to its zero byte.
  std::string Expression() const;

  // Sets every byte of a new tag's header.
  void Fill(const TIndexGeometry& Geometry, char KeyType, std::int32_t KeyLen, bool Descending,
            TIndexUniqueType Unique, const std::string& Expression);
  // Entry size and maximum keys from the key length.
  void StoreSizes(const TIndexGeometry& Geometry, std::int32_t KeyLen);
  // A header whose sizes cannot fit a block is repaired the way readers expect: the key length
  // cut to 100 and the sizes recomputed. Answers false when the layout is still unusable.
  bool CheckKeyLayout(const TIndexGeometry& Geometry);

 private:
  std::uint8_t* FData;
};

// Accessor over one node buffer of a tag.
class TNodeView {
 public:
  TNodeView(std::uint8_t* Data, const TIndexGeometry& Geometry, std::int32_t EntrySize, std::int32_t MaxKeys)
      : FData(Data), FGeometry(&Geometry), FEntrySize(EntrySize), FMaxKeys(MaxKeys) {}

  // Readers use the low 16 bits of the count.
  std::int32_t Count() const { return ReadLE16(FData); }
  void SetCount(std::int32_t Value) const { WriteLE32(FData, static_cast<std::uint32_t>(Value)); }
  // Entries the buffer can hold (keyed entries plus the trailing slot when it fits).
  std::int32_t SlotCount() const { return (FGeometry->BlockSize - FGeometry->PageHeaderSize) / FEntrySize; }
  std::uint8_t* EntryAddress(std::int32_t n) const {
    return FData + FGeometry->PageHeaderSize + static_cast<std::ptrdiff_t>(n) * FEntrySize;
  }
  std::uint8_t* KeyOfEntry(std::int32_t n) const { return EntryAddress(n) + FGeometry->EntryHeaderSize; }
  // MDX: the entry's number; NDX: its child field. (Here, not out of line: a walk asks for
  // every entry.)
  std::int32_t ChildPage(std::int32_t n) const { return static_cast<std::int32_t>(ReadLE32(EntryAddress(n))); }
  // MDX: the entry's number; NDX: its record field.
  std::int32_t RecNo(std::int32_t n) const {
    return static_cast<std::int32_t>(ReadLE32(EntryAddress(n) + (FGeometry->Mdx ? 0 : 4)));
  }
  // The branch test of each format. Writers fill a branch up to the maximum key count and keep
  // its rightmost child in the slot after the last key, of which only the entry header may fit.
  bool IsBranch() const {
    if (FGeometry->Mdx) {
      const std::int32_t count = Count();
      return count <= FMaxKeys && HeaderFits(count) && ReadLE32(EntryAddress(count)) != 0;
    }
    return ReadLE32(EntryAddress(0)) != 0;
  }
  // The count fits the block: a leaf holds at most the maximum key count, and so does a branch
  // whose child slot after its last key has room for the entry header.
  bool CountFits() const {
    const std::int32_t count = Count();
    return count <= FMaxKeys && (!IsBranch() || HeaderFits(count));
  }
  // The entry header of slot n lies inside the block.
  bool HeaderFits(std::int32_t n) const {
    return n >= 0 && FGeometry->PageHeaderSize + static_cast<std::int64_t>(n) * FEntrySize + FGeometry->EntryHeaderSize <=
                         FGeometry->BlockSize;
  }
  // Bytes of slot n inside the block (a full branch's child slot is cut by the block's end).
  std::size_t SlotBytes(std::int32_t n) const;
  // Moves Count slots from slot From to slot To, as far as both lie inside the block.
  void MoveSlots(std::int32_t To, std::int32_t From, std::int32_t Count) const;
  void ClearSlot(std::int32_t n) const;
  // Writes the entry header (MDX: child in a branch, record in a leaf).
  void StoreRecAndChild(std::int32_t n, std::int32_t RecNo, std::int32_t Child, bool Branch) const;
  void ClearEntryHeader(std::int32_t n) const;
  std::int32_t EntrySize() const { return FEntrySize; }
  std::int32_t MaxKeys() const { return FMaxKeys; }

 private:
  std::uint8_t* FData;
  const TIndexGeometry* FGeometry;
  std::int32_t FEntrySize;
  std::int32_t FMaxKeys;
};
