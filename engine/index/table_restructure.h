#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class TDbfFile;
class TDbfFieldDefs;

// What a rebuild did beyond copying.
struct TRestructureResult {
  // Records in the new table.
  std::int32_t RecordCount = 0;
  // Numbers left without a value because they did not fit their new field.
  std::int32_t NumbersNotFitting = 0;
  // Memos the old memo file held only in part (copied as far as they could be read).
  std::int32_t DamagedMemos = 0;
  // The old table's name now (restructuring); empty after packing.
  std::string BackupFileName;
};

// Told the records looked at so far and the records of the old table.
using TRestructureProgress = std::function<void(std::int32_t Done, std::int32_t Total)>;

// Rebuilds the table (open exclusively) into new files: with DbfFieldDefs (new fields that take
// an old field's values name it in CopyFrom) or, without them, with its own fields; with Pack,
// the records flagged deleted are left out. Every memo is written anew as one chain, every
// index file of the table is made anew with the same orders. The new files then go in place of
// the old ones (TTableSwap); a restructuring keeps the old table and memo file as a backup under
// the next free numbered name, packing keeps none. Afterwards Table is open on the new files.
// Raises "Exclusive access is required for this operation." in a shared mode, before anything
// is done. When anything fails before the new files go in place, they are removed and the old
// table is as it was (and open).
TRestructureResult RestructureTable(TDbfFile& Table, TDbfFieldDefs* DbfFieldDefs, bool Pack,
                                    const TRestructureProgress& Progress = {});

// An index file of the new table and the name it takes in place of the old table's file.
using TIndexFileNames = std::vector<std::pair<std::string, std::string>>;

// Closes the new table and puts its table, memo and index files in place of DestFileName's:
// each new index file goes to the name its pair names (old and new files pair by name, not by
// their order in the table's list). With DeleteFiles the old table and memo file are gone
// afterwards; without, they stay as the backup under the next free numbered name, which is
// answered.
std::string Rename(TDbfFile& NewTable, const std::string& DestFileName, const TIndexFileNames& NewIndexFileNames,
            bool DeleteFiles);
