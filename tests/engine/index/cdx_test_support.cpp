/*
 * Works out what a CDX tag should hold from the table's records and compares that with the
 * engine's walk and with the leaves read straight from the file. ExpectEveryTagCurrent drives this
 * for each tag, calling SortedOrder for the model and LeavesAlongTheirLinks for the stored side,
 * which decodes nodes into a TMemoryNode. The tag selected in the TIndexFile is shared state:
 * SortedOrder takes no tag name, so SelectTag must come first.
 */
#include "tests/engine/index/cdx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/index/index_file.h"
#include "engine/table/table_file.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace cdx_test {

// The buffer takes its size from the key length's geometry and starts zeroed, so Count() is 0
// until a node is set or decoded.
TMemoryNode::TMemoryNode(std::int32_t AKeyLen)
    : KeyLen(AKeyLen), Bytes(static_cast<std::size_t>(CdxNodeGeometry(AKeyLen).BlockSize), 0) {}

std::uint8_t* TMemoryNode::Entry(std::int32_t n) {
  return Bytes.data() + cdx_memory::kPageHeaderSize + static_cast<std::ptrdiff_t>(n) * EntrySizeFor(KeyLen, kEntryHeader);
}

// Neither bound is checked here: a text may have at most KeyLen bytes, and the entries must fit
// the block. Clearing first leaves nothing of an earlier, longer leaf.
void TMemoryNode::SetLeaf(const std::vector<std::pair<std::uint32_t, std::string>>& Entries, char Pad) {
  std::fill(Bytes.begin(), Bytes.end(), 0);
  WriteLE32(Bytes.data(), static_cast<std::uint32_t>(Entries.size()));
  for (std::size_t i = 0; i < Entries.size(); ++i) {
    std::uint8_t* entry = Entry(static_cast<std::int32_t>(i));
    WriteLE32(entry + 4, Entries[i].first);
    std::memset(entry + kEntryHeader, Pad, static_cast<std::size_t>(KeyLen));
    std::memcpy(entry + kEntryHeader, Entries[i].second.data(), Entries[i].second.size());
  }
}

std::vector<std::pair<std::uint32_t, std::string>> TMemoryNode::Entries(bool Branch) {
  std::vector<std::pair<std::uint32_t, std::string>> entries;
  // A branch has one entry more than its count, so a count of 3 gives four entries.
  for (std::int32_t i = 0; i < Count() + (Branch ? 1 : 0); ++i)
    entries.emplace_back(ReadLE32(Entry(i) + 4),
                         std::string(reinterpret_cast<const char*>(Entry(i) + kEntryHeader), static_cast<std::size_t>(KeyLen)));
  return entries;
}

// Also cuts: a text longer than Length loses its end.
std::string Padded(std::string Text, std::size_t Length, char Pad) {
  Text.resize(Length, Pad);
  return Text;
}

// Blanks the whole field first, so a shorter text leaves nothing of the old value; a longer one is
// cut at Width.
void SetText(std::vector<std::uint8_t>& Record, std::size_t At, std::size_t Width, const std::string& Text) {
  std::memset(Record.data() + At, ' ', Width);
  std::memcpy(Record.data() + At, Text.data(), std::min(Width, Text.size()));
}

