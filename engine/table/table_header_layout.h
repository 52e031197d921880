#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/table/xbase_version.h"

// Where everything lies in a table file's header and field descriptors: one place for every
// offset, used by opening, creating, appending and checking tables.
namespace table_layout {

// Main header.
inline constexpr std::size_t kVersion = 0;
inline constexpr std::size_t kDate = 1;  // year - 1900, month, day
inline constexpr std::size_t kRecordCount = 4;
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::size_t kRecordSize = 10;
inline constexpr std::size_t kMdxFlag = 28;
// FoxPro's bits in byte 28: the table has a structural CDX (its name with ".cdx").
inline constexpr std::uint8_t kFoxStructuralIndex = 0x01;
inline constexpr std::size_t kLanguage = 29;
inline constexpr std::size_t kLanguageName = 32;  // level 7
inline constexpr std::size_t kLanguageNameSize = 32;
inline constexpr std::size_t kShortMainHeader = 32;
inline constexpr std::size_t kLevel7MainHeader = 68;

// Field descriptor, levels 3, 4 and 25 (32 bytes).
inline constexpr std::size_t kShortDescriptor = 32;
inline constexpr std::size_t kShortNameSize = 11;
inline constexpr std::size_t kShortLetter = 11;
inline constexpr std::size_t kShortFoxOffset = 12;  // level 25: the field's place in the record
inline constexpr std::size_t kShortSize = 16;
inline constexpr std::size_t kShortDecimals = 17;
inline constexpr std::size_t kShortFoxFlags = 18;  // level 25: kFox... flags
inline constexpr std::size_t kShortFoxAutoInc = 19;  // level 25: next auto-increment value
inline constexpr std::size_t kShortFoxAutoIncStep = 23;

// Field descriptor, level 7 (48 bytes).
inline constexpr std::size_t kLevel7Descriptor = 48;
inline constexpr std::size_t kLevel7NameSize = 32;
inline constexpr std::size_t kLevel7Letter = 32;
inline constexpr std::size_t kLevel7Size = 33;
inline constexpr std::size_t kLevel7Decimals = 34;
inline constexpr std::size_t kLevel7AutoInc = 42;

inline constexpr std::uint8_t kHeaderTerminator = 0x0D;
inline constexpr std::int32_t kFoxProBacklinkSize = 263;
inline constexpr std::uint8_t kEndOfFile = 0x1A;
// Level-25 descriptor flags.
inline constexpr std::uint8_t kFoxSystem = 0x01;    // hidden bookkeeping field (_NullFlags)
inline constexpr std::uint8_t kFoxNullable = 0x02;
inline constexpr std::uint8_t kFoxBinary = 0x04;    // no code page translation
inline constexpr std::uint8_t kFoxAutoInc = 0x08;

constexpr std::int32_t MainHeaderSize(TXBaseVersion Version) {
  return Version == xBaseVII ? static_cast<std::int32_t>(kLevel7MainHeader)
                             : static_cast<std::int32_t>(kShortMainHeader);
}
constexpr std::int32_t DescriptorSize(TXBaseVersion Version) {
  return Version == xBaseVII ? static_cast<std::int32_t>(kLevel7Descriptor)
                             : static_cast<std::int32_t>(kShortDescriptor);
}
// Header position of descriptor Index (0-based).
constexpr std::int64_t DescriptorPosition(TXBaseVersion Version, std::int32_t Index) {
  return MainHeaderSize(Version) + static_cast<std::int64_t>(Index) * DescriptorSize(Version);
}

// Why a header of HeaderSize bytes cannot start a table file of FileSize bytes at this level:
// too small for one descriptor and the terminator, or larger than the file. Empty when it can.
std::string HeaderSizeProblem(TXBaseVersion Version, std::int32_t HeaderSize, std::int64_t FileSize);

// The level a version byte stands for, xUnknown when it names none.
TXBaseVersion VersionFromByte(std::uint8_t VersionByte, std::uint8_t LanguageByte);

// One field descriptor as the file holds it, before any check of the engine's limits.
struct TDescriptor {
  std::string Name;             // up to the first zero byte, as stored
  char Letter = 0;
  std::int32_t Size = 0;        // the size byte
  std::int32_t Decimals = 0;    // the decimals byte
  std::int32_t FoxOffset = 0;   // level 25
  std::uint8_t FoxFlags = 0;    // level 25
  std::uint32_t AutoInc = 0;    // level 7; level 25 with kFoxAutoInc
  std::uint8_t AutoIncStep = 0; // level 25 with kFoxAutoInc
};

// Reads the descriptor at Bytes (DescriptorSize(Version) bytes).
TDescriptor DecodeDescriptor(const std::uint8_t* Bytes, TXBaseVersion Version);
// Writes it (name cut to the level's room, the rest zeros).
void EncodeDescriptor(const TDescriptor& Descriptor, TXBaseVersion Version, std::uint8_t* Bytes);

// The descriptors of a header image of HeaderSize bytes: up to the terminator or as many as the
// header size leaves room for, at least one; empty when not even one fits.
std::vector<TDescriptor> DecodeDescriptors(const std::uint8_t* Header, std::int32_t HeaderSize,
                                           TXBaseVersion Version);
// The header ends in the 263-byte backlink area of a (Visual) FoxPro table right behind the
// terminator of its 32-byte descriptors.
bool HasFoxProBacklink(const std::uint8_t* Header, std::int32_t HeaderSize);
// The level of a table whose header image holds HeaderSize bytes, given the level its version
// byte names: FoxPro marks its tables without memo fields 0x03 as dBase does, and only the
// backlink area tells them apart.
TXBaseVersion RecognisedVersion(TXBaseVersion FromVersionByte, const std::uint8_t* Header, std::int32_t HeaderSize);
// Header position right behind the last descriptor DecodeDescriptors read (the terminator).
std::int32_t DescriptorsEnd(TXBaseVersion Version, std::size_t Count);

// Character fields wider than 255 keep the size's high byte in the decimals byte: always at
// level 25, and at levels 3 and 4 in files of Clipper-style programs, recognised by a record
// size that only adds up with the high bytes counted.
bool CountsWideCharacters(const std::vector<TDescriptor>& Descriptors, TXBaseVersion Version,
                          std::int32_t RecordSize);
bool IsCharacterField(const TDescriptor& Descriptor);
// Bytes the field takes in the record, as stored (with CountsWideCharacters' answer).
std::int32_t StoredFieldSize(const TDescriptor& Descriptor, bool WideCharacters);
// 1 (the deletion flag) + every field's stored size.
std::int64_t StoredRecordSize(const std::vector<TDescriptor>& Descriptors, bool WideCharacters);

}  // namespace table_layout
