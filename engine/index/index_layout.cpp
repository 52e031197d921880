/*
 * Reads and edits index blocks in place in memory: tag names, tag headers and the entry slots of
 * tree nodes. Nothing here does file I/O, so a change lasts only if the caller writes the block
 * back. A new header is laid down by Fill, which leaves the sizes to StoreSizes; CheckKeyLayout
 * uses the same routine to recompute sizes that disagree in an existing header. The node methods
 * work by slot number and keep their moves and clears from running past the end of the block.
 */
#include "engine/index/index_layout.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// Independent of the locale: bytes outside a to z, accented letters included, stay as they are.
char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void StampDate(std::uint8_t* At) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and is cut to one byte, so 2024 is stored as 124; tm_mon counts from
  // zero, hence the 1 added to the month.
  At[0] = static_cast<std::uint8_t>(local.tm_year % 256);
  At[1] = static_cast<std::uint8_t>(local.tm_mon + 1);
  At[2] = static_cast<std::uint8_t>(local.tm_mday);
}

bool IsMdxFileName(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder: "data.mdx/names" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = FileName.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), AsciiUpper);
  return ext == ".MDX";
}

std::string TIndexTag::GetTagName() const {
  const char* name = reinterpret_cast<const char*>(FTag + 4);
  // A name that fills the field need not end in a zero, so the length is bounded as well.
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(NameLength()) && name[length] != '\0') ++length;
  return std::string(name, length);
}

void TIndexTag::SetTagName(const std::string& NewName) {
  // Clears one byte more than the longest name, so a shorter name leaves no remains of the old one
  // and a full one still ends in a zero.
  std::memset(FTag + 4, 0, static_cast<std::size_t>(NameLength()) + 1);
  const std::size_t length = std::min(NewName.size(), static_cast<std::size_t>(NameLength()));
  for (std::size_t i = 0; i < length; ++i) FTag[4 + i] = static_cast<std::uint8_t>(AsciiUpper(NewName[i]));
}

TIndexUniqueType TTagHeaderView::UniqueMode() const {
  // Distinct is tested first because Fill sets the unique flag for distinct tags too.
  if ((Flags() & tag_header::kFlagDistinct) != 0) return iuDistinct;
  if ((Flags() & tag_header::kFlagUnique) != 0) return iuUnique;
  // NDX writers mark a unique order in the uniqueness byte alone.
  if (FData[tag_header::kUniqueness] == 1) return iuUnique;
  return iuNormal;
}

// Returns the key type, or zero for a header it can't interpret. It may change the header byte as
// it goes, so it is more than a query.
char TTagHeaderView::ResolveNdxKeyType(bool DateResult) {
  using namespace tag_header;
  const char letter = KeyType();
  // Our earlier files marked double keys "N", which readers that take byte 9 as the key type
  // read as decimal keys: the header says "F" from its next write on.
  if (letter == 'N') FData[kKeyType] = 'F';
  if (letter == 'C' || letter == 'N' || letter == 'D' || letter == 'F') return KeyType();
  if (letter != '\0') return '\0';
  // The dBase III form: byte 9 is zero and the word at 16 tells text (0) from numbers (1), dates
  // among them. The letter is kept for readers that take byte 9 as the key type.
  const std::uint16_t word = ReadLE16(FData + kNumeric);
  if (word > 1) return '\0';
  const char resolved = word == 0 ? 'C' : (DateResult ? 'D' : 'F');
  FData[kKeyType] = static_cast<std::uint8_t>(resolved);
  return resolved;
}

std::string TTagHeaderView::Expression() const {
  const char* text = reinterpret_cast<const char*>(FData + tag_header::kExpression);
  std::size_t length = 0;
  while (length < tag_header::kExpressionLength - 1 && text[length] != '\0') ++length;
  return std::string(text, length);
}

void TTagHeaderView::Fill(const TIndexGeometry& Geometry, char KeyType, std::int32_t KeyLen, bool Descending,
                          TIndexUniqueType Unique, const std::string& Expression) {
  using namespace tag_header;
  // Bytes before kFlags survive; the rest of the block is zeroed first, which also supplies the
  // zero that ends the expression.
  std::memset(FData + kFlags, 0, static_cast<std::size_t>(Geometry.BlockSize - kFlags));
  std::uint8_t flags = Descending ? kFlagDescending : 0;
  if (KeyType == 'C') flags |= kFlagCharacter;
  std::uint8_t uniqueness = 0;
  if (Unique == iuDistinct) {
    flags |= kFlagDistinct | kFlagUnique;
    uniqueness = 0x21;
  } else if (Unique == iuUnique) {
    flags |= kFlagUnique;
    uniqueness = 1;
  }
  FData[kFlags] = flags;
  FData[kKeyType] = static_cast<std::uint8_t>(KeyType);
  WriteLE16(FData + kNdxMark, Geometry.Mdx ? 0 : kNdxMarkValue);
  StoreSizes(Geometry, KeyLen);
  // The same word ResolveNdxKeyType reads when the type letter is absent: 1 for NDX numbers and
  // dates, 0 for text.
  WriteLE16(FData + kNumeric, (!Geometry.Mdx && KeyType != 'C') ? 1 : 0);
  WriteLE16(FData + kTwo, 2);
  FData[kUniqueness] = uniqueness;
  // A longer expression is cut to leave room for its closing zero.
  const std::size_t length = std::min<std::size_t>(Expression.size(), kExpressionLength - 1);
  std::memcpy(FData + kExpression, Expression.data(), length);
  FData[kOne] = 1;
}

