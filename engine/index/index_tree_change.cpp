// Entries into and out of a TIndexFile's current tag: inserts, removals, node splits, new levels.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_tree_limits.h"

bool TIndexFile::IsFull(TIndexPage& Page) {
  const TNodeView node = View(Page);
  if (!FNodesInPlace) return FFormat->NodeFull(*this, Current(), Page, node);
  return node.IsBranch() ? node.Count() >= node.MaxKeys() - 1 : node.Count() >= node.MaxKeys();
}

const std::uint8_t* TIndexFile::LastKeyOf(TIndexPage& Page) {
  const TNodeView node = View(Page);
  const std::int32_t count = node.Count();
  if (!node.IsBranch()) return node.KeyOfEntry(std::max(count - 1, 0));
  // A full branch's child slot has no room for a key (nobody reads it there anyway).
  const bool keyFits = node.SlotBytes(count) == static_cast<std::size_t>(node.EntrySize());
  return node.KeyOfEntry(keyFits ? count : count - 1);
}

std::int32_t TIndexFile::LastRecNoOf(TIndexPage& Page) {
  const TNodeView node = View(Page);
  const std::int32_t count = node.Count();
  return node.RecNo(node.IsBranch() ? count : std::max(count - 1, 0));
}

void TIndexFile::PropagateLastKey(std::size_t Level) {
  auto& chain = Current().Chain;
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  const std::uint8_t* lastKey = LastKeyOf(chain[Level]);
  if (FFormat->SeparatorsComplete()) {
    // Every entry above that leads here through a node's last entry holds the new last key and
    // its record, up to the first that is not its node's last.
    const std::int32_t recNo = LastRecNoOf(chain[Level]);
    for (; Level > 0; --Level) {
      TIndexPage& parent = chain[Level - 1];
      const TNodeView node = View(parent);
      std::uint8_t* separator = node.KeyOfEntry(parent.EntryNo);
      if (std::memcmp(separator, lastKey, keyLen) == 0 && node.RecNo(parent.EntryNo) == recNo) return;
      std::memcpy(separator, lastKey, keyLen);
      node.StoreRecAndChild(parent.EntryNo, recNo, node.ChildPage(parent.EntryNo), true);
      parent.Modified = true;
      if (parent.EntryNo != node.Count()) return;
    }
    return;
  }
  // A trailing child slot's key is never read, so the nodes that lead here through their
  // trailing slots are not written for it (rising keys appended at the right edge write their
  // leaf alone); the first keyed entry above holds the subtree's greatest key.
  while (Level > 0 && chain[Level - 1].EntryNo == View(chain[Level - 1]).Count()) --Level;
  if (Level == 0) return;
  TIndexPage& parent = chain[Level - 1];
  std::uint8_t* separator = View(parent).KeyOfEntry(parent.EntryNo);
  // A key equal to the last one went behind it: no separator changes, and a record-by-record
  // change then writes the leaf alone.
  if (std::memcmp(separator, lastKey, keyLen) == 0) return;
  std::memcpy(separator, lastKey, keyLen);
  parent.Modified = true;
}

void TIndexFile::AddNewLevel() {
  auto& chain = Current().Chain;
  const std::int32_t oldRoot = chain[0].PageNo;
  TIndexPage root;
  root.Buffer.assign(static_cast<std::size_t>(Current().Nodes.BlockSize), 0);
  root.PageNo = AllocatePage(TNewBlock::WrittenByCaller);
  root.EntryNo = 0;
  root.Modified = true;
  const TNodeView node = View(root);
  node.SetCount(0);
  node.StoreRecAndChild(0, FFormat->SeparatorsComplete() ? LastRecNoOf(chain[0]) : 0, oldRoot, true);
  std::memcpy(node.KeyOfEntry(0), LastKeyOf(chain[0]), static_cast<std::size_t>(KeyLen()));
  // A format that marks its root node writes the old one again without the mark.
  if (!FNodesInPlace) chain[0].Modified = true;
  // Before the tag header leads to it, and counted by the file header before that.
  WriteNode(root);
  StoreFreePage();
  chain.insert(chain.begin(), std::move(root));
  HeaderView().SetRootPage(Current().Chain[0].PageNo);
  Current().HeaderModified = true;
  WriteTagHeader(Current());
}

