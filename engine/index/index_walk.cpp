// Walking a TIndexFile's current tag in its order: steps, ends, searches and ranges.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_tree_limits.h"
#include "engine/table/table_file.h"

void TIndexFile::DescendEdge(std::size_t Level, bool Leftmost) {
  auto& chain = Current().Chain;
  for (;;) {
    TIndexPage& page = chain[Level];
    const TNodeView node = View(page);
    if (!node.IsBranch()) {
      page.EntryNo = Leftmost ? 0 : node.Count() - 1;
      return;
    }
    page.EntryNo = Leftmost ? 0 : node.Count();
    // Down the left edge a walk goes forward.
    LoadNode(Level + 1, node.ChildPage(page.EntryNo), Leftmost);
    ++Level;
  }
}

bool TIndexFile::StepForward() { return Step(true); }

bool TIndexFile::StepBack() { return Step(false); }

bool TIndexFile::Step(bool Forward) {
  auto& chain = Current().Chain;
  if (chain.empty()) return false;
  for (;;) {
    TIndexPage& leaf = chain.back();
    const std::int32_t count = View(leaf).Count();
    const std::int32_t target = Forward ? leaf.EntryNo + 1 : std::min(leaf.EntryNo, count) - 1;
    if (target >= 0 && target < count) {
      leaf.EntryNo = target;
      return true;
    }
    leaf.EntryNo = Forward ? count : -1;
    // Climb to the nearest level with a further child, then go down its near edge.
    std::size_t level = chain.size() - 1;
    while (level > 0) {
      --level;
      TIndexPage& upper = chain[level];
      if (Forward ? upper.EntryNo < View(upper).Count() : upper.EntryNo > 0) {
        upper.EntryNo += Forward ? 1 : -1;
        // Nodes linked in from several parents let a walk go on and on.
        std::int64_t& passed = Current().LeavesPassed;
        passed += Forward ? 1 : -1;
        if (passed > MostEntries() || -passed > MostEntries()) Damaged("nodes linked in more than once");
        LoadNode(level + 1, View(upper).ChildPage(upper.EntryNo), Forward);
        DescendEdge(level + 1, Forward);
        break;
      }
      if (level == 0) return false;
    }
    if (chain.size() == 1) return false;
    TIndexPage& reached = chain.back();
    if (reached.EntryNo >= 0 && reached.EntryNo < View(reached).Count()) return true;
    // An empty leaf (files of other programs may have them): step on from its edge.
    reached.EntryNo = Forward ? -1 : 0;
  }
}

bool TIndexFile::InsideRange() const {
  const TIndexTagSlot& slot = Current();
  if (!slot.RangeActive) return true;
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) return false;
  return CompareKeys(key, slot.Low.data()) >= 0 && CompareKeys(key, slot.High.data()) <= 0;
}

void TIndexFile::WalkFirst() {
  if (!HasCurrent()) return;
  RefreshIfShared();
  TIndexTagSlot& slot = Current();
  if (slot.RangeActive) {
    Seek(slot.Low.data(), kSeekFirstNotBelow, false);
    StepBack();
    if (slot.Chain.back().EntryNo >= 0) return;
  } else {
    LoadNode(0, HeaderView().RootPage());
    DescendEdge(0, true);
  }
  slot.Chain.back().EntryNo = -1;
}

void TIndexFile::WalkLast() {
  if (!HasCurrent()) return;
  RefreshIfShared();
  TIndexTagSlot& slot = Current();
  if (slot.RangeActive) {
    Seek(slot.High.data(), kSeekAfterEqual, false);
    return;
  }
  LoadNode(0, HeaderView().RootPage());
  DescendEdge(0, false);
  TIndexPage& leaf = slot.Chain.back();
  leaf.EntryNo = View(leaf).Count();
}

bool TIndexFile::WalkNext() {
  if (!HasCurrent()) return false;
  std::int32_t from = PhysicalRecNo();
  if (Current().Chain.empty()) {
    WalkFirst();
  } else if (!StepStaysInFreshLeaf(true) && !RefreshIfShared(true)) {
    // Another program removed the entry the walk stood on: the one after it is the next.
    if (CurrentKey() != nullptr && InsideRange()) return true;
    WalkLast();
    return false;
  }
  for (;;) {
    if (!StepForward()) return false;
    if (!InsideRange()) {
      WalkLast();
      return false;
    }
    if (PhysicalRecNo() != from) return true;
  }
}

