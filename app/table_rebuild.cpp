#include "app/table_rebuild.h"

#include <utility>

#include "app/controls_disabled.h"
#include "app/current_record_kept.h"
#include "app/file_operations.h"
#include "engine/dataset/dbf_bulk_append.h"
#include "platform/db/dataset.h"

namespace {

struct TMove {
  std::string From;
  std::string To;
};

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

}  // namespace

ETableSwapError::ETableSwapError(bool deleting, std::string file, std::string target, bool restored)
    : std::runtime_error(deleting ? "cannot delete " + file : "cannot rename " + file + " to " + target),
      FDeleting(deleting),
      FFile(std::move(file)),
      FTarget(std::move(target)),
      FRestored(restored) {}

void RebuildTable(TRebuildTables& tables, const TFieldDefs& newDefs, const std::vector<int>& sourceOfColumn,
                  const std::function<void()>& step) {
  TFileOperations& files = tables.Files;
  const auto path = [&tables](const char* name) { return tables.Folder + name; };
  const auto removeScratchFiles = [&] {
    files.DeleteFile(path(kScratchTableFile));
    files.DeleteFile(path(kScratchMemoFile));
  };

  tables.Table.CheckBrowseMode();
  // Leftovers of an interrupted change must never be taken for the new table's memo file.
  for (const char* leftover : {kScratchTableFile, kScratchMemoFile}) {
    if (!files.DeleteFile(path(leftover))) throw ETableSwapError(true, path(leftover), {}, true);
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
    tables.Table.Close();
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

  const auto reopenPrevious = [&] {
    removeScratchFiles();
    tables.Table.Open();
  };
  for (const char* stale : {kIndexFile, kBackupTableFile, kBackupMemoFile}) {
    if (!files.DeleteFile(path(stale))) {
      reopenPrevious();
      throw ETableSwapError(true, path(stale), {}, true);
    }
  }

  std::vector<TMove> moves{{path(kTableFile), path(kBackupTableFile)}};
  if (files.FileExists(path(kMemoFile))) moves.push_back({path(kMemoFile), path(kBackupMemoFile)});
  moves.push_back({path(kScratchTableFile), path(kTableFile)});
  if (files.FileExists(path(kScratchMemoFile))) moves.push_back({path(kScratchMemoFile), path(kMemoFile)});

  // Moves are made in an order in which a table file never meets the memo file of another
  // generation; a failure takes the done ones back in reverse.
  std::vector<TMove> done;
  for (const TMove& move : moves) {
    if (files.RenameFile(move.From, move.To)) {
      done.push_back(move);
      continue;
    }
    while (!done.empty() && files.RenameFile(done.back().To, done.back().From)) done.pop_back();
    if (done.empty()) {
      reopenPrevious();
      throw ETableSwapError(false, move.From, move.To, true);
    }
    const auto whereIs = [&done](std::string file) {
      for (const TMove& made : done) {
        if (made.From == file) file = made.To;
      }
      return file;
    };
    ETableSwapError error(false, move.From, move.To, false);
    error.FOldTable = whereIs(path(kTableFile));
    error.FNewTable = whereIs(path(kScratchTableFile));
    if (moves[1].From == path(kMemoFile)) error.FOldMemo = whereIs(path(kMemoFile));
    if (moves.back().From == path(kScratchMemoFile)) error.FNewMemo = whereIs(path(kScratchMemoFile));
    throw error;
  }
  tables.Table.Open();
}