TIndexPage TIndexFile::SplitNode(std::size_t Level, std::int32_t InsertAt) {
  auto& chain = Current().Chain;
  const std::size_t entrySize = static_cast<std::size_t>(HeaderView().EntrySize());
  const std::size_t keyLen = static_cast<std::size_t>(KeyLen());
  TIndexPage& page = chain[Level];
  TNodeView node = View(page);
  const bool branch = node.IsBranch();
  const std::int32_t a = node.Count();
  // An overfull branch (SplitUpward) keeps two entries on the side away from the child that
  // split, so that the next split at that edge finds room.
  const bool overfull = branch && !FNodesInPlace && BranchOverfull(page);
  const std::int32_t b = FNodesInPlace ? a / 2 + ((branch && a % 2 == 1) ? 1 : 0)
                         : overfull    ? (page.EntryNo + 1 >= a ? a : 1)
                                       : FFormat->SplitCount(*this, Current(), node, InsertAt);
  const std::int32_t c = a - b;
  const bool complete = FFormat->SeparatorsComplete();

  TIndexPage right = SparePage();
  right.Buffer.assign(page.Buffer.size(), 0);
  right.PageNo = AllocatePage(TNewBlock::WrittenByCaller);
  right.Modified = true;
  const TNodeView rightNode = View(right);
  const std::int32_t moved = c + (branch ? 1 : 0);
  // A full branch of another writer ends in a child slot cut by the block's end.
  std::memcpy(rightNode.EntryAddress(0), node.EntryAddress(b),
              std::min(entrySize * static_cast<std::size_t>(moved),
                       static_cast<std::size_t>(page.Buffer.data() + page.Buffer.size() - node.EntryAddress(b))));
  rightNode.SetCount(c);
  std::memcpy(FSeparator.data(), node.KeyOfEntry(b - 1), keyLen);
  const std::int32_t separatorRecNo = complete ? node.RecNo(b - 1) : 0;
  const std::int32_t leftCount = branch ? b - 1 : b;
  node.SetCount(leftCount);
  page.Counts.Known = false;
  // Slots past the node's entries are cleared so that a leaf never looks like a branch.
  const std::int32_t firstFree = leftCount + (branch ? 1 : 0);
  std::memset(node.EntryAddress(firstFree), 0,
              page.Buffer.size() - static_cast<std::size_t>(node.EntryAddress(firstFree) - page.Buffer.data()));
  page.Modified = true;
  if (!FNodesInPlace) FFormat->NodesSplit(*this, page, right);

  TIndexPage& parent = chain[Level - 1];
  const TNodeView parentNode = View(parent);
  const std::int32_t at = parent.EntryNo;
  const std::int32_t parentCount = parentNode.Count();
  // Entries at..count (the trailing child slot too) move one to the right.
  parentNode.MoveSlots(at + 1, at, parentCount - at + 1);
  parentNode.StoreRecAndChild(at, separatorRecNo, page.PageNo, true);
  std::memcpy(parentNode.KeyOfEntry(at), FSeparator.data(), keyLen);
  parentNode.StoreRecAndChild(at + 1, complete ? parentNode.RecNo(at + 1) : 0, right.PageNo, true);
  parentNode.SetCount(parentCount + 1);
  parent.Modified = true;
  return right;
}

void TIndexFile::Split(std::size_t Level, std::int32_t InsertAt) { SplitLevel(Level, InsertAt); }

bool TIndexFile::SplitLevel(std::size_t& Level, std::int32_t InsertAt) {
  if (Level == 0) {
    AddNewLevel();
    Level = 1;
  }
  TIndexPage right = SplitNode(Level, InsertAt);
  // The new node, then the file header that counts its page, then the parent that leads to
  // it, then the shortened node: until the last write the moved entries are found twice at
  // worst, never lost, and no page is handed out twice. A parent that holds one entry too many
  // (SplitUpward) is written once it is split in turn.
  WriteNode(right);
  StoreFreePage();
  const bool overfull = BranchOverfull(Current().Chain[Level - 1]);
  if (!overfull) WriteNode(Current().Chain[Level - 1]);
  TruncateChain(Level);
  RecycleBuffer(right);
  return overfull;
}

