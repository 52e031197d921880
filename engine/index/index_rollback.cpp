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
    // A tag the undone change made is gone from the file: its slot is read when the table
    // opens the file again; until then its reads report the damage they meet.
  }
}