bool TIndexFile::WalkPrev() {
  if (!HasCurrent()) return false;
  const std::int32_t from = PhysicalRecNo();
  if (Current().Chain.empty()) WalkLast();
  else if (!StepStaysInFreshLeaf(false))
    RefreshIfShared(true);  // a removed entry leaves the walk on the one after it: one step back
  for (;;) {
    if (!StepBack()) {
      Current().Chain.back().EntryNo = -1;
      return false;
    }
    if (!InsideRange()) {
      WalkFirst();
      return false;
    }
    if (PhysicalRecNo() != from) return true;
  }
}

std::int32_t TIndexFile::PhysicalRecNo() const {
  if (!HasCurrent() || Current().Chain.empty()) return -1;
  const TIndexPage& leaf = Current().Chain.back();
  const TNodeView node = View(leaf.Buffer.data());
  if (node.IsBranch() || leaf.EntryNo < 0 || leaf.EntryNo >= node.Count()) return -1;
  return node.RecNo(leaf.EntryNo);
}

const std::uint8_t* TIndexFile::CurrentKey() const {
  if (!HasCurrent() || Current().Chain.empty()) return nullptr;
  const TIndexPage& leaf = Current().Chain.back();
  const TNodeView node = View(leaf.Buffer.data());
  if (node.IsBranch() || leaf.EntryNo < 0 || leaf.EntryNo >= node.Count()) return nullptr;
  return node.KeyOfEntry(leaf.EntryNo);
}

bool TIndexFile::SetPhysicalRecNo(std::int32_t RecNo) {
  if (PhysicalRecNo() == RecNo) return true;
  if (!HasCurrent() || FDbfFile == nullptr || RecNo < 1 || RecNo > FDbfFile->RecordCount()) return false;
  // Without the record's key its entry is found by walking the tag.
  if (!ExpressionComputable()) return WalkToRecord(RecNo, nullptr);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(FDbfFile->RecordSize()));
  if (FDbfFile->ReadRecord(RecNo, record.data()) != FDbfFile->RecordSize()) return false;
  return FindRecordEntry(ExtractKeyFromBuffer(record.data()), RecNo);
}

bool TIndexFile::SearchKey(const std::uint8_t* Key, TSearchKeyType SearchType) {
  if (!HasCurrent()) return false;
  const TWalkMark mark = MarkPosition();
  RefreshIfShared();
  std::memcpy(FPrevKeyBuffer.data(), Key, static_cast<std::size_t>(KeyLen()));
  if (Current().Reversed) {
    if (SearchReversed(SearchType) && InsideRange()) return true;
    ReturnToPosition(mark);
    return false;
  }
  const int rc = Seek(FPrevKeyBuffer.data(), kSeekFirstNotBelow, false);
  bool found;
  switch (SearchType) {
    case stEqual: found = rc == 0; break;
    case stGreaterEqual: found = rc <= 0; break;
    default:
      if (rc < 0) {
        found = true;
      } else if (rc > 0) {
        found = false;
      } else {
        found = false;
        while (StepForward()) {
          if (CompareKeys(FPrevKeyBuffer.data(), CurrentKey()) != 0) {
            found = true;
            break;
          }
        }
      }
  }
  if (found && InsideRange()) return true;
  ReturnToPosition(mark);
  return false;
}

void TIndexFile::SetRange(const std::uint8_t* LowRange, const std::uint8_t* HighRange) {
  if (!HasCurrent()) return;
  TIndexTagSlot& slot = Current();
  // The range is given in walking order; a tag walked from its end holds it the other way round.
  if (slot.Reversed) std::swap(LowRange, HighRange);
  std::memcpy(slot.Low.data(), LowRange, static_cast<std::size_t>(KeyLen()));
  std::memcpy(slot.High.data(), HighRange, static_cast<std::size_t>(KeyLen()));
  slot.RangeActive = true;
}

void TIndexFile::CancelRange() {
  if (HasCurrent()) Current().RangeActive = false;
}

// A tag walked from its stored end: the first entry in walking order that SearchType asks
// for is the last stored one before the key (stGreater), or up to and with it.
bool TIndexFile::SearchReversed(TSearchKeyType SearchType) {
  Seek(FPrevKeyBuffer.data(), SearchType == stGreater ? kSeekFirstNotBelow : kSeekAfterEqual, false);
  if (!StepBack()) return false;
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) return false;
  return SearchType != stEqual || CompareKeys(FPrevKeyBuffer.data(), key) == 0;
}

void TIndexFile::First() {
  if (HasCurrent() && Current().Reversed)
    WalkLast();
  else
    WalkFirst();
}

void TIndexFile::Last() {
  if (HasCurrent() && Current().Reversed)
    WalkFirst();
  else
    WalkLast();
}

bool TIndexFile::Next() { return HasCurrent() && Current().Reversed ? WalkPrev() : WalkNext(); }

bool TIndexFile::Prev() { return HasCurrent() && Current().Reversed ? WalkNext() : WalkPrev(); }
