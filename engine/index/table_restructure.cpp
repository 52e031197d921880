#include "engine/index/table_restructure.h"

#include <memory>

#include "engine/index/index_file.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/field_copy_map.h"
#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/numbered_file_name.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "engine/table/table_swap.h"
#include "platform/os/file_system.h"
#include "platform/os/memory_stream.h"

namespace {

constexpr std::int32_t kDefaultMemoBlockSize = 512;

const char* MemoExtension(TXBaseVersion Version) { return Version == xFoxPro ? ".fpt" : ".dbt"; }

// The memo file beside a table name: an existing one in any case of extension, else the name a
// new one gets.
std::string MemoFileOf(const std::string& TableFileName, TXBaseVersion Version) {
  return CompanionFileName(TableFileName, MemoExtension(Version));
}

// Read-ahead and write-behind for the length of a bulk copy.
class TBulkBuffering {
 public:
  explicit TBulkBuffering(TDbfFile& File) : FFile(File), FBefore(File.BufferAhead()) { FFile.SetBufferAhead(true); }
  ~TBulkBuffering() { FFile.SetBufferAhead(FBefore); }
  TBulkBuffering(const TBulkBuffering&) = delete;
  TBulkBuffering& operator=(const TBulkBuffering&) = delete;

 private:
  TDbfFile& FFile;
  bool FBefore;
};

// The new table's file, beside the old one under a free numbered name, made like the old one.
std::unique_ptr<TDbfFile> CreateNewTable(TDbfFile& Table, const std::string& FileName, TDbfFieldDefs& Defs) {
  auto table = std::make_unique<TDbfFile>();
  table->SetFileName(FileName);
  table->SetAutoCreate(true);
  table->SetMode(pfExclusiveCreate);
  table->SetOnIndexMissing(Table.OnIndexMissing());
  table->SetOnLocaleError(Table.OnLocaleError());
  table->SetDateTimeHandling(Table.DateTimeHandling());
  table->SetDbfVersion(Table.DbfVersion());
  table->SetFileLangId(Table.FileLangId());
  table->Open();
  const std::int32_t blockSize = Table.MemoFile() != nullptr ? Table.MemoFile()->BlockSize() : 0;
  table->FinishCreate(Defs, blockSize > 0 ? blockSize : kDefaultMemoBlockSize);
  // A table whose header names no code page keeps naming none: a driver named now would make
  // every reader take its text in another code page than the one it was written in.
  const bool noLanguage = Table.DbfVersion() != xBaseVII && Table.LanguageId() == 0;
  if (noLanguage) {
    table->Header()[table_layout::kLanguage] = 0;
    table->WriteHeader();
  }
  // From here on the fields are the ones the file describes, as every later reader finds them,
  // whatever shortcuts the given definitions took.
  table->Close();
  table->SetAutoCreate(false);
  table->SetMode(pfExclusiveOpen);
  table->Open();
  if (noLanguage) table->SetUseCodePage(Table.UseCodePage());
  return table;
}

// Makes every order of the old table's index files in the new table; answers each new index
// file with the old file it replaces.
TIndexFileNames RecreateIndexes(TDbfFile& Table, TDbfFile& NewTable) {
  TIndexFileNames names;
  TIndexFile* production = Table.MdxFile() != nullptr ? Table.MdxFile()->AsIndexFile() : nullptr;
  for (TIndexFile* old : OpenIndexFiles(Table)) {
    const bool isProduction = old == production;
    const std::string ownName = isProduction ? std::string() : FreeNumberedFileName(old->FileName());
    TIndexFile* made = nullptr;
    const std::int32_t selected = old->SelectedIndex();
    for (std::int32_t slot = 0; slot < old->TagCount(); ++slot) {
      old->SelectTag(slot);
      if (old->KeyLen() == 0) continue;
      made = OpenIndex(NewTable, isProduction ? old->TagName(slot) : ownName, old->Expression(), old->Options(), true,
                       old->ForExpression());
    }
    old->SelectTag(selected);
    if (made != nullptr) names.emplace_back(made->FileName(), old->FileName());
  }
  for (TNtxIndexFile* old : OpenNtxFiles(Table)) {
    const TNtxIndexFile* made = CreateNtxIndexLike(NewTable, FreeNumberedFileName(old->FileName()), *old);
    names.emplace_back(made->FileName(), old->FileName());
  }
  return names;
}

// Copies a memo of the old table into the new memo file as one new chain; answers its first
// block (0 for none).
std::int32_t CopyMemo(TMemoFile& OldMemo, TMemoFile& NewMemo, std::int32_t BlockNo, os::TMemoryStream& Scratch,
                      TRestructureResult& Result) {
  Scratch.Clear();
  if (!OldMemo.ReadMemo(BlockNo, Scratch)) ++Result.DamagedMemos;
  if (Scratch.Size() <= 0) return 0;
  Scratch.Seek(0, os::soBeginning);
  std::int32_t newBlock = 0;
  NewMemo.WriteMemo(newBlock, 0, Scratch);
  return newBlock;
}

void CopyRecords(TDbfFile& Table, TDbfFile& NewTable, bool NewDefinitions, bool Pack,
                 const TRestructureProgress& Progress, TRestructureResult& Result) {
  const TFieldCopyMap map(Table.FieldDefs(), NewTable.FieldDefs());
  // Memo fields of the new table and the old field each takes its memo from.
  std::vector<std::pair<std::int32_t, std::int32_t>> memos;
  const TDbfFieldDefs& newDefs = NewTable.FieldDefs();
  for (int i = 0; i < newDefs.Count(); ++i) {
    const std::int32_t from = NewDefinitions ? newDefs.GetItem(i)->CopyFrom() : i;
    if (newDefs.GetItem(i)->IsBlob() && from >= 0 && from < Table.FieldDefs().Count() &&
        Table.FieldDefs().GetItem(from)->IsBlob())
      memos.emplace_back(i, from);
  }

  TBulkBuffering reading(Table);
  TBulkBuffering writing(NewTable);
  std::vector<std::uint8_t> oldRecord(static_cast<std::size_t>(Table.RecordSize()));
  std::vector<std::uint8_t> newRecord(static_cast<std::size_t>(NewTable.RecordSize()));
  os::TMemoryStream scratch;
  const std::int32_t count = Table.RecordCount();
  std::int32_t written = 0;
  for (std::int32_t recNo = 1; recNo <= count; ++recNo) {
    if (Progress) Progress(recNo - 1, count);
    if (Table.ReadRecord(recNo, oldRecord.data()) != Table.RecordSize()) break;
    if (Pack && oldRecord[0] == '*') continue;
    if (NewDefinitions) {
      NewTable.InitRecord(newRecord.data());
      newRecord[0] = oldRecord[0];
      Result.NumbersNotFitting += map.Apply(oldRecord.data(), newRecord.data());
    } else {
      newRecord = oldRecord;
    }
    for (const auto& [column, from] : memos) {
      std::int32_t blockNo = 0;
      std::int32_t newBlock = 0;
      if (Table.GetFieldData(from, ftInteger, oldRecord.data(), &blockNo, true) && blockNo > 0 &&
          Table.MemoFile() != nullptr && NewTable.MemoFile() != nullptr)
        newBlock = CopyMemo(*Table.MemoFile(), *NewTable.MemoFile(), blockNo, scratch, Result);
      NewTable.SetFieldData(column, ftInteger, newBlock > 0 ? &newBlock : nullptr, newRecord.data(), true);
    }
    ++written;
    NewTable.WriteRecord(written, newRecord.data());
    for (const auto& index : NewTable.IndexFiles()) index->Insert(written, newRecord.data());
    if (NewTable.WriteError()) throw EDbfWriteError(kMsgWriteError);
  }
  if (Progress) Progress(count, count);
  Result.RecordCount = written;
}

bool NewFilesWritten(TDbfFile& NewTable) {
  NewTable.WriteBack();
  if (NewTable.WriteError()) return false;
  if (NewTable.MemoFile() != nullptr) {
    NewTable.MemoFile()->WriteBack();
    if (NewTable.MemoFile()->WriteError()) return false;
  }
  for (const auto& index : NewTable.IndexFiles()) {
    index->Flush();
    if (index->WriteError()) return false;
  }
  return true;
}

// Takes the table's own index files (not the production index) out of it and answers their
// names: their key expressions are bound to the old fields and must be opened anew.
std::vector<std::string> DropOwnIndexFiles(TDbfFile& Table) {
  std::vector<std::string> names;
  TTableIndexFile* production = Table.MdxFile();
  for (TIndexFile* file : OpenIndexFiles(Table)) {
    if (file == production) continue;
    names.push_back(file->FileName());
    std::unique_ptr<TTableIndexFile> removed = Table.RemoveIndexFile(file);
    removed->Close();
  }
  for (TNtxIndexFile* file : OpenNtxFiles(Table)) {
    names.push_back(file->FileName());
    std::unique_ptr<TTableIndexFile> removed = Table.RemoveIndexFile(file);
    removed->Close();
  }
  return names;
}

}  // namespace

