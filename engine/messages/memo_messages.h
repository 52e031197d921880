/*
 * Holds the error texts for memo files, with a helper that puts the rejected block size into the
 * one text that needs a value.
 */
#pragma once

#include <cstdint>
#include <string>

// Texts of the memo files.

inline constexpr const char* kMsgMemoFileMissing =
    "The memo file is missing; the memo cannot be written.";
inline constexpr const char* kMsgInvalidMemoBlockSize = "Invalid memo file: block size %d.";
inline constexpr const char* kMsgMemoFileTooLarge = "The memo file would grow beyond 2 GB.";

// Replaces the two characters of %d with the decimal number, so -1 gives "Invalid memo file: block
// size -1."
inline std::string InvalidMemoBlockSizeMessage(std::int32_t BlockSize) {
  std::string text = kMsgInvalidMemoBlockSize;
  return text.replace(text.find("%d"), 2, std::to_string(BlockSize));
}
