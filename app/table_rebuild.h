#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/field_def.h"

class TDataSet;

// What a structure change works on: the open customer table, the closed scratch dataset
// ("temp.dbf" in the same folder) and the folder, ending in "/".
struct TRebuildTables {
  TDataSet& Table;
  TDataSet& Scratch;
  // Creates the scratch dataset's table from its field definitions (the dataset stays closed).
  std::function<void()> CreateScratchTable;
  std::string Folder;
};

// The new files could not be put in place. Either the previous table is in place and open
// (FRestored), or the switch-over is half done: then the table stays closed, and the next
// opening of "customers.dbf" finishes it. Never a table file with the memo file of another
// generation.
class ETableSwapError : public std::runtime_error {
 public:
  ETableSwapError(const std::string& message, std::string undeletable, bool restored);

  std::string FUndeletable;  // the leftover or backup file that could not be deleted, if that was it
  bool FRestored;
};

// Another program has the customer table open. Its later changes would go into the old files,
// which become the backup, so the table is not rebuilt; it stays as it was and open.
class ETableInUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Rebuilds the customer table with new column definitions. sourceOfColumn[i] is the column of
// the current table whose value (as text) goes to new column i, or -1 for none. Every record
// not flagged deleted is copied, whatever filter is in force; `step` is told each record.
// Afterwards "customers.dbf"/"customers.dbt" hold the new table (open again), the previous one
// is "customers0.dbf"/"customers0.dbt" and "customers.mdx" is gone.
// The customer table is the program's alone from the copy until the switch-over is done
// (ETableInUse when another program has it open).
// Until the copy is complete the customer table's files stay untouched: a failure closes the
// scratch table, removes its files and rethrows with the customer table open as it was. The
// new files go in place as the engine's rebuilds put theirs (TTableSwap): one atomic rename
// each over the old file, listed beforehand, so that at every instant "customers.dbf" is the
// whole old or the whole new table. A failure there raises ETableSwapError.
void RebuildTable(TRebuildTables& tables, const TFieldDefs& newDefs, const std::vector<int>& sourceOfColumn,
                  const std::function<void()>& step = {});

// The data folder's file names of a structure change.
inline constexpr const char* kTableFile = "customers.dbf";
inline constexpr const char* kMemoFile = "customers.dbt";
inline constexpr const char* kIndexFile = "customers.mdx";
inline constexpr const char* kBackupTableFile = "customers0.dbf";
inline constexpr const char* kBackupMemoFile = "customers0.dbt";
inline constexpr const char* kScratchTableFile = "temp.dbf";
inline constexpr const char* kScratchMemoFile = "temp.dbt";
