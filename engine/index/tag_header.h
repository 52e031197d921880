#pragma once

#include <cstdint>
#include <string>

#include "engine/index/index_geometry.h"
#include "engine/table/byte_order.h"

// The tag header shared by MDX (one block per tag) and NDX (the file header): named offsets and
// an accessor over a buffer.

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
// A tag header buffer holds a block or, where a node in memory is larger, this many bytes.
inline constexpr std::int32_t kHeaderBytes = 1024;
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
  // cut to the longest the format holds and the sizes recomputed. Answers false when the layout
  // is still unusable.
  bool CheckKeyLayout(const TIndexGeometry& Geometry, std::int32_t MaxKeyLen = kMaxKeyLen);

 private:
  std::uint8_t* FData;
};
