// What an index file does when the table's journal ends or undoes a change.
#include "engine/index/index_file.h"

void TIndexFile::GatherForChangeEnd() {
  // Blocks written behind reach the change before it ends; page counters wait for the flush.
  if (FOpened && HoldsWritesBack()) WriteHeldChanges(false);
}

void TIndexFile::AfterRollback() {
  for (TIndexTagSlot& slot : FTags) {
    slot.HeaderModified = false;
    slot.CounterModified = false;
    slot.SplitWaits = false;
  }
  TPagedFile::AfterRollback();
  FChangeStampKnown = false;
  if (!FOpened) return;
  try {
    ReloadHeaders();
  } catch (...) {
    // A tag the undone change made is gone from the file: the directory is read again whole,
    // so that no slot leads to pages the file no longer has.
    ReloadDirectory();
  }
}

void TIndexFile::ReloadDirectory() noexcept {
  const std::string selected = HasCurrent() ? Current().Name : std::string();
  try {
    FPageCache.Clear();
    FHeldBackEnd = 0;
    LoadHeader();
    FTags.clear();
    FSelectedIndex = -1;
    FFormat->Open(*this, false);
    if (FFormat->HoldsTags())
      SelectTag(selected.empty() ? -1 : IndexOf(selected));
    else
      SelectTag(0);
  } catch (...) {
    // A directory that cannot be read is damage, reported by the reads that meet it.
  }
}
