/*
 * Builds a table with memos, MDX tags and, on request, an NDX file from computed rows, and reads
 * tables back in forms that can be compared. Records become text lines with their memo contents,
 * index faults become a list, and memo blocks that no record points to become a number. The field
 * list at the end describes a changed structure for the same table, each field naming the old one
 * it takes its values from.
 */
#include "tests/engine/index/table_rebuild_support.h"

#include <cstring>
#include <set>

#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"

namespace {

// CopyFrom is the zero-based position of the source field in the old table; -1 stands for a field
// without one.
void AddField(TDbfFieldDefs& Defs, const std::string& Name, char Letter, int Size, int Decimals, int CopyFrom = -1) {
  TDbfFieldDef* field = Defs.AddFieldDef();
  field->SetFieldName(Name);
  field->SetNativeFieldType(Letter);
  field->SetSize(Size);
  field->SetPrecision(Decimals);
  field->SetCopyFrom(CopyFrom);
}

// Writes the bytes straight into the field's place in the record, with no conversion: blanks
// first, then the text at the left or right edge. Text longer than the field loses its tail.
void PutText(TDbfFile& Table, std::uint8_t* Record, const char* Field, const std::string& Text, bool RightAligned) {
  const TDbfFieldDef* def = Table.GetFieldInfo(Field);
  std::uint8_t* at = Record + def->Offset();
  std::memset(at, ' ', static_cast<std::size_t>(def->Size()));
  const std::size_t length = std::min<std::size_t>(Text.size(), static_cast<std::size_t>(def->Size()));
  std::memcpy(at + (RightAligned ? def->Size() - static_cast<int>(length) : 0), Text.data(), length);
}

// Text already as wide as Width stays whole; the test also keeps the unsigned subtraction from
// wrapping.
std::string Padded(std::string Text, std::size_t Width) {
  return std::string(Width > Text.size() ? Width - Text.size() : 0, ' ') + Text;
}

}  // namespace

// Values depend on the row number alone, so equal counts give equal rows. Row 1 is Name919, 13.11,
// 37, C1 with a short note. Every third row is deleted and every fourth has no note; a multiple of
// 5 gets a note of over 700 bytes unless it is also a multiple of 4, as 20 is.
std::vector<TRebuildRow> SampleRows(int Count) {
  std::vector<TRebuildRow> rows;
  for (int i = 1; i <= Count; ++i) {
    TRebuildRow row;
    row.Name = "Name" + std::to_string((i * 7919) % 1000);
    // 10 + i % 90 stays within 10 to 99, so there are two decimals in every row.
    row.Amount = Padded(std::to_string(i * 13) + "." + std::to_string(10 + i % 90), 8);
    row.Qty = Padded(std::to_string(i * 37 % 100000), 5);
    if (i % 4 != 0) row.Note = "note of " + std::to_string(i) + (i % 5 == 0 ? std::string(700, 'x') : "");
    row.Code = "C" + std::to_string(i % 17);
    row.Deleted = i % 3 == 0;
    rows.push_back(row);
  }
  return rows;
}

void MakeRebuildTable(const std::string& FileName, const std::vector<TRebuildRow>& Rows, bool WithNdx) {
  {
    TDbfFile table;
    table.SetFileName(FileName);
    table.SetMode(pfExclusiveCreate);
    table.SetAutoCreate(true);
    table.SetDbfVersion(xBaseIV);
    table.Open();
    TDbfFieldDefs defs;
    defs.SetDbfVersion(xBaseIV);
    AddField(defs, "NAME", 'C', 10, 0);
    AddField(defs, "AMOUNT", 'N', 8, 2);
    AddField(defs, "QTY", 'N', 5, 0);
    AddField(defs, "NOTE", 'M', 10, 0);
    AddField(defs, "CODE", 'C', 6, 0);
    AddField(defs, "CITY", 'C', 8, 0);
    table.FinishCreate(defs, 512);
    table.Close();
  }
  // The tags are created while the table is empty, so the inserts below fill them record by
  // record.
  TDbfFile table;
  OpenWithIndexes(table, FileName);
  OpenIndex(table, "NAME", "NAME", TIndexOptions(), true);
  OpenIndex(table, "CODE", "CODE+NAME", TIndexOptions(), true);
  if (WithNdx) {
    // A name without a slash gives an empty folder, because npos + 1 wraps to 0.
    const std::string folder = FileName.substr(0, FileName.find_last_of('/') + 1);
    OpenIndex(table, folder + "qty.ndx", "QTY", TIndexOptions(), true);
  }
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (const TRebuildRow& row : Rows) {
    table.InitRecord(record.data());
    PutText(table, record.data(), "NAME", row.Name, false);
    PutText(table, record.data(), "AMOUNT", row.Amount, true);
    PutText(table, record.data(), "QTY", row.Qty, true);
    PutText(table, record.data(), "CODE", row.Code, false);
    PutText(table, record.data(), "CITY", "Town" + std::to_string(row.Name.size()), false);
    if (!row.Note.empty()) {
      // The memo goes first, because the record stores the block number that WriteMemo hands back.
      // Field 3 is NOTE.
      os::TMemoryStream memo(std::vector<std::uint8_t>(row.Note.begin(), row.Note.end()));
      std::int32_t block = 0;
      table.MemoFile()->WriteMemo(block, 0, memo);
      table.SetFieldData(3, ftInteger, &block, record.data(), true);
    }
    const std::int32_t recNo = table.Insert(record.data());
    // The row is inserted live and deleted in a second step, with the mark set in the buffer
    // before both calls.
    if (row.Deleted) {
      record[0] = '*';
      table.RecordDeleted(recNo, record.data());
      table.WriteRecord(recNo, record.data());
    }
  }
  // Puts back the end mark that appends leave out.
  table.WriteHeader();
  table.Close();
}