bool TIndexFile::BranchOverfull(TIndexPage& Page) {
  const TNodeView node = View(Page);
  // Count keys the entries before the trailing child slot.
  return node.IsBranch() && node.Count() + 1 > FFormat->BranchCapacity(Current());
}

void TIndexFile::SplitUpward() {
  auto& chain = Current().Chain;
  std::size_t level = chain.size() - 1;
  for (std::size_t splits = 0;; ++splits) {
    if (splits > kMaxDepth) Damaged("tree does not settle");
    // The leaf knows where the insert goes (the path stands there).
    if (!SplitLevel(level, splits == 0 ? chain.back().EntryNo : -1)) return;
    --level;
  }
}

void TIndexFile::SplitLeafForInsert(std::size_t Level, const std::uint8_t* Key, int Mode) {
  TIndexTagSlot& slot = Current();
  auto& chain = slot.Chain;
  TIndexPage right = SplitNode(Level);
  TIndexPage& parent = chain[Level - 1];
  const std::int32_t at = parent.EntryNo;
  int compare = 0;
  parent.EntryNo = SearchNode(parent, Key, Mode, compare);
  if (parent.EntryNo != at && parent.EntryNo != at + 1) Damaged("branch keys out of order");
  // The key's half stays in the path and the other is set aside; the blocks are written when
  // the change is written (FlushChain), in the order Split writes them, so that the half that
  // takes the key is written once.
  slot.SplitWaits = true;
  if (parent.EntryNo == at) {
    // The new node is complete: written now, the file grows over its page.
    WriteNode(right);
    RecycleBuffer(right);
    return;
  }
  slot.SplitNewPage = right.PageNo;
  // Pages handed out behind it stay inside the file until it is written.
  CountInsideFile(right.PageNo);
  slot.Aside = std::move(chain[Level]);
  chain[Level] = std::move(right);
}

void TIndexFile::InsertLeafEntry(std::int32_t RecNo, const std::uint8_t* Key) {
  auto& chain = Current().Chain;
  const std::size_t level = chain.size() - 1;
  TIndexPage& leaf = chain[level];
  const TNodeView node = View(leaf);
  const std::int32_t count = node.Count();
  const std::int32_t at = std::clamp(leaf.EntryNo, 0, count);
  const std::size_t entrySize = static_cast<std::size_t>(node.EntrySize());
  std::memmove(node.EntryAddress(at + 1), node.EntryAddress(at), entrySize * static_cast<std::size_t>(count - at));
  std::memset(node.EntryAddress(at), 0, entrySize);
  node.StoreRecAndChild(at, RecNo, 0, false);
  std::memcpy(node.KeyOfEntry(at), Key, static_cast<std::size_t>(KeyLen()));
  node.SetCount(count + 1);
  node.ClearEntryHeader(count + 1);
  if (!FNodesInPlace) FFormat->LeafEntryInserted(Current(), leaf, at);
  leaf.EntryNo = at;
  leaf.Modified = true;
  if (at == count) PropagateLastKey(level);
}

bool TIndexFile::LaterEqualKeyBefore(std::int32_t RecNo, const std::uint8_t* Key) {
  const auto& chain = Current().Chain;
  const TIndexPage& leaf = chain.back();
  if (leaf.EntryNo > 0) {
    const TNodeView node = View(leaf.Buffer.data());
    const std::int32_t before = std::min(leaf.EntryNo, node.Count()) - 1;
    return CompareKeys(Key, node.KeyOfEntry(before)) == 0 && node.RecNo(before) > RecNo;
  }
  // At a leaf's start the leaf before ends with the separator that leads to it.
  for (std::size_t level = chain.size() - 1; level-- > 0;) {
    if (chain[level].EntryNo <= 0) continue;
    const TNodeView node = View(chain[level].Buffer.data());
    return CompareKeys(Key, node.KeyOfEntry(chain[level].EntryNo - 1)) == 0;
  }
  return false;
}

