/*
 * Ties a journaled change to a scope: the constructor takes the header lock where one is needed
 * and begins, Commit ends the change, and the destructor abandons one not yet ended. Without a
 * journal these steps do nothing.
 */
#include "engine/table/table_change.h"

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/change_journal.h"
#include "engine/table/table_file.h"

TTableChange::TTableChange(TDbfFile& File) : FFile(File), FJournal(File.Journal()) {
  if (FJournal == nullptr) return;
  FOutermost = !FJournal->InChange();
  if (FOutermost) {
    if (File.NeedLocks()) {
      FHeaderLock.emplace(File, 0, true);
      File.SetChangeHoldsHeader(true);
      // A writer that died in its change left its journal: its change is undone before ours.
      File.UndoInterruptedChange();
    }
  }
  FJournal->Begin();
}

TTableChange::~TTableChange() {
  if (!FEnded) Finish(false);
}

void TTableChange::Commit() { Finish(true); }

void TTableChange::Finish(bool Raise) {
  if (FJournal == nullptr || FEnded) return;
  // Set before anything below can throw, so that the destructor does not end the change again
  // after a failed Commit.
  FEnded = true;
  bool ok = true;
  if (Raise)
    ok = FJournal->End();
  else
    FJournal->Abandon();
  if (FOutermost) {
    FFile.SetChangeHoldsHeader(false);
    FHeaderLock.reset();
  }
  if (!ok) {
    FFile.ResetError();
    throw EDbfWriteError(kMsgWriteError);
  }
}
