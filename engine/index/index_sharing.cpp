// A TIndexFile shared with other programs: change lock, change stamp, headers read again, positions kept.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_tree_limits.h"
#include "engine/table/page_lock.h"

void TIndexFile::ReloadHeaders() {
  FPageCache.Clear();
  FHeldBackEnd = 0;
  LoadHeader();
  FFormat->ReloadTagHeaders(*this);
}

TIndexFile::TWalkMark TIndexFile::MarkPosition() {
  if (!HasCurrent() || Current().Chain.empty()) return TWalkMark::None;
  const TIndexPage& leaf = Current().Chain.back();
  if (leaf.EntryNo < 0) return TWalkMark::BeforeFirst;
  const std::uint8_t* key = CurrentKey();
  if (key == nullptr) return TWalkMark::AfterLast;
  FMarkRecNo = PhysicalRecNo();
  std::memcpy(FMarkKey.data(), key, static_cast<std::size_t>(KeyLen()));
  return TWalkMark::Entry;
}

bool TIndexFile::ReturnToPosition(TWalkMark Mark) {
  switch (Mark) {
    case TWalkMark::None: Current().Chain.clear(); return true;
    case TWalkMark::BeforeFirst: WalkFirst(); return true;
    case TWalkMark::AfterLast: WalkLast(); return true;
    case TWalkMark::Entry: break;
  }
  if (FindRecordEntry(FMarkKey.data(), FMarkRecNo)) return true;
  // Entries with the marked key that stand before the gone one are passed over as well.
  if (Seek(FMarkKey.data(), kSeekAfterEqual, false) > 0) StepForward();
  return false;
}

std::int32_t TIndexFile::ChangeStampSize() const {
  return FFormat->ChangeStampSize();
}

bool TIndexFile::HeldBlocksMayBeStale() {
  const std::int32_t size = ChangeStampSize();
  std::array<std::uint8_t, kNdxGeometry.HeaderSize> stamp{};
  const bool read = ReadAt(stamp.data(), size, HeaderOffset()) == size;
  // A program that does not count its changes (see PublishChange) is seen once the held blocks
  // are no longer fresh, as records read ahead are read again.
  if (read && FChangeStampKnown && FHeldBlocksFreshness.Fresh() &&
      std::memcmp(stamp.data(), FChangeStamp.data(), static_cast<std::size_t>(size)) == 0)
    return false;
  FChangeStamp = stamp;
  FChangeStampKnown = read;
  FHeldBlocksFreshness.Renew();
  return true;
}

void TIndexFile::NoteChangeStamp() {
  std::memcpy(FChangeStamp.data(), Header(), static_cast<std::size_t>(ChangeStampSize()));
  // After a failed write what is held here may not be the file's.
  FChangeStampKnown = !WriteError();
}

void TIndexFile::PublishChange() {
  if (!FBlocksWritten || !NeedLocks()) return;
  FBlocksWritten = false;
  FFormat->CountChange(Header());
  WriteFileHeader();
  // Our own change leaves the blocks we hold current.
  NoteChangeStamp();
}

bool TIndexFile::RefreshIfShared(bool KeepPosition) {
  if (!NeedLocks() || FLockDepth > 0 || !HasCurrent()) return true;
  if (!HeldBlocksMayBeStale()) return true;
  const TWalkMark mark = KeepPosition ? MarkPosition() : TWalkMark::None;
  // The walk goes on where it stood: finding that place again does not start its count anew.
  const std::int64_t passed = Current().LeavesPassed;
  ReloadHeaders();
  if (!KeepPosition) return true;
  const bool found = ReturnToPosition(mark);
  Current().LeavesPassed = passed;
  return found;
}

bool TIndexFile::StepStaysInFreshLeaf(bool Forward) {
  if (!NeedLocks() || !HasCurrent() || Current().Chain.empty()) return false;
  const TIndexPage& leaf = Current().Chain.back();
  const TNodeView node = View(leaf.Buffer.data());
  const std::int32_t to = leaf.EntryNo + (Forward ? 1 : -1);
  return !node.IsBranch() && to >= 0 && to < node.Count() && FHeldBlocksFreshness.Fresh();
}

void TIndexFile::RestorePosition() {
  if (HasCurrent() && !Current().Chain.empty()) RefreshIfShared(true);
}

void TIndexFile::LockIndex() {
  if (FLockDepth > 0 || !NeedLocks()) {
    ++FLockDepth;
    return;
  }
  // One writer at a time changes the trees of a shared file: the header page is its lock.
  TPageLock lock(*this, 0, true);
  FHoldsChangeLock = true;
  // A change always starts from the file as it is, whatever the stamp says: a program that does
  // not count its changes must not lose them to blocks held here.
  try {
    ReloadHeaders();
  } catch (...) {
    FHoldsChangeLock = false;
    throw;
  }
  NoteChangeStamp();
  FHeldBlocksFreshness.Renew();
  FBlocksWritten = false;
  lock.Keep();  // UnlockIndex gives it back
  ++FLockDepth;
}

void TIndexFile::UnlockIndex() {
  if (--FLockDepth > 0) return;
  FFormat->BeforeChangeWritten(*this);
  // A change reaches the file before it returns, so that a failed write is the error of the
  // change that made it; only bulk work in exclusive use writes behind.
  if (NeedLocks()) {
    WriteHeldChanges();
    UnlockPage(0);
    FHoldsChangeLock = false;
  } else if (!HoldsWritesBack()) {
    WriteHeldChanges(false);
  }
}
