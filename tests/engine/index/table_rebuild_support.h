#pragma once

#include <string>
#include <vector>

class TDbfFile;
class TDbfFieldDefs;

// A small customer-like table for rebuild tests: NAME C(10), AMOUNT N(8,2), QTY N(5,0),
// NOTE M, CODE C(6), CITY C(8); production tags NAME and CODE, optionally an NDX on QTY.
struct TRebuildRow {
  std::string Name;
  std::string Amount;  // as stored, right-aligned in 8
  std::string Qty;     // as stored, right-aligned in 5
  std::string Note;    // memo text, empty for none
  std::string Code;
  bool Deleted = false;
};

// Rows with names, numbers, memos (every fifth longer than one block) and every third deleted.
std::vector<TRebuildRow> SampleRows(int Count);
// Creates the table (and Folder/qty.ndx when WithNdx) from the rows.
void MakeRebuildTable(const std::string& FileName, const std::vector<TRebuildRow>& Rows, bool WithNdx);
// Opens a table exclusively with its production index (and the NDX files named).
void OpenWithIndexes(TDbfFile& Table, const std::string& FileName, const std::vector<std::string>& NdxFiles = {});

// Every record as one line: deletion flag, then each field as stored, memos by their text.
std::vector<std::string> Snapshot(TDbfFile& Table);
std::vector<std::string> SnapshotOf(const std::string& FileName);

// The faults every index check finds in the open table's index files.
std::vector<std::string> IndexFaults(TDbfFile& Table);
// Memo blocks in the table's memo file that no record's memo covers.
long UnreferencedMemoBlocks(TDbfFile& Table);

// Fields for a restructuring of the sample table: NAME widened to 16, CODE narrowed to 3 and
// moved before NAME (two fields swapped), AMOUNT to N(10,3), QTY to N(8,2), NOTE kept, a new
// C(4) field FLAG; CITY removed.
void RestructuredFields(TDbfFieldDefs& Defs);
