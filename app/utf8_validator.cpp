/*
 * Checks UTF-8 byte by byte as a small state machine whose state outlives each call, so pieces
 * must be fed in order; once a byte is wrong, the verdict stays invalid.
 */
#include "app/utf8_validator.h"

#include <cstring>

void TUtf8Validator::Feed(std::string_view piece) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const char* at = piece.data();
  const char* const end = at + piece.size();
  while (at != end) {
    if (!FValid) return;
    // Between characters, words of eight ASCII bytes need no look at each byte.
    if (FPending == 0) {
      for (std::uint64_t word; end - at >= 8; at += 8) {
        // Copying into `word` avoids an unaligned read.
        std::memcpy(&word, at, sizeof word);
        if ((word & kHighBits) != 0) break;
      }
      if (at == end) return;
    }
    const auto byte = static_cast<std::uint8_t>(*at++);
    if (byte >= 0x80) FSawNonAscii = true;
    if (FPending > 0) {
      if (byte < FLow || byte > FHigh) {
        FValid = false;
        return;
      }
      --FPending;
      // Only the first continuation byte can have a narrowed range: after E0 it must be A0 to BF,
      // the one after that 80 to BF again.
      FLow = 0x80;
      FHigh = 0xBF;
      continue;
    }
    if (byte < 0x80) continue;
    // The first continuation byte's range excludes overlong forms, surrogates and values
    // beyond U+10FFFF.
    if (byte >= 0xC2 && byte <= 0xDF) {
      FPending = 1;
    } else if (byte == 0xE0) {
      FPending = 2;
      FLow = 0xA0;
    } else if (byte == 0xED) {
      FPending = 2;
      FHigh = 0x9F;
    } else if (byte >= 0xE1 && byte <= 0xEF) {
      FPending = 2;
    } else if (byte == 0xF0) {
      FPending = 3;
      FLow = 0x90;
    } else if (byte >= 0xF1 && byte <= 0xF3) {
      FPending = 3;
    } else if (byte == 0xF4) {
      FPending = 3;
      FHigh = 0x8F;
    } else {
      // Stray continuation bytes, C0, C1 and F5 upwards cannot start a character.
      FValid = false;
    }
  }
}
