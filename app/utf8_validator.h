#pragma once

#include <cstdint>
#include <string_view>

// Checks text fed in pieces for being well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF); a character may be split between two pieces.
class TUtf8Validator {
 public:
  void Feed(std::string_view piece);
  // True when everything fed so far is well-formed and no character is left unfinished.
  bool Valid() const { return FValid && FPending == 0; }
  // True when a byte above 0x7F was seen.
  bool SawNonAscii() const { return FSawNonAscii; }

 private:
  bool FValid = true;
  bool FSawNonAscii = false;
  int FPending = 0;            // continuation bytes still expected
  std::uint8_t FLow = 0x80;    // allowed range of the next continuation byte
  std::uint8_t FHigh = 0xBF;
};
