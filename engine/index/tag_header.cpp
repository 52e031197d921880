#include "engine/index/tag_header.h"

#include <algorithm>
#include <cstring>

TIndexUniqueType TTagHeaderView::UniqueMode() const {
  if ((Flags() & tag_header::kFlagDistinct) != 0) return iuDistinct;
  if ((Flags() & tag_header::kFlagUnique) != 0) return iuUnique;
  // NDX writers mark a unique order in the uniqueness byte alone.
  if (FData[tag_header::kUniqueness] == 1) return iuUnique;
  return iuNormal;
}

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
  std::memset(FData + kFlags, 0, static_cast<std::size_t>(std::min(Geometry.BlockSize, kHeaderBytes) - kFlags));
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
  WriteLE16(FData + kNumeric, (!Geometry.Mdx && KeyType != 'C') ? 1 : 0);
  WriteLE16(FData + kTwo, 2);
  FData[kUniqueness] = uniqueness;
  const std::size_t length = std::min<std::size_t>(Expression.size(), kExpressionLength - 1);
  std::memcpy(FData + kExpression, Expression.data(), length);
  FData[kOne] = 1;
}

void TTagHeaderView::StoreSizes(const TIndexGeometry& Geometry, std::int32_t KeyLen) {
  const std::int32_t entrySize = EntrySizeFor(KeyLen, Geometry.EntryHeaderSize);
  WriteLE16(FData + tag_header::kKeyLen, static_cast<std::uint16_t>(KeyLen));
  WriteLE16(FData + tag_header::kEntrySize, static_cast<std::uint16_t>(entrySize));
  WriteLE16(FData + tag_header::kMaxKeys, static_cast<std::uint16_t>(MaxKeysFor(Geometry, entrySize)));
}

bool TTagHeaderView::CheckKeyLayout(const TIndexGeometry& Geometry, std::int32_t MaxKeyLen) {
  const std::int32_t keyLen = KeyLen();
  const bool consistent = EntrySize() == EntrySizeFor(keyLen, Geometry.EntryHeaderSize) &&
                          MaxKeys() == MaxKeysFor(Geometry, EntrySize());
  if (static_cast<std::int64_t>(MaxKeys()) * EntrySize() > Geometry.BlockSize - Geometry.PageHeaderSize || !consistent)
    StoreSizes(Geometry, std::min(keyLen, MaxKeyLen));
  // A tree needs room for a separator and a child slot in every branch.
  return KeyLen() > 0 && KeyLen() <= MaxKeyLen && MaxKeys() >= 3;
}
