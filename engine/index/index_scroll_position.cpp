// Position estimates of a TIndexFile's walk for scroll bars, assuming full nodes.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

std::int32_t TIndexFile::SequentialRecordCount() {
  if (!HasCurrent()) return 0;
  if (Current().Chain.empty()) First();
  std::int64_t weight = 1;
  const auto& chain = Current().Chain;
  for (std::size_t i = 1; i < chain.size(); ++i) weight *= View(chain[i].Buffer.data()).MaxKeys();
  const TNodeView root = View(chain[0].Buffer.data());
  const std::int64_t count = weight * (root.Count() + (root.IsBranch() ? 1 : 0));
  return static_cast<std::int32_t>(std::min<std::int64_t>(count, 0x7FFFFFFF));
}

std::int32_t TIndexFile::SequentialRecNo() const {
  if (!HasCurrent()) return 0;
  const auto& chain = Current().Chain;
  if (chain.empty() || chain.back().EntryNo < 0) return 0;
  if (chain.back().EntryNo >= View(chain.back().Buffer.data()).Count()) return 0x7FFFFFFF;
  std::int64_t result = 1;
  std::int64_t weight = 1;
  for (std::size_t i = chain.size(); i-- > 0;) {
    result += chain[i].EntryNo * weight;
    weight *= View(chain[i].Buffer.data()).MaxKeys();
  }
  return static_cast<std::int32_t>(std::min<std::int64_t>(result, 0x7FFFFFFF));
}

void TIndexFile::SetSequentialRecNo(std::int32_t Value) {
  if (!HasCurrent()) return;
  First();
  // Estimates only: walk down by the proportional position of each level.
  auto& chain = Current().Chain;
  std::int64_t weight = 1;
  for (std::size_t i = 1; i < chain.size(); ++i) weight *= View(chain[i]).MaxKeys();
  std::int64_t rest = std::max(Value, 1) - 1;
  for (std::size_t level = 0;; ++level) {
    TIndexPage& page = chain[level];
    const TNodeView node = View(page);
    const std::int64_t high = node.IsBranch() ? node.Count() : node.Count() - 1;
    const std::int64_t index = std::min<std::int64_t>(rest / std::max<std::int64_t>(weight, 1), std::max<std::int64_t>(high, 0));
    rest -= index * weight;
    page.EntryNo = static_cast<std::int32_t>(index);
    if (!node.IsBranch()) return;
    LoadNode(level + 1, node.ChildPage(page.EntryNo));
    weight /= std::max(View(chain[level + 1]).MaxKeys(), 1);
  }
}
