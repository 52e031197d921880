/*
 * Reads and writes single fields of MDX headers and tag entries in a caller's buffer, and tells an
 * MDX file by its extension. Letters are folded for ASCII only, so the locale alters neither
 * stored names nor the extension test.
 */
#include "engine/index/mdx_layout.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

void StampDate(std::uint8_t* At) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900, so 2024 is stored as 124.
  At[0] = static_cast<std::uint8_t>(local.tm_year % 256);
  At[1] = static_cast<std::uint8_t>(local.tm_mon + 1);
  At[2] = static_cast<std::uint8_t>(local.tm_mday);
}

bool IsMdxFileName(const std::string& FileName) {
  const std::size_t slash = FileName.find_last_of('/');
  const std::size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a directory, as in "a.mdx/file".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
  std::string ext = FileName.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), AsciiUpper);
  return ext == ".MDX";
}

std::string TIndexTag::GetTagName() const {
  const char* name = reinterpret_cast<const char*>(FTag + 4);
  std::size_t length = 0;
  while (length < static_cast<std::size_t>(NameLength()) && name[length] != '\0') ++length;
  return std::string(name, length);
}

void TIndexTag::SetTagName(const std::string& NewName) {
  // Clears the terminator too, but not the key format byte behind it.
  std::memset(FTag + 4, 0, static_cast<std::size_t>(NameLength()) + 1);
  const std::size_t length = std::min(NewName.size(), static_cast<std::size_t>(NameLength()));
  for (std::size_t i = 0; i < length; ++i) FTag[4 + i] = static_cast<std::uint8_t>(AsciiUpper(NewName[i]));
}
