#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// Length of a field's text without the blanks that pad it on the right. Text fields are mostly
// padding, so whole words of blanks go first, then single bytes.
inline int LengthWithoutTrailingBlanks(const char* Text, int Length) {
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020u;
  while (Length >= 8) {
    std::uint64_t word;
    std::memcpy(&word, Text + Length - 8, sizeof word);
    if (word != kEightBlanks) {
      // The word's last byte is its highest: the blanks that end it are its high zero bytes
      // once the blanks are cleared.
      if constexpr (std::endian::native == std::endian::little)
        return Length - std::countl_zero(word ^ kEightBlanks) / 8;
      break;
    }
    Length -= 8;
  }
  while (Length > 0 && Text[Length - 1] == ' ') --Length;
  return Length;
}