std::string Rename(TDbfFile& NewTable, const std::string& DestFileName, const TIndexFileNames& NewIndexFileNames,
            bool DeleteFiles) {
  for (TIndexFile* index : OpenIndexFiles(NewTable)) {
    for (const auto& [file, dest] : NewIndexFileNames)
      if (file == index->FileName()) index->PrepareRename(dest);
    index->Flush();
    if (index->WriteError()) throw EDbfWriteError(kMsgWriteError);
  }
  const TXBaseVersion version = NewTable.DbfVersion();
  const std::string newTableName = NewTable.FileName();
  const std::string newMemo = NewTable.MemoFile() != nullptr ? NewTable.MemoFileName() : std::string();
  NewTable.Close();
  const std::string destMemo = MemoFileOf(DestFileName, version);

  TTableSwap swap(DestFileName);
  std::string backup;
  if (!DeleteFiles) {
    backup = FreeNumberedFileName(DestFileName);
    swap.KeepBackup(DestFileName, backup);
    if (os::FileExists(destMemo)) swap.KeepBackup(destMemo, NewCompanionFileName(backup, MemoExtension(version)));
  }
  swap.ReplaceTable(newTableName, newMemo, DestFileName, destMemo);
  for (const auto& [file, dest] : NewIndexFileNames) swap.Replace(file, dest);
  swap.Run();
  return backup;
}

