// Position estimates of a TIndexFile's walk for scroll bars, assuming nodes as full as the ones
// the walk holds.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int32_t kPastTheEnd = 0x7FFFFFFF;

}  // namespace

std::int64_t TIndexFile::LevelWeight(const std::uint8_t* Node) const {
  const TNodeView node = View(Node);
  // Nodes of fixed entries are taken as full; encoded ones hold as many as their fill allows,
  // which the node at hand tells best.
  if (FNodesInPlace) return node.MaxKeys();
  return std::max(node.Count() + (node.IsBranch() ? 1 : 0), 1);
}

std::int64_t TIndexFile::EstimatedCount() const {
  const auto& chain = Current().Chain;
  if (chain.empty()) return 0;
  std::int64_t weight = 1;
  for (std::size_t i = 1; i < chain.size(); ++i) weight *= LevelWeight(chain[i].Buffer.data());
  const TNodeView root = View(chain[0].Buffer.data());
  return std::min<std::int64_t>(weight * (root.Count() + (root.IsBranch() ? 1 : 0)), kPastTheEnd);
}

std::int32_t TIndexFile::SequentialRecordCount() {
  if (!HasCurrent()) return 0;
  if (Current().Chain.empty()) WalkFirst();
  return static_cast<std::int32_t>(EstimatedCount());
}

std::int32_t TIndexFile::SequentialRecNo() const {
  if (!HasCurrent()) return 0;
  const auto& chain = Current().Chain;
  const bool reversed = Current().Reversed;
  if (chain.empty()) return 0;
  if (chain.back().EntryNo < 0) return reversed ? kPastTheEnd : 0;
  if (chain.back().EntryNo >= View(chain.back().Buffer.data()).Count()) return reversed ? 0 : kPastTheEnd;
  std::int64_t result = 1;
  std::int64_t weight = 1;
  for (std::size_t i = chain.size(); i-- > 0;) {
    result += chain[i].EntryNo * weight;
    weight *= LevelWeight(chain[i].Buffer.data());
  }
  // A tag walked from its end counts from there.
  if (reversed) result = std::max<std::int64_t>(EstimatedCount() - result + 1, 1);
  return static_cast<std::int32_t>(std::min<std::int64_t>(result, kPastTheEnd));
}

void TIndexFile::SetSequentialRecNo(std::int32_t Value) {
  if (!HasCurrent()) return;
  WalkFirst();
  // Estimates only: walk down by the proportional position of each level.
  auto& chain = Current().Chain;
  if (Current().Reversed) Value = static_cast<std::int32_t>(std::max<std::int64_t>(EstimatedCount() - Value + 1, 1));
  std::int64_t weight = 1;
  for (std::size_t i = 1; i < chain.size(); ++i) weight *= LevelWeight(chain[i].Buffer.data());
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
    weight /= std::max<std::int64_t>(LevelWeight(chain[level + 1].Buffer.data()), 1);
  }
}
