#pragma once

#include <string>
#include <vector>

// Puts the new files of a rebuilt table in place of the old ones. Each file goes in by one
// atomic rename over the old one (memo file first, then the table, then the index files), and
// the whole list of renames is written beside the table before the first of them: a switch-over
// cut short by a crash, a kill or a failed rename is finished by whoever opens the table next,
// so the engine never meets a table with the memo file of another generation.
class TTableSwap {
 public:
  explicit TTableSwap(std::string TableFileName);

  // NewFile goes in place of OldFile (which may not exist yet).
  void Replace(const std::string& NewFile, const std::string& OldFile);
  // The new table and its memo file (NewMemo; empty or absent when it has none) go in place of
  // Table and its memo file Memo: the memo file first, then the table. An old memo file the new
  // table has no counterpart for goes away after the table.
  void ReplaceTable(const std::string& NewTable, const std::string& NewMemo, const std::string& Table,
                    const std::string& Memo);
  // The old file keeps BackupName as a second name (a hard link made before the list, or a copy
  // where the file system has no links): the old table stays whole under its own name
  // throughout. A failure before anything was put in place removes the second names again.
  void KeepBackup(const std::string& OldFile, const std::string& BackupName);
  // The file goes away (a file the new table no longer has).
  void Remove(const std::string& FileName);
  // Writes the list and runs it. Raises EDbfError: kMsgTableSwapFailed when nothing was put in
  // place (the old table is as it was), kMsgTableSwapUnfinished when a later step failed.
  void Run();

 private:
  struct TStep {
    bool Remove;
    std::string From;
    std::string To;
  };
  std::string FTableFileName;
  std::vector<TStep> FSteps;
  std::vector<TStep> FBackups;
};

// The file that lists the renames of an unfinished switch-over of the table.
std::string TableSwapListName(const std::string& TableFileName);
// A copy of the whole file under a new name, flushed to the device (for file systems without hard
// links, and for backups that must not change with the file); false (and no new file) when
// NewName exists or the copy fails.
bool CopyWholeFile(const std::string& FileName, const std::string& NewName);
// Finishes an unfinished switch-over of the table, if any; raises EDbfError when it cannot.
void FinishTableSwap(const std::string& TableFileName);
