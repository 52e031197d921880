#pragma once

#include <cstdint>
#include <string>

#include "engine/table/byte_order.h"

// The MDX file header and its tag directory entries (dBase IV and VII): named offsets and
// accessors over a buffer, no file access.

// Tags an MDX file holds at most, and the entries its directory has room for.
inline constexpr std::int32_t kMaxTags = 47;
inline constexpr std::int32_t kTagTableCapacity = 48;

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
