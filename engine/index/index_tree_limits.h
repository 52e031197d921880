#pragma once

#include <cstddef>

// Limits and seek modes of the tree walk, shared by the files that implement TIndexFile.

// Deeper trees than this cannot come from 2^31 pages, also where branches of two entries (CDX
// keys of over 158 bytes) hold a single child at times; a deeper walk loops through damage.
inline constexpr std::size_t kMaxDepth = 64;
// Seek modes: the first entry not below the key; the position after the entries equal to it.
inline constexpr int kSeekFirstNotBelow = -2;
inline constexpr int kSeekAfterEqual = -3;
