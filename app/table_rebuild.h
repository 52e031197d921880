#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/db/field_def.h"

class TDataSet;
class TFileOperations;

// What a structure change works on: the open customer table, the closed scratch dataset
// ("temp.dbf" in the same folder) and the folder, ending in "/".
struct TRebuildTables {
  TDataSet& Table;
  TDataSet& Scratch;
  // Creates the scratch dataset's table from its field definitions (the dataset stays closed).
  std::function<void()> CreateScratchTable;
  std::string Folder;
  TFileOperations& Files;
};

// The swap of the files failed. Either the previous table is back under its own names, or
// the files are left as FOldTable/FOldMemo (previous) and FNewTable/FNewMemo (new), never a
// table file paired with the memo file of another generation.
class ETableSwapError : public std::runtime_error {
 public:
  ETableSwapError(bool deleting, std::string file, std::string target, bool restored);

  bool FDeleting;       // a delete failed (else a rename)
  std::string FFile;    // the file that could not be deleted or renamed
  std::string FTarget;  // the name it should have got
  bool FRestored;       // the previous table is in place again and open
  std::string FOldTable, FOldMemo, FNewTable, FNewMemo;  // where the files are when not restored
};

// Rebuilds the customer table with new column definitions. sourceOfColumn[i] is the column of
// the current table whose value (as text) goes to new column i, or -1 for none. Every record
// not flagged deleted is copied, whatever filter is in force; `step` is told each record.
// Afterwards "customers.dbf"/"customers.dbt" hold the new table (open again), the previous one
// is "customers0.dbf"/"customers0.dbt" and "customers.mdx" is gone.
// Until the copy is complete the customer table's files stay untouched: a failure closes the
// scratch table, removes its files and rethrows with the customer table open as it was. A
// failed delete or rename of the swap raises ETableSwapError.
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
