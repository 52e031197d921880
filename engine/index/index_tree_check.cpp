// The soundness walk of TIndexFile behind dbftool check: every node, key order and separator.
#include "engine/index/index_file.h"

#include <unordered_set>

#include "engine/index/index_tree_limits.h"
#include "engine/messages/dbf_error.h"

// ---------------------------------------------------------------- checking

void TIndexFile::CheckNode(std::int32_t PageNo, std::size_t Depth, std::unordered_set<std::int32_t>& Seen,
                           std::vector<std::pair<std::int32_t, std::string>>& Entries,
                           std::vector<std::string>& Problems, std::string& Greatest) {
  // Damage that makes a node unusable ends its subtree, not the walk, so siblings are still
  // checked. Greatest stays as it came in when no entry could be gathered below.
  const std::string where = "page " + std::to_string(PageNo);
  if (Depth >= kMaxDepth) {
    Problems.push_back(where + ": tree too deep");
    return;
  }
  // Computed in 64 bits, since a damaged page number times the page size can pass the 32-bit
  // range.
  const std::int64_t end = static_cast<std::int64_t>(PageNo) * FGeometry->PageSize + FGeometry->BlockSize;
  if (PageNo < FGeometry->FirstPage() || end > FileSize()) {
    Problems.push_back(where + ": outside the file");
    return;
  }
  // A page is marked before it is read, so a child pointing back at an ancestor is reported
  // instead of followed, and no page adds its entries twice.
  if (!Seen.insert(PageNo).second) {
    Problems.push_back(where + ": used twice");
    return;
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(Current().Nodes.BlockSize));
  try {
    ReadNode(PageNo, buffer.data());
  } catch (const EDbfError& error) {
    Problems.push_back(where + ": " + error.what());
    return;
  }
  const TNodeView node = View(buffer.data());
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const std::int32_t count = node.Count();
  // The count comes from the file and bounds the loops below, so it is checked before an entry is
  // touched.
  if (!node.CountFits()) {
    Problems.push_back(where + (node.IsBranch() ? ": branch count " : ": leaf count ") + std::to_string(count));
    return;
  }
  if (!node.IsBranch()) {
    for (std::int32_t i = 0; i < count; ++i)
      Entries.emplace_back(node.RecNo(i), std::string(reinterpret_cast<const char*>(node.KeyOfEntry(i)), keyLen));
    if (count > 0) Greatest.assign(reinterpret_cast<const char*>(node.KeyOfEntry(count - 1)), keyLen);
    return;
  }
  // A branch with count 2 has children 0, 1 and 2.
  for (std::int32_t i = 0; i <= count; ++i) {
    std::string childGreatest;
    CheckNode(node.ChildPage(i), Depth + 1, Seen, Entries, Problems, childGreatest);
    // The trailing slot's key counts where the format keeps it.
    if ((i < count || FFormat->SeparatorsComplete()) && !childGreatest.empty() &&
        CompareKeys(reinterpret_cast<const std::uint8_t*>(childGreatest.data()), node.KeyOfEntry(i)) != 0)
      Problems.push_back(where + ": entry " + std::to_string(i) + " is not the greatest key below it");
    // The last child with entries wins; an empty one leaves the value of the child before it.
    if (!childGreatest.empty()) Greatest = childGreatest;
  }
}

void TIndexFile::CheckTree(std::vector<std::pair<std::int32_t, std::string>>& Entries,
                           std::vector<std::string>& Problems) {
  if (!HasCurrent()) return;
  std::unordered_set<std::int32_t> seen;
  std::string greatest;
  // CheckNode reads into buffers of its own, so changes still held in the chain have to be written
  // first.
  FlushChain(Current());
  CheckNode(HeaderView().RootPage(), 0, seen, Entries, Problems, greatest);
  // Equal neighbours pass. Messages count from 1: i = 1 is reported as entry 2. Entries must
  // arrive empty, as the whole vector is compared.
  for (std::size_t i = 1; i < Entries.size(); ++i)
    if (CompareKeys(reinterpret_cast<const std::uint8_t*>(Entries[i - 1].second.data()),
                    reinterpret_cast<const std::uint8_t*>(Entries[i].second.data())) > 0)
      Problems.push_back("entry " + std::to_string(i + 1) + " (record " + std::to_string(Entries[i].first) +
                         ") is out of order");
}