void OpenWithIndexes(TDbfFile& Table, const std::string& FileName, const std::vector<std::string>& NdxFiles) {
  Table.SetFileName(FileName);
  Table.SetMode(pfExclusiveOpen);
  Table.SetProductionIndexOpener(IndexEngineOpener());
  Table.Open();
  for (const std::string& ndx : NdxFiles) OpenIndex(Table, ndx, "", TIndexOptions(), false);
}

// One line per record, deleted ones included: the deletion byte, then each field's raw bytes, so
// padding counts in a comparison. Sample row 3 begins with *|NAME=Name757. A memo field shows its
// contents instead of its block number, so tables that keep the same memos in different blocks
// still compare equal.
std::vector<std::string> Snapshot(TDbfFile& Table) {
  std::vector<std::string> lines;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  const TDbfFieldDefs& defs = Table.FieldDefs();
  for (std::int32_t recNo = 1; recNo <= Table.RecordCount(); ++recNo) {
    Table.ReadRecord(recNo, record.data());
    std::string line(1, static_cast<char>(record[0]));
    for (int i = 0; i < defs.Count(); ++i) {
      const TDbfFieldDef* field = defs.GetItem(i);
      line += "|" + field->FieldName() + "=";
      if (field->IsBlob()) {
        std::int32_t block = 0;
        os::TMemoryStream memo;
        if (Table.GetFieldData(i, ftInteger, record.data(), &block, true) && block > 0 && Table.MemoFile() != nullptr)
          Table.MemoFile()->ReadMemo(block, memo);
        line += std::string(memo.Bytes().begin(), memo.Bytes().end());
      } else {
        line += std::string(record.begin() + field->Offset(), record.begin() + field->Offset() + field->Size());
      }
    }
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> SnapshotOf(const std::string& FileName) {
  TDbfFile table;
  table.SetFileName(FileName);
  table.SetMode(pfReadOnly);
  table.Open();
  return Snapshot(table);
}

// An empty list also results when no index file is open, so NDX files must be opened before the
// call.
std::vector<std::string> IndexFaults(TDbfFile& Table) {
  std::vector<std::string> faults;
  for (TIndexFile* file : OpenIndexFiles(Table))
    for (const std::string& fault : CheckIndexFile(Table, *file)) faults.push_back(fault);
  return faults;
}

// Blocks in the file, less the header and the distinct blocks of all memo chains: 10 blocks with 6
// in use give 3. Memos of deleted records count as used.
long UnreferencedMemoBlocks(TDbfFile& Table) {
  TMemoFile* memo = Table.MemoFile();
  if (memo == nullptr || memo->BlockSize() == 0) return 0;
  std::set<std::int64_t> used;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  for (std::int32_t recNo = 1; recNo <= Table.RecordCount(); ++recNo) {
    Table.ReadRecord(recNo, record.data());
    for (int i = 0; i < Table.FieldDefs().Count(); ++i) {
      std::int32_t block = 0;
      if (!Table.FieldDefs().GetItem(i)->IsBlob() || !Table.GetFieldData(i, ftInteger, record.data(), &block, true) ||
          block <= 0)
        continue;
      // A chain of 2 blocks from block 5 marks 5 and 6; the set counts a block once even if
      // several records point to it.
      for (std::int64_t b = 0; b < memo->ChainBlocks(block); ++b) used.insert(block + b);
    }
  }
  // Block 0 is the header.
  return static_cast<long>(memo->BlocksInFile() - 1 - static_cast<std::int64_t>(used.size()));
}

// The last argument refers to the field order in MakeRebuildTable: CODE is its fifth field, hence
// 4. CITY is dropped, FLAG is new, and the rest change place and mostly size. The sample codes, at
// most C16, still fit the narrower CODE.
void RestructuredFields(TDbfFieldDefs& Defs) {
  Defs.SetDbfVersion(xBaseIV);
  AddField(Defs, "CODE", 'C', 3, 0, 4);
  AddField(Defs, "AMOUNT", 'N', 10, 3, 1);
  AddField(Defs, "NAME", 'C', 16, 0, 0);
  AddField(Defs, "QTY", 'N', 8, 2, 2);
  AddField(Defs, "NOTE", 'M', 10, 0, 3);
  AddField(Defs, "FLAG", 'C', 4, 0);
}