TRestructureResult RestructureTable(TDbfFile& Table, TDbfFieldDefs* DbfFieldDefs, bool Pack,
                                    const TRestructureProgress& Progress) {
  Table.CheckCanChange();
  Table.CheckExclusiveAccess();
  TRestructureResult result;
  if (Table.RecordSize() == 0 || (DbfFieldDefs == nullptr && !Pack)) return result;
  // Every order is built anew from the records: one whose keys cannot be computed would be lost.
  for (TIndexFile* file : OpenIndexFiles(Table)) file->CheckCanRebuild();

  TDbfFieldDefs ownDefs;
  TDbfFieldDefs& defs = DbfFieldDefs != nullptr ? *DbfFieldDefs : ownDefs;
  if (DbfFieldDefs != nullptr) {
    // A field that keeps its values keeps counting its auto-increment values on.
    for (int i = 0; i < defs.Count(); ++i) {
      TDbfFieldDef* field = defs.GetItem(i);
      if (field->CopyFrom() >= 0 && field->CopyFrom() < Table.FieldDefs().Count())
        field->SetAutoInc(Table.FieldDefs().GetItem(field->CopyFrom())->AutoInc());
    }
  } else {
    ownDefs.Assign(Table.FieldDefs());
  }

  const std::string tableName = Table.FileName();
  const std::string newName = FreeNumberedFileName(tableName);
  const std::string newMemo = MemoFileOf(newName, Table.DbfVersion());
  TIndexFileNames indexNames;
  const auto removeNewFiles = [&] {
    for (const std::string& name : {newName, newMemo})
      if (os::FileExists(name)) os::DeleteFile(name);
    for (const auto& [file, dest] : indexNames) os::DeleteFile(file);
  };

  std::unique_ptr<TDbfFile> newTable;
  try {
    newTable = CreateNewTable(Table, newName, defs);
    indexNames = RecreateIndexes(Table, *newTable);
    // With new definitions the new table's own list says which old field each one comes from.
    if (DbfFieldDefs != nullptr)
      for (int i = 0; i < defs.Count(); ++i) newTable->FieldDefs().GetItem(i)->SetCopyFrom(defs.GetItem(i)->CopyFrom());
    CopyRecords(Table, *newTable, DbfFieldDefs != nullptr, Pack, Progress, result);
    newTable->StoreRecordCount();
    if (!NewFilesWritten(*newTable)) throw EDbfWriteError(kMsgWriteError);
    result.BackupFileName = Rename(*newTable, tableName, indexNames, Pack);
  } catch (...) {
    newTable.reset();
    // Files that went in place are the table's now; the rest are removed.
    if (!os::FileExists(TableSwapListName(tableName))) {
      removeNewFiles();
    } else {
      Table.DetachJournal();
      DropOwnIndexFiles(Table);
      Table.Close();
    }
    throw;
  }
  newTable.reset();
  Table.DetachJournal();
  const std::vector<std::string> ownIndexFiles = DropOwnIndexFiles(Table);
  Table.Close();
  Table.Open();
  for (const std::string& name : ownIndexFiles) OpenIndex(Table, name, std::string(), TIndexOptions(), false);
  return result;
}