void TIndexFile::InsertInRecordOrder(std::int32_t RecNo, const std::uint8_t* Key) {
  FInsertRecNo = RecNo;
  std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
  const std::uint8_t* key = FPrevKeyBuffer.data();
  // Every split shortens a full node; a descent that keeps splitting runs through damage.
  for (std::size_t splits = 0;; ++splits) {
    if (splits > (FNodesInPlace ? 2 * kMaxDepth : kMaxDepth * kMaxDepth)) Damaged("tree does not settle");
    // The entry goes before the first equal key of a later record, which may lie leaves away.
    Seek(key, kSeekFirstNotBelow, false);
    for (std::int64_t steps = 0;; ++steps) {
      const std::uint8_t* at = CurrentKey();
      if (at == nullptr || CompareKeys(key, at) != 0 || PhysicalRecNo() > RecNo || !StepForward()) break;
      if (steps > MostEntries()) Damaged("nodes linked in more than once");
    }
    // The nodes of the path that are full split first, from the top, and the place is sought again.
    auto& chain = Current().Chain;
    if (!FNodesInPlace) {
      // As in SeekSplittingBelow: only what the insert needs splits.
      if (!SplitForInsert()) {
        InsertLeafEntry(RecNo, key);
        return;
      }
      continue;
    }
    std::size_t full = 0;
    while (full < chain.size() && !IsFull(chain[full])) ++full;
    if (full == chain.size()) {
      InsertLeafEntry(RecNo, key);
      return;
    }
    Split(full);
  }
}

void TIndexFile::RemoveLeafEntry() {
  auto& chain = Current().Chain;
  const std::size_t level = chain.size() - 1;
  TIndexPage& leaf = chain[level];
  const TNodeView node = View(leaf);
  const std::int32_t count = node.Count();
  const std::int32_t at = leaf.EntryNo;
  if (at < 0 || at >= count) return;
  if (!FNodesInPlace) FFormat->LeafEntryRemoving(Current(), leaf, at);
  const std::size_t entrySize = static_cast<std::size_t>(node.EntrySize());
  std::memmove(node.EntryAddress(at), node.EntryAddress(at + 1), entrySize * static_cast<std::size_t>(count - at - 1));
  std::memset(node.EntryAddress(count - 1), 0, entrySize);
  node.SetCount(count - 1);
  leaf.Modified = true;
  if (count - 1 == 0) {
    if (level > 0) RemoveChildPointer(level - 1);
  } else if (at == count - 1) {
    PropagateLastKey(level);
  }
}

void TIndexFile::RemoveChildPointer(std::size_t Level) {
  auto& chain = Current().Chain;
  // The emptied child leaves the tree (and its level's links, where the format has them); its
  // page may go to the format's free list, and is then not written as a node again.
  std::int32_t freed = 0;
  if (!FNodesInPlace && chain.size() > Level + 1) {
    FFormat->NodeUnlinked(*this, chain[Level + 1]);
    freed = chain[Level + 1].PageNo;
    chain[Level + 1].Modified = false;
  }
  TruncateChain(Level + 1);
  if (freed > 0) FFormat->PageFreed(*this, freed);
  TIndexPage& page = chain[Level];
  const TNodeView node = View(page);
  const std::int32_t count = node.Count();
  const std::int32_t at = page.EntryNo;
  page.Modified = true;
  if (at < count) {
    node.MoveSlots(at, at + 1, count - at);
    node.ClearSlot(count);
    node.SetCount(count - 1);
    return;
  }
  if (count == 0) {
    // The branch lost its only child.
    if (Level > 0) {
      RemoveChildPointer(Level - 1);
    } else {
      std::fill(page.Buffer.begin(), page.Buffer.end(), 0);
      page.EntryNo = -1;
      page.Counts.Known = false;
    }
    return;
  }
  // The rightmost child went: the entry before it becomes the trailing child slot.
  node.ClearSlot(count);
  node.SetCount(count - 1);
  page.EntryNo = count - 1;
  PropagateLastKey(Level);
}
