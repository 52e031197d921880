#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// The UTF-8 text of every byte of one single-byte code page, so that many short texts (a
// table's fields, record after record) are decoded without a conversion call each. The
// result is what ToUtf8 gives for the same text.
class TUtf8ByteTable {
 public:
  // The table of an installed single-byte code page (0 = the user's ANSI code page), built once
  // and kept for the life of the process; nullptr for other code pages.
  static const TUtf8ByteTable* For(std::uint32_t codePage);

  // Appends the UTF-8 of text to out.
  void Append(std::string_view text, std::string& out) const;

 private:
  struct TSequence {
    std::uint8_t Length;
    char Bytes[3];
  };
  explicit TUtf8ByteTable(std::uint32_t codePage);

  std::array<TSequence, 256> FSequences{};
  // Bytes below 0x80 are themselves (not so in tables that move control characters).
  bool FAsciiAsIs = true;
};

}  // namespace os
