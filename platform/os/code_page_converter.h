#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct UConverter;

namespace os {

// Longest text the ICU-based conversions take (ICU counts in 32 bits); the engine's texts
// are far shorter.
inline constexpr std::size_t kMaxConvertibleLength = 0x1FFFFFFF;

// One installed code page: decoding to and encoding from UTF-16 with the behaviour of the
// Windows tables (bytes 0x00-0x7F stay the ASCII controls and characters, unmappable
// characters become a best fit or '?'). Shared by conversion, collation and case mapping.
class TCodePageConverter {
 public:
  // A byte with no character in this code page.
  static constexpr char16_t kUnmapped = 0xFFFF;

  // Closes an ICU converter.
  struct TCloser {
    void operator()(UConverter* converter) const;
  };
  using TConverterHandle = std::unique_ptr<UConverter, TCloser>;

  // Takes the two ICU converters of the code page (lenient and strict).
  TCodePageConverter(std::uint32_t codePage, TConverterHandle lenient, TConverterHandle strict);
  // A single-byte code page of our own table (entry b: the character of byte b, kUnmapped for
  // none); characters it lacks encode as '?'.
  TCodePageConverter(std::uint32_t codePage, const std::array<char16_t, 256>& table);
  TCodePageConverter(const TCodePageConverter&) = delete;
  TCodePageConverter& operator=(const TCodePageConverter&) = delete;

  std::uint32_t CodePage() const { return FCodePage; }
  // True when every character is one byte.
  bool IsSingleByte() const { return FSingleByte; }
  // The character of a byte standing alone; kUnmapped for lead bytes and undefined bytes.
  char16_t DecodeByte(std::uint8_t byte) const { return FDecodeTable[byte]; }
  // True when the byte starts a two-byte character.
  bool IsLeadByte(std::uint8_t byte) const { return FLeadBytes[byte]; }
  // Decodes text into out (replacing its contents); undefined bytes become U+FFFD. A text
  // longer than kMaxConvertibleLength decodes to nothing.
  void Decode(std::string_view text, std::u16string& out) const;
  // Encodes into dest; bytes written, or nothing when they exceed capacity (or the text is too long).
  std::optional<std::size_t> Encode(std::u16string_view text, char* dest, std::size_t capacity) const;
  // The exact bytes of one character, without best fit; nothing when the page lacks it.
  std::optional<std::string> EncodeExact(char32_t character) const;

 private:
  // Own tables: the byte of a character, nothing when the code page lacks it.
  std::optional<char> OwnByteOf(char16_t character) const;

 public:

 private:
  std::uint32_t FCodePage;
  TConverterHandle FLenient;
  TConverterHandle FStrict;
  bool FSingleByte = true;
  bool FRotatesControls = false;  // the IBM tables swap 0x1A, 0x1C and 0x7F
  std::array<char16_t, 256> FDecodeTable{};
  std::array<bool, 256> FLeadBytes{};
  // Own tables: every character with its byte, ordered by character.
  std::vector<std::pair<char16_t, char>> FEncodeTable;
  mutable std::mutex FMutex;  // ICU converters keep state between calls
};

// The converter of a code page (0 = the user's ANSI code page), created once and cached;
// nullptr when the code page is not installed. ICU's tables serve most code pages; 620, 867
// and 895 have tables of our own (own_code_pages.h).
const TCodePageConverter* ConverterFor(std::uint32_t codePage);
// The ICU table name used for a Windows code page number; nullptr when there is none.
const char* IcuConverterName(std::uint32_t codePage);

}  // namespace os
