#pragma once

#include <cstdint>
#include <string>

// Texts of the memo files.

inline constexpr const char* kMsgMemoFileMissing =
    "The memo file is missing; the memo cannot be written.";
inline constexpr const char* kMsgInvalidMemoBlockSize = "Invalid memo file: block size %d.";
inline constexpr const char* kMsgMemoFileTooLarge = "The memo file would grow beyond 2 GB.";

// The memo file's name goes behind the text, as with a damaged table ("" for one held in memory).
inline std::string WithMemoFileName(std::string Text, const std::string& FileName) {
  if (FileName.empty()) return Text;
  return Text.insert(Text.size() - 1, " (\"" + FileName + "\")");
}

inline std::string MemoFileMissingMessage(const std::string& FileName) {
  return WithMemoFileName(kMsgMemoFileMissing, FileName);
}

inline std::string InvalidMemoBlockSizeMessage(std::int32_t BlockSize, const std::string& FileName = std::string()) {
  std::string text = kMsgInvalidMemoBlockSize;
  return WithMemoFileName(text.replace(text.find("%d"), 2, std::to_string(BlockSize)), FileName);
}

// A memo file that holds fewer blocks than its header has handed out lost memos at its end;
// new memos written there would go into blocks that records point at.
inline std::string MemoFileCutReason(std::int64_t NextFree, std::int64_t Blocks) {
  return "the memo file's header gives block " + std::to_string(NextFree) +
         " as the next free one, but the file holds only " + std::to_string(Blocks) + " blocks: it was cut short";
}

inline std::string MemoHeaderCutReason(std::int64_t FileSize, std::int32_t HeaderSize) {
  return "the memo file holds " + std::to_string(FileSize) + " bytes, fewer than its header (" +
         std::to_string(HeaderSize) + "): it was cut short";
}

inline std::string DamagedMemoFileMessage(const std::string& FileName, const std::string& Reason) {
  return "Damaged memo file \"" + FileName + "\": " + Reason + "; no memo is written until it is repaired "
         "(dbftool repair).";
}
