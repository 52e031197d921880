#include "app/table_rebuild.h"

#include <utility>

#include "app/controls_disabled.h"
#include "app/current_record_kept.h"
#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_swap.h"
#include "platform/db/dataset.h"
#include "platform/os/file_system.h"

namespace {

// Deletes a file; false when it is still there.
bool Gone(const std::string& fileName) { return os::DeleteFile(fileName) || !os::FileExists(fileName); }

void CloseQuietly(TDataSet& dataset) noexcept {
  try {
    if (dataset.State() == dsEdit || dataset.State() == dsInsert) dataset.Cancel();
    dataset.Close();
  } catch (...) {
    // The failure that brought us here is the one to report.
  }
}

void CopyRecords(TRebuildTables& tables, const std::vector<int>& sourceOfColumn, const std::function<void()>& step) {
  TControlsDisabled quiet(tables.Table);
  // The walk ends where it began, so the controls never show a record of the copy.
  TCurrentRecordKept keep(tables.Table);
  TDbfBulkAppend bulk(tables.Scratch, baTakeExclusiveWhenFree);
  tables.Table.First();
  while (!tables.Table.Eof()) {
    tables.Scratch.Append();
    for (std::size_t target = 0; target < sourceOfColumn.size(); ++target) {
      const int source = sourceOfColumn[target];
      if (source < 0) continue;
      tables.Scratch.Fields(static_cast<std::int32_t>(target)).SetAsString(tables.Table.Fields(source).AsString());
    }
    tables.Scratch.Post();
    if (step) step();
    tables.Table.Next();
  }
  bulk.Finish();
}

// Holds the customer table for the program alone while it is rebuilt, so that nobody can
// change the old files after their records were copied. The table is reopened in the mode it
// had; `Reopen` closes and opens it (which also finishes a switch-over that went wrong).
class TTableOursAlone {
 public:
  explicit TTableOursAlone(TDataSet& table) : FTable(table), FDbf(dynamic_cast<TDbfDataSet*>(&table)) {
    if (FDbf == nullptr || FDbf->Exclusive()) return;
    FDbf->TryExclusive();
    if (!FDbf->Exclusive()) throw ETableInUse("the table is open in another program");
    FTaken = true;
  }
  ~TTableOursAlone() {
    try {
      Release();
    } catch (...) {
      // The failure that brought us here is the one to report.
    }
  }
  TTableOursAlone(const TTableOursAlone&) = delete;
  TTableOursAlone& operator=(const TTableOursAlone&) = delete;

  // Back to shared use of the table as it is, open or closed.
  void Release() {
    if (!FTaken) return;
    FTaken = false;
    if (FTable.Active()) FDbf->EndExclusive();
    else FDbf->SetExclusive(false);
  }
  void Reopen() {
    if (FTable.Active()) FTable.Close();
    Release();
    FTable.Open();
  }

 private:
  TDataSet& FTable;
  TDbfDataSet* FDbf;
  bool FTaken = false;
};

}  // namespace

ETableSwapError::ETableSwapError(const std::string& message, std::string undeletable, bool restored)
    : std::runtime_error(message), FUndeletable(std::move(undeletable)), FRestored(restored) {}

void RebuildTable(TRebuildTables& tables, const TFieldDefs& newDefs, const std::vector<int>& sourceOfColumn,
                  const std::function<void()>& step) {
  const auto path = [&tables](const char* name) { return tables.Folder + name; };
  const auto removeScratchFiles = [&] {
    Gone(path(kScratchTableFile));
    Gone(path(kScratchMemoFile));
  };
  const auto cannotDelete = [](const std::string& file) {
    return ETableSwapError("cannot delete " + file, file, true);
  };

  tables.Table.CheckBrowseMode();
  TTableOursAlone ours(tables.Table);
  // Leftovers of an interrupted change must never be taken for the new table's memo file.
  for (const char* leftover : {kScratchTableFile, kScratchMemoFile}) {
    if (!Gone(path(leftover))) throw cannotDelete(path(leftover));
  }

  // Build the new table beside the untouched customer table.
  const bool filtered = tables.Table.Filtered();
  try {
    if (tables.Scratch.Active()) tables.Scratch.Close();
    tables.Scratch.FieldDefs().Assign(newDefs);
    tables.CreateScratchTable();
    tables.Scratch.Open();
    if (filtered) tables.Table.SetFiltered(false);
    CopyRecords(tables, sourceOfColumn, step);
    tables.Scratch.Close();
  } catch (...) {
    CloseQuietly(tables.Scratch);
    removeScratchFiles();
    try {
      if (filtered) tables.Table.SetFiltered(true);
      if (!tables.Table.Active()) tables.Table.Open();
    } catch (...) {
    }
    throw;
  }
  tables.Table.SetFiltered(filtered);

  // The old table stays open, for us alone, until its files are the backup.
  const auto reopenPrevious = [&] {
    removeScratchFiles();
    ours.Release();
  };
  // The backup of one generation makes room for the next.
  for (const char* stale : {kBackupTableFile, kBackupMemoFile}) {
    if (!Gone(path(stale))) {
      reopenPrevious();
      throw cannotDelete(path(stale));
    }
  }

  TTableSwap swap(path(kTableFile));
  swap.KeepBackup(path(kTableFile), path(kBackupTableFile));
  if (os::FileExists(path(kMemoFile))) swap.KeepBackup(path(kMemoFile), path(kBackupMemoFile));
  swap.ReplaceTable(path(kScratchTableFile), path(kScratchMemoFile), path(kTableFile), path(kMemoFile));
  // The new table has no index; the sort order chosen again afterwards makes one.
  if (os::FileExists(path(kIndexFile))) swap.Remove(path(kIndexFile));
  try {
    swap.Run();
  } catch (const EDbfError& error) {
    if (!os::FileExists(TableSwapListName(path(kTableFile)))) {
      reopenPrevious();
      throw ETableSwapError(error.what(), {}, true);
    }
    // Opening finishes the switch-over; when even that fails the table stays closed.
    try {
      ours.Reopen();
    } catch (const std::exception&) {
      throw ETableSwapError(error.what(), {}, false);
    }
    return;
  }
  ours.Reopen();
}
