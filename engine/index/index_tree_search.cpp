// Descending a TIndexFile's current tag to a key, and finding a record's entry.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_tree_limits.h"

std::int32_t TIndexFile::SearchNode(TIndexPage& Page, const std::uint8_t* Key, int Mode, int& Compare) {
  const TNodeView node = View(Page);
  std::int32_t lo = 0;
  std::int32_t hi = node.Count();
  while (lo < hi) {
    const std::int32_t mid = (lo + hi) / 2;
    const int r = CompareKeys(Key, node.KeyOfEntry(mid));
    if (r < 0 || (r == 0 && Mode != kSeekAfterEqual))
      hi = mid;
    else
      lo = mid + 1;
  }
  Compare = hi < node.Count() ? CompareKeys(Key, node.KeyOfEntry(hi)) : 1;
  return hi;
}

int TIndexFile::Seek(const std::uint8_t* Key, int Mode, bool ForInsert) {
  if (ForInsert && !FNodesInPlace) return SeekSplittingBelow(Key, Mode);
  // Every split shortens a full node; a descent that keeps splitting runs through damage.
  for (std::size_t splits = 0;; ++splits) {
    if (splits > 2 * kMaxDepth) Damaged("tree does not settle");
    std::size_t level = 0;
    std::int32_t pageNo = HeaderView().RootPage();
    bool restarted = false;
    for (;;) {
      LoadNode(level, pageNo);
      TIndexPage& page = Current().Chain[level];
      if (ForInsert && IsFull(page)) {
        // A leaf below a branch splits in place, its writes waiting for the insert (blocks
        // shared with other programs are written at once).
        // A node whose halves are measured in bytes may still be full after one split: it splits
        // through the restart until the half the key goes to has room.
        if (level == 0 || View(page).IsBranch() || NeedLocks() || !FNodesInPlace) {
          int compare = 0;
          Split(level, View(page).IsBranch() ? -1 : SearchNode(page, Key, Mode, compare));
          restarted = true;
          break;
        }
        SplitLeafForInsert(level, Key, Mode);
      }
      TIndexPage& target = Current().Chain[level];
      int compare = 0;
      const std::int32_t entry = SearchNode(target, Key, Mode, compare);
      target.EntryNo = entry;
      const TNodeView node = View(target);
      if (!node.IsBranch()) return compare;
      pageNo = node.ChildPage(entry);
      ++level;
    }
    if (!restarted) break;
  }
  return 1;
}

int TIndexFile::SeekSplittingBelow(const std::uint8_t* Key, int Mode) {
  // An insert may split every level of its path, a level of two-entry branches more than once.
  for (std::size_t splits = 0;; ++splits) {
    if (splits > kMaxDepth * kMaxDepth) Damaged("tree does not settle");
    const int compare = Seek(Key, Mode, false);
    if (!SplitForInsert()) return compare;
  }
}

bool TIndexFile::SplitForInsert() {
  auto& chain = Current().Chain;
  if (chain.empty() || !IsFull(chain.back())) return false;
  if (FFormat->BranchCapacity(Current()) < 3) {
    SplitUpward();
    return true;
  }
  // A leaf split knows where the insert goes (the path stands there).
  const std::size_t top = FirstOfFullNodesAbove(chain.size());
  Split(top, top + 1 == chain.size() ? chain.back().EntryNo : -1);
  return true;
}

std::size_t TIndexFile::FirstOfFullNodesAbove(std::size_t End) {
  auto& chain = Current().Chain;
  std::size_t top = End;
  while (top > 0 && IsFull(chain[top - 1])) --top;
  return top;
}

bool TIndexFile::FindRecordEntry(const std::uint8_t* Key, std::int32_t RecNo) {
  std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
  if (Seek(FPrevKeyBuffer.data(), kSeekFirstNotBelow, false) != 0) return false;
  for (std::int64_t steps = 0;; ++steps) {
    if (steps > MostEntries()) Damaged("nodes linked in more than once");
    TIndexPage& leaf = Current().Chain.back();
    const TNodeView node = View(leaf);
    if (leaf.EntryNo < 0 || leaf.EntryNo >= node.Count()) return false;
    if (CompareKeys(FPrevKeyBuffer.data(), node.KeyOfEntry(leaf.EntryNo)) != 0) return false;
    if (node.RecNo(leaf.EntryNo) == RecNo) return true;
    if (!StepForward()) return false;
  }
}

bool TIndexFile::WalkToRecord(std::int32_t RecNo, const std::uint8_t* Key) {
  if (Key != nullptr) {
    std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
    Key = FPrevKeyBuffer.data();
  }
  LoadNode(0, HeaderView().RootPage());
  DescendEdge(0, true);
  std::int64_t steps = 0;
  for (bool more = CurrentKey() != nullptr || StepForward(); more; more = StepForward()) {
    if (PhysicalRecNo() == RecNo && (Key == nullptr || CompareKeys(Key, CurrentKey()) == 0)) return true;
    if (++steps > MostEntries()) Damaged("nodes linked in more than once");
  }
  return false;
}