// Entry size and key count both follow from the key length, so the three are stored together.
void TTagHeaderView::StoreSizes(const TIndexGeometry& Geometry, std::int32_t KeyLen) {
  const std::int32_t entrySize = EntrySizeFor(KeyLen, Geometry.EntryHeaderSize);
  WriteLE16(FData + tag_header::kKeyLen, static_cast<std::uint16_t>(KeyLen));
  WriteLE16(FData + tag_header::kEntrySize, static_cast<std::uint16_t>(entrySize));
  WriteLE16(FData + tag_header::kMaxKeys, static_cast<std::uint16_t>(MaxKeysFor(Geometry, entrySize)));
}

// May rewrite the stored sizes; the verdict is then taken from the header as it stands afterwards,
// so a repaired tag can pass.
bool TTagHeaderView::CheckKeyLayout(const TIndexGeometry& Geometry) {
  const std::int32_t keyLen = KeyLen();
  const bool consistent = EntrySize() == EntrySizeFor(keyLen, Geometry.EntryHeaderSize) &&
                          MaxKeys() == MaxKeysFor(Geometry, EntrySize());
  if (static_cast<std::int64_t>(MaxKeys()) * EntrySize() > Geometry.BlockSize - Geometry.PageHeaderSize || !consistent)
    StoreSizes(Geometry, std::min(keyLen, kMaxKeyLen));
  // A tree needs room for a separator and a child slot in every branch.
  return KeyLen() > 0 && KeyLen() <= kMaxKeyLen && MaxKeys() >= 3;
}

// An MDX entry has one number, the child in a branch or the record in a leaf. An NDX entry holds
// both, child first, and Branch plays no part.
void TNodeView::StoreRecAndChild(std::int32_t n, std::int32_t RecNo, std::int32_t Child, bool Branch) const {
  std::uint8_t* entry = EntryAddress(n);
  if (FGeometry->Mdx) {
    WriteLE32(entry, static_cast<std::uint32_t>(Branch ? Child : RecNo));
  } else {
    WriteLE32(entry, static_cast<std::uint32_t>(Child));
    WriteLE32(entry + 4, static_cast<std::uint32_t>(RecNo));
  }
}

void TNodeView::ClearEntryHeader(std::int32_t n) const {
  if (HeaderFits(n)) std::memset(EntryAddress(n), 0, static_cast<std::size_t>(FGeometry->EntryHeaderSize));
}

// Bytes of slot n that lie inside the block. With a 512-byte block, a 4-byte page header and
// 100-byte entries, slot 5 starts at 504 and has 8 bytes; slot 6 has none.
std::size_t TNodeView::SlotBytes(std::int32_t n) const {
  const std::int64_t offset = FGeometry->PageHeaderSize + static_cast<std::int64_t>(n) * FEntrySize;
  return static_cast<std::size_t>(std::clamp<std::int64_t>(FGeometry->BlockSize - offset, 0, FEntrySize));
}

void TNodeView::MoveSlots(std::int32_t To, std::int32_t From, std::int32_t Count) const {
  if (Count <= 0) return;
  const std::int64_t block = FGeometry->BlockSize;
  const std::int64_t base = FGeometry->PageHeaderSize;
  // The slot nearer the end of the block sets the limit, for reading as for writing. In the same
  // layout, moving two slots from 3 to 4 copies 108 bytes, not 200.
  const std::int64_t room = std::min(block - (base + static_cast<std::int64_t>(To) * FEntrySize),
                                     block - (base + static_cast<std::int64_t>(From) * FEntrySize));
  const std::int64_t bytes = std::min(static_cast<std::int64_t>(Count) * FEntrySize, room);
  // Source and target may overlap when entries shift by one slot, which memmove allows.
  if (bytes > 0) std::memmove(EntryAddress(To), EntryAddress(From), static_cast<std::size_t>(bytes));
}

void TNodeView::ClearSlot(std::int32_t n) const {
  const std::size_t bytes = SlotBytes(n);
  if (bytes > 0) std::memset(EntryAddress(n), 0, bytes);
}
