#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace os {

// Code page numbers are the Windows numbers (437, 850, 1252, ...). Code page 0 passed to
// any function here stands for the user's ANSI code page (see user_locale.h).

// True when a converter exists for the code page (620 and 895 have none).
bool CodePageInstalled(std::uint32_t codePage);
// Every code page of the engine's language drivers (and the user's own) that is installed, ascending.
std::vector<std::uint32_t> InstalledCodePages();
// True when every character of the code page is one byte.
bool IsSingleByteCodePage(std::uint32_t codePage);

// Byte for byte conversion between two single-byte code pages: entry b is what byte b becomes.
using TByteTable = std::array<char, 256>;
// The table between two different installed single-byte code pages, built once and kept for
// the life of the process; nullptr for other pairs.
const TByteTable* SingleByteTable(std::uint32_t fromCodePage, std::uint32_t toCodePage);

// Converts length bytes from one code page to another into dest (room for destCapacity bytes).
// Characters the target lacks become its best fit or '?'. Answers the bytes written, or
// nothing when a code page is not installed or the result does not fit. src and dest may be
// the same buffer. No terminator is added.
std::optional<std::size_t> ConvertBuffer(std::uint32_t fromCodePage, std::uint32_t toCodePage,
                                         const char* src, std::size_t length, char* dest,
                                         std::size_t destCapacity);
// Converts text between two code pages; nothing when a code page is not installed.
std::optional<std::string> ConvertText(std::uint32_t fromCodePage, std::uint32_t toCodePage,
                                       std::string_view text);
// Decodes 8-bit text of a code page into UTF-8; nothing when the code page is not installed.
std::optional<std::string> ToUtf8(std::uint32_t codePage, std::string_view text);
// Encodes UTF-8 text into a code page ('?' for what it lacks); nothing when not installed.
std::optional<std::string> FromUtf8(std::uint32_t codePage, std::string_view utf8);

// True when the printable ASCII characters (0x20-0x7E) are the same bytes in the code page and in
// UTF-8, both ways, so that such text needs no conversion; false when not installed.
bool PrintableAsciiAsIs(std::uint32_t codePage);
// True when every byte of the text is a printable ASCII character.
bool IsPrintableAscii(std::string_view text);

// Stands for a byte sequence that is not UTF-8.
inline constexpr char32_t kInvalidUtf8 = 0xFFFD;
// The first character of UTF-8 text that the code page cannot hold exactly (kInvalidUtf8 for
// broken UTF-8); nothing when it holds them all or is not installed.
std::optional<char32_t> FirstUnmappableCharacter(std::uint32_t codePage, std::string_view utf8);

// The OEM to ANSI conversion of length bytes; the length stays (a byte without a
// counterpart becomes '?'). src and dest may be the same buffer.
void OemToAnsiBuffer(const char* src, std::size_t length, char* dest);
// The ANSI to OEM conversion of length bytes; the length stays.
void AnsiToOemBuffer(const char* src, std::size_t length, char* dest);

}  // namespace os
