#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/index/index_layout.h"

// The bytes of an NDX (expression NAME, 12-byte character keys) whose thirty branches each lead
// twice to the next one: 2^30 paths to its one leaf, which holds Key for record 1. A walk that
// trusts the links never ends.
inline std::vector<std::uint8_t> ManyTimesLinkedNdx(const std::string& Key) {
  const int depth = 30;
  const std::int32_t entrySize = 20;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(512 * (depth + 2)), 0);
  WriteLE32(bytes.data() + tag_header::kRootPage, 1);
  WriteLE32(bytes.data() + tag_header::kPageCounter, static_cast<std::uint32_t>(depth + 2));
  bytes[tag_header::kKeyType] = 'C';
  WriteLE16(bytes.data() + tag_header::kKeyLen, 12);
  WriteLE16(bytes.data() + tag_header::kMaxKeys, 25);
  WriteLE16(bytes.data() + tag_header::kEntrySize, entrySize);
  std::memcpy(bytes.data() + tag_header::kExpression, "NAME", 4);
  std::string key = Key;
  key.resize(12, ' ');
  for (int page = 1; page <= depth + 1; ++page) {
    std::uint8_t* node = bytes.data() + 512 * page;
    WriteLE32(node, 1);
    if (page <= depth) {
      WriteLE32(node + 4, static_cast<std::uint32_t>(page + 1));
      WriteLE32(node + 4 + entrySize, static_cast<std::uint32_t>(page + 1));
    } else {
      WriteLE32(node + 8, 1);
    }
    std::memcpy(node + 12, key.data(), 12);
  }
  return bytes;
}
