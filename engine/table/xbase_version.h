#pragma once

#include <cstdint>

// Format version of a table or index file. Tables use xBaseIII, xBaseIV, xFoxPro and xBaseVII,
// which the dataset calls table levels 3, 4, 25 and 7.
enum TXBaseVersion : std::uint8_t {
  xUnknown,
  xClipper,
  xBaseIII,
  xBaseIV,
  xBaseV,
  xFoxPro,
  xBaseVII,
};
