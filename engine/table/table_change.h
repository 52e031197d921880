#pragma once

#include <optional>

#include "engine/table/page_lock.h"

class TDbfFile;
class TChangeJournal;

// One change of a table, its memo file and its index files, made undoable by the table's
// journal (change_journal.h): from the guard's making to Commit, every write is held and reaches
// the files only once journaled. Changes nest; the outermost one ends the change. In shared use
// the outermost one holds the table's header lock throughout (one change at a time, so that the
// journal of a change whose lock is free belongs to a writer that is gone), and undoes such a
// journal first. A table without a journal (in memory, read-only) changes as it always did.
class [[nodiscard]] TTableChange {
 public:
  explicit TTableChange(TDbfFile& File);
  // A change that did not reach Commit (an error on its way out) still ends: what it holds is
  // written, as the error path left it; the error itself is the caller's.
  ~TTableChange();
  TTableChange(const TTableChange&) = delete;
  TTableChange& operator=(const TTableChange&) = delete;

  // Ends the change. Raises EDbfWriteError "Error while writing occurred. (Disk full?)" when it
  // could not be written whole: the files are then as they were before it.
  void Commit();
  // The guard began the change: an undone one returned the files to this guard's start, not to
  // that of an earlier change it was part of.
  bool Outermost() const { return FOutermost; }

 private:
  void Finish(bool Raise);

  TDbfFile& FFile;
  TChangeJournal* FJournal = nullptr;
  bool FOutermost = false;
  bool FEnded = false;
  std::optional<TPageLock> FHeaderLock;
};