std::vector<std::int32_t> LeavesAlongTheirLinks(const std::string& FileName, const std::string& TagName,
                                                std::vector<TStoredLeaf>* Leaves) {
  const std::vector<std::uint8_t> file = ReadFileBytes(FileName);
  // A bad offset is reported, then clamped to the last 512 bytes so that the read stays inside the
  // file.
  auto block = [&](std::uint32_t Offset) {
    EXPECT_TRUE(Offset % 512 == 0 && Offset + 512 <= file.size()) << Offset;
    return file.data() + std::min<std::size_t>(Offset, file.size() - 512);
  };
  // The tag's header through the directory (a single leaf in every file made here).
  TMemoryNode directory(cdx_header::kDirectoryKeyLen);
  EXPECT_EQ(DecodeCdxNode(block(ReadLE32(file.data())), 10, ' ', directory.Bytes.data()), "");
  std::uint32_t header = 0;
  // A directory entry carries the file offset of the tag's header where a leaf of a tag carries a
  // record number.
  for (const auto& [offset, name] : directory.Entries(false))
    if (name == Padded(TagName, 10)) header = offset;
  EXPECT_NE(header, 0u) << TagName;
  const std::int32_t keyLen = ReadLE16(file.data() + header + cdx_header::kKeyLength);
  std::uint32_t leftmost = ReadLE32(file.data() + header);
  std::vector<std::int32_t> records;
  for (int level = 0; level < 64; ++level) {
    TMemoryNode node(keyLen);
    // Starting with no sibling makes the check below demand that the leftmost node has no left
    // link.
    std::uint32_t previous = cdx_node::kNoSibling;
    std::uint32_t firstChild = 0;
    bool leaves = false;
    for (std::uint32_t at = leftmost; at != cdx_node::kNoSibling;) {
      const std::uint8_t* stored = block(at);
      leaves = (ReadLE16(stored) & cdx_node::kAttributeLeaf) != 0;
      EXPECT_EQ(ReadLE32(stored + cdx_node::kLeft), previous) << "level " << level << " node " << at;
      // The pad byte changes the keys, not the records.
      EXPECT_EQ(DecodeCdxNode(stored, keyLen, ' ', node.Bytes.data()), "");
      if (leaves) {
        for (const auto& entry : node.Entries(false)) records.push_back(static_cast<std::int32_t>(entry.first));
        if (Leaves != nullptr) Leaves->push_back({ReadLE16(stored + cdx_node::kFreeBytes), stored[cdx_node::kEntryBytes]});
      } else if (firstChild == 0) {
        // Only the level's first branch node sets this. The child is stored as a block number,
        // while the sibling links are byte offsets, hence the multiplication.
        firstChild = ReadLE32(node.Entry(0)) * cdx_node::kBlockSize;
      }
      previous = at;
      at = ReadLE32(stored + cdx_node::kRight);
      // Ends the walk if the right links of the leaves run in a circle.
      if (records.size() > 1000000) break;
    }
    if (leaves) return records;
    leftmost = firstChild;
  }
  ADD_FAILURE() << "no leaf level";
  return records;
}

std::vector<std::int32_t> SortedOrder(TDbfFile& Table, TIndexFile& File) {
  std::vector<std::pair<std::string, std::int32_t>> keys;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  for (std::int32_t recNo = 1; recNo <= Table.RecordCount(); ++recNo) {
    Table.ReadRecord(recNo, record.data());
    if (!File.HasEntry(record.data())) continue;
    keys.emplace_back(std::string(reinterpret_cast<const char*>(File.ExtractKeyFromBuffer(record.data())),
                                  static_cast<std::size_t>(File.KeyLen())),
                      recNo);
  }
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    const int r = std::memcmp(a.first.data(), b.first.data(), a.first.size());
    return r != 0 ? r < 0 : a.second < b.second;
  });
  // The sort put equal keys in record order, so the lowest record stays. This must precede the
  // reversal: keys A, B, A in records 1, 2, 3 sort to 1, 3, 2, become 1, 2 when unique, and 2, 1
  // when descending.
  if (File.UniqueMode() != iuNormal)
    keys.erase(std::unique(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
               keys.end());
  std::vector<std::int32_t> order;
  for (const auto& entry : keys) order.push_back(entry.second);
  if (File.IsDescending()) std::reverse(order.begin(), order.end());
  return order;
}

void ExpectEveryTagCurrent(TDbfFile& Table, const std::string& When, bool Unique) {
  SCOPED_TRACE(When);
  EXPECT_EQ(CheckIndexes(Table), std::vector<std::string>());
  TIndexFile& cdx = *Table.MdxFile()->AsIndexFile();
  for (std::int32_t slot = 0; slot < cdx.TagCount(); ++slot) {
    cdx.SelectTag(slot);
    const std::string tag = cdx.TagName(slot);
    SCOPED_TRACE(tag);
    const std::vector<std::int32_t> walk = WalkTag(cdx);
    // Without Unique, a unique tag skips only this comparison; its stored leaves must still match
    // the walk.
    if (Unique || cdx.UniqueMode() == iuNormal) {
      EXPECT_EQ(walk, SortedOrder(Table, cdx));
    }
    // The stored leaves are read from the file by name, so pending changes must be written first.
    cdx.Flush();
    std::vector<std::int32_t> stored = LeavesAlongTheirLinks(cdx.FileName(), tag);
    // Leaves are stored ascending even for a descending tag, whose walk runs from the end.
    if (cdx.IsDescending()) std::reverse(stored.begin(), stored.end());
    EXPECT_EQ(stored, walk);
  }
}

}  // namespace cdx_test
