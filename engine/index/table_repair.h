#pragma once

#include <string>
#include <vector>

// Mends the damage dbftool check finds in what a table's files hold, working from the table
// alone: the record count from the whole records present (bytes behind them cut off), the memo
// file's next free block, memo pointers that lead outside the memo file, into its header, to a
// memo that does not read whole or into another record's memo (the record stays, without that
// memo), and every index file that does not open or does not check clean, built anew from its
// order definitions (from the damaged file's bytes where it no longer opens). The files stay in
// the standard formats, readable by other programs.
struct TRepairOptions {
  std::vector<std::string> NdxFiles;
  // A copy of every file of the table is kept (TABLE_n.dbf, .dbt, .mdx, NDX_n.ndx) before
  // anything changes.
  bool Backup = true;
  // Only the index files, every one built anew whether it checks clean or not: the rebuild of a
  // table whose index files do not open any more.
  bool IndexesOnly = false;
};

struct TRepairReport {
  std::vector<std::string> Changes;      // what was changed, one line each
  std::vector<std::string> Unrepaired;   // damage left as it is, and why
  std::vector<std::string> Backups;      // the copies kept
};

// Needs the table to itself (Exclusive access is required for this operation.). Raises
// EDbfError when the table's header is too damaged to repair anything (nothing changes then),
// EDbfWriteError when a write fails (the backup holds the files as they were).
TRepairReport RepairTable(const std::string& TableFileName, const TRepairOptions& Options);
