#pragma once

#include <cstddef>

// Limits and seek modes of the tree walk, shared by the files that implement TIndexFile.

// Deeper trees than this cannot come from 2^31 pages; a deeper walk loops through damage.
inline constexpr std::size_t kMaxDepth = 32;
// Seek modes: the first entry not below the key; the position after the entries equal to it.
inline constexpr int kSeekFirstNotBelow = -2;
inline constexpr int kSeekAfterEqual = -3;
