#include "engine/index/table_indexes.h"

#include <memory>
#include <optional>

#include "engine/index/index_file.h"
#include "engine/index/index_names.h"
#include "engine/index/cdx_layout.h"
#include "engine/index/index_layout.h"
#include "engine/index/ntx_index_file.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/table_change.h"
#include "engine/table/table_file.h"
#include "engine/table/unmaintained_index_file.h"
#include "platform/os/case_mapping.h"
#include "platform/os/file_system.h"

namespace {

// The open mode of an index file of a table opened in TableMode.
TPagedFileMode IndexMode(TPagedFileMode TableMode, bool Create) {
  // An index of a table in memory is created in memory whatever Create says. A mode not listed
  // here gives a read-only index, also regardless of Create.
  switch (TableMode) {
    case pfMemoryCreate:
    case pfMemoryOpen: return pfMemoryCreate;
    case pfExclusiveCreate:
    case pfExclusiveOpen: return Create ? pfExclusiveCreate : pfExclusiveOpen;
    case pfReadWriteCreate:
    case pfReadWriteOpen: return Create ? pfReadWriteCreate : pfReadWriteOpen;
    default: return pfReadOnly;
  }
}

std::unique_ptr<TIndexFile> MakeIndexFile(TDbfFile& Table, const std::string& FileName, bool Create) {
  // The settings are made before Open. The caller owns the result and has to hand it to the table
  // to keep it.
  auto file = std::make_unique<TIndexFile>(&Table);
  file->SetFileName(FileName);
  file->SetMode(IndexMode(Table.Mode(), Create));
  file->SetAutoCreate(Create);
  file->SetCodePage(Table.UseCodePage());
  file->SetOnLocaleError(Table.OnLocaleError());
  file->Open();
  return file;
}

std::string FolderOf(const TDbfFile& Table) {
  const std::size_t slash = Table.FileName().find_last_of('/');
  // The slash stays on, so a file name can be appended directly; a table name without a folder
  // gives an empty string.
  return slash == std::string::npos ? std::string() : Table.FileName().substr(0, slash + 1);
}

std::string BareFileName(const std::string& Path) {
  const std::size_t slash = Path.find_last_of('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

bool HasExtension(const std::string& Name) {
  const std::size_t slash = Name.find_last_of('/');
  const std::size_t dot = Name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Switches a shared table to exclusive use while an index is built.
class TExclusiveUse {
 public:
  // The state before the switch is remembered, so a table that was not shared is left alone at
  // both ends.
  explicit TExclusiveUse(TDbfFile& Table) : FTable(Table), FShared(Table.IsSharedAccess()) {
    if (FShared) FTable.TryExclusive();
  }
  ~TExclusiveUse() {
    if (FShared) FTable.EndExclusive();
  }
  TExclusiveUse(const TExclusiveUse&) = delete;
  TExclusiveUse& operator=(const TExclusiveUse&) = delete;

 private:
  TDbfFile& FTable;
  bool FShared;
};

// A new tag is filled from the sorted keys of every record (see TIndexFile::BeginBulkFill),
// the records read in the paged file's 64 KiB pieces while the table is ours alone; what was
// gathered is dropped when the fill fails.
class TBulkFill {
 public:
  // Buffering ahead is switched on only if it was off, so the destructor never turns off what
  // someone else had set. A table shared at this moment is read without it, so exclusive use has
  // to be taken before this object is made.
  TBulkFill(TDbfFile& Table, TIndexFile& IndexFile, bool Use)
      : FTable(Table), FIndexFile(IndexFile), FUse(Use), FReadAhead(Use && !Table.IsSharedAccess() && !Table.BufferAhead()) {
    if (FUse) FIndexFile.BeginBulkFill();
    if (FReadAhead) FTable.SetBufferAhead(true);
  }
  ~TBulkFill() {
    if (FReadAhead) FTable.SetBufferAhead(false);
    // This runs after a successful Finish as well, so AbandonBulkFill is also called on a fill
    // that has already ended.
    if (FUse) FIndexFile.AbandonBulkFill();
  }
  void Finish() {
    if (FUse) FIndexFile.EndBulkFill();
  }
  TBulkFill(const TBulkFill&) = delete;
  TBulkFill& operator=(const TBulkFill&) = delete;

 private:
  TDbfFile& FTable;
  TIndexFile& FIndexFile;
  bool FUse;
  bool FReadAhead;
};

// A tag of the production MDX built anew under its name: the new tag is built beside the old one
// under a passing name, and only then takes the old one's place, so that a refused expression or
// a failed build leaves the old tag as it was.
TIndexFile* ReplaceTag(TDbfFile& Table, TIndexFile& Mdx, const std::string& IndexName, const std::string& IndexField,
                       TIndexOptions Options, const std::string& Condition) {
  TExclusiveUse exclusive(Table);
  TTableChange change(Table);
  if (Mdx.TagCount() + 1 > kMaxTags) {
    // No room beside it: the old tag makes room, as before.
    Mdx.DeleteIndex(IndexName);
    Table.RemoveIndexName(IndexName);
    return nullptr;
  }
  std::string passing;
  for (int n = 1; passing.empty() || Mdx.IndexOf(passing) >= 0; ++n) passing = "_NEW" + std::to_string(n);
  Mdx.CreateIndex(os::AnsiUpper(IndexField), passing, Options, Condition);
  PackIndex(Table, Mdx, passing);
  const std::string stored = Mdx.TagName(Mdx.IndexOf(IndexName));
  Mdx.DeleteIndex(IndexName);
  Table.RemoveIndexName(IndexName);
  const std::int32_t slot = Mdx.IndexOf(passing);
  Mdx.RenameTag(slot, stored);
  Table.AddIndexName(Mdx.TagName(slot), &Mdx);
  Mdx.SelectTag(slot);
  change.Commit();
  return &Mdx;
}

bool IsNtxName(const std::string& Name) {
  const std::size_t dot = Name.find_last_of('.');
  return HasExtension(Name) && os::AnsiUpper(Name.substr(dot)) == ".NTX";
}

std::string IndexPath(const TDbfFile& Table, const std::string& IndexName) {
  return IndexName.find('/') == std::string::npos ? FolderOf(Table) + IndexName : IndexName;
}

// A Clipper NTX file joins the table under its name, made from IndexField when asked or when it
// is missing and IndexField is given; a new one is filled from every record.
void OpenNtxIndex(TDbfFile& Table, const std::string& IndexName, const std::string& IndexField, TIndexOptions Options,
                  bool CreateIndex, const std::string& ForExpression = {}) {
  const std::string fileName = IndexPath(Table, IndexName);
  const bool exists = os::FileExists(fileName);
  const bool create = CreateIndex || (!exists && !IndexField.empty());
  if (!create) {
    if (!exists || Table.GetIndexByName(IndexName) != nullptr) return;
    auto file = std::make_unique<TNtxIndexFile>(Table, fileName, IndexMode(Table.Mode(), false));
    file->OpenIndexFile();
    TTableIndexFile* added = file.get();
    Table.AddIndexFile(std::move(file), false);
    Table.AddIndexName(IndexName, added);
    return;
  }
  if (IndexField.empty()) throw EDbfError("Index \"" + IndexName + "\" not found.");
  Table.CheckCanChange();
  CloseIndex(Table, IndexName);
  TExclusiveUse exclusive(Table);
  auto file = std::make_unique<TNtxIndexFile>(Table, fileName, IndexMode(Table.Mode(), true));
  try {
    file->CreateIndexFile(os::AnsiUpper(IndexField), Options, ForExpression);
    Table.FillIndex(*file);
    file->Flush();
    if (file->WriteError()) throw EDbfWriteError(kMsgWriteIndexError);
  } catch (...) {
    file->Close();
    file.reset();
    os::DeleteFile(fileName);
    throw;
  }
  TTableIndexFile* added = file.get();
  Table.AddIndexFile(std::move(file), false);
  Table.AddIndexName(IndexName, added);
}

// An index file of a format the engine does not maintain joins the table as a file that refuses
// every change; answers whether the name is one (the file is then open, or missing).
bool OpenUnmaintained(TDbfFile& Table, const std::string& IndexName, bool Create) {
  const std::string fileName = IndexPath(Table, IndexName);
  std::unique_ptr<TUnmaintainedIndexFile> file = MakeUnmaintainedIndexFile(fileName);
  if (file == nullptr) return false;
  if (Create) throw EDbfError(file->ChangeRefusal());
  if (Table.GetIndexByName(IndexName) != nullptr || !os::FileExists(fileName)) return true;
  TTableIndexFile* added = file.get();
  Table.AddIndexFile(std::move(file), false);
  Table.AddIndexName(IndexName, added);
  return true;
}


}  // namespace

TProductionIndexOpener IndexEngineOpener() {
  return [](TDbfFile& Table, const std::string& FileName) -> std::unique_ptr<TTableIndexFile> {
    if (!IsMdxFileName(FileName) && !IsCdxFileName(FileName)) return MakeUnmaintainedIndexFile(FileName);
    return MakeIndexFile(Table, FileName, false);
  };
}

TNtxIndexFile* CreateNtxIndexLike(TDbfFile& Table, const std::string& FileName, const TNtxIndexFile& Like) {
  const TNtxHeader& header = Like.NtxHeader();
  TIndexOptions options;
  if (header.Unique) options.Include(ixUnique);
  if (header.Descending) options.Include(ixDescending);
  OpenNtxIndex(Table, FileName, header.Expression, options, true, header.ForExpression);
  return GetNtxIndexFile(Table, FileName);
}

TIndexFile* GetIndexFile(const TDbfFile& Table, const std::string& AIndexName) {
  TTableIndexFile* file = Table.GetIndexByName(AIndexName);
  if (file != nullptr) return file->AsIndexFile();
  // An NDX file is also known by the name its order is listed under: its file name without
  // folder, with or without the extension.
  const std::string wanted = os::AnsiUpper(AIndexName);
  for (const auto& open : Table.IndexFiles()) {
    TIndexFile* index = open->AsIndexFile();
    if (index == nullptr || index->HoldsTags()) continue;
    if (os::AnsiUpper(BareFileName(index->FileName())) == wanted || os::AnsiUpper(index->TagName(0)) == wanted)
      return index;
  }
  return nullptr;
}

std::vector<TNtxIndexFile*> OpenNtxFiles(const TDbfFile& Table) {
  std::vector<TNtxIndexFile*> files;
  for (const auto& file : Table.IndexFiles())
    if (auto* ntx = dynamic_cast<TNtxIndexFile*>(file.get())) files.push_back(ntx);
  return files;
}

TNtxIndexFile* GetNtxIndexFile(const TDbfFile& Table, const std::string& AIndexName) {
  if (auto* file = dynamic_cast<TNtxIndexFile*>(Table.GetIndexByName(AIndexName))) return file;
  const std::string wanted = os::AnsiUpper(AIndexName);
  for (TNtxIndexFile* file : OpenNtxFiles(Table))
    if (os::AnsiUpper(BareFileName(file->FileName())) == wanted || os::AnsiUpper(file->OrderName()) == wanted ||
        file->FileName() == AIndexName)
      return file;
  return nullptr;
}

std::vector<TIndexFile*> OpenIndexFiles(const TDbfFile& Table) {
  std::vector<TIndexFile*> files;
  for (const auto& file : Table.IndexFiles())
    if (TIndexFile* index = file->AsIndexFile()) files.push_back(index);
  return files;
}

void PackIndex(TDbfFile& Table, TIndexFile& IndexFile, const std::string& AIndexName) {
  const TIndexUpdateMode mode = IndexFile.UpdateMode();
  const std::int32_t previous = IndexFile.SelectedIndex();
  if (AIndexName.empty()) {
    IndexFile.Clear();
    IndexFile.SetUpdateMode(umAll);
  } else {
    IndexFile.SetIndexName(AIndexName);
    // A tag just created is empty already.
    IndexFile.First();
    if (IndexFile.Next()) IndexFile.ClearIndex();
    IndexFile.SetUpdateMode(umCurrent);
  }
  try {
    // One tag: a new tag of an MDX, or the order of an NDX.
    TBulkFill bulk(Table, IndexFile, !AIndexName.empty() || !IndexFile.HoldsTags());
    Table.FillIndex(IndexFile);
    bulk.Finish();
  } catch (...) {
    // The file keeps every other tag current again, as before the fill.
    try {
      if (!AIndexName.empty()) IndexFile.DeleteIndex(AIndexName);
    } catch (...) {
      // The fill's error is the one to report.
    }
    IndexFile.SetUpdateMode(mode);
    IndexFile.SelectTag(previous);
    throw;
  }
  // Records that a distinct tag refused simply stay out of it; no stale violation is left behind
  // for a later, unrelated error.
  IndexFile.ClearLastError();
  IndexFile.Flush();
  IndexFile.SetUpdateMode(mode);
  IndexFile.SelectTag(previous);
}

TIndexFile* OpenIndex(TDbfFile& Table, const std::string& IndexName, const std::string& IndexField,
                      TIndexOptions Options, bool CreateIndex, const std::string& Condition) {
  TIndexFile* mdx = Table.MdxFile() != nullptr ? Table.MdxFile()->AsIndexFile() : nullptr;
  TIndexFile* file = GetIndexFile(Table, IndexName);
  if (CreateIndex) Table.CheckCanChange();
  if (file == nullptr && IsNtxName(IndexName)) {
    OpenNtxIndex(Table, IndexName, IndexField, Options, CreateIndex, Condition);
    return nullptr;
  }
  if (file == nullptr && HasExtension(IndexName) && !IsCdxFileName(IndexName) &&
      OpenUnmaintained(Table, IndexName, CreateIndex || !IndexField.empty()))
    return nullptr;
  // A FoxPro table never opens an MDX (its byte 28 flags a CDX): a tag made there would be lost.
  // Its tags go into its structural CDX.
  const bool foxPro = Table.DbfVersion() == xFoxPro;
  if (foxPro && HasExtension(IndexName) && IsMdxFileName(IndexName) &&
      (CreateIndex || (file == nullptr && !IndexField.empty())))
    throw EDbfError(FillPlaceholder(kMsgNoMdxForFoxPro, "%s", IndexName));
  if (file != nullptr && file == mdx && CreateIndex) {
    if (TIndexFile* replaced = ReplaceTag(Table, *file, IndexName, IndexField, Options, Condition)) return replaced;
    file = nullptr;
  }
  bool addedFile = false;
  // Only a file this call made is removed again when the creation fails.
  bool madeFile = false;
  bool addedName = false;
  if (file == nullptr && !IndexName.empty()) {
    const bool ownFile = HasExtension(IndexName);
    if (!ownFile && mdx != nullptr) {
      file = mdx;
    } else {
      const std::string fileName =
          ownFile ? (IndexName.find('/') == std::string::npos ? FolderOf(Table) + IndexName : IndexName)
                  : CompanionFileName(Table.FileName(), foxPro ? ".cdx" : ".mdx");
      const bool create = CreateIndex || !IndexField.empty();
      if (!create && !os::FileExists(fileName)) return nullptr;
      madeFile = create && !os::FileExists(fileName);
      std::unique_ptr<TIndexFile> opened;
      try {
        opened = MakeIndexFile(Table, fileName, madeFile);
      } catch (...) {
        // The file may already be there, its header written halfway.
        if (madeFile) os::DeleteFile(fileName);
        throw;
      }
      if (opened->ForceClose()) {
        opened.reset();
        if (madeFile) os::DeleteFile(fileName);
        return nullptr;
      }
      file = opened.get();
      // The production index: the MDX, or a FoxPro table's structural CDX (its own name).
      const bool production = !ownFile || (foxPro ? fileName == CompanionFileName(Table.FileName(), ".cdx")
                                                  : IsMdxFileName(fileName));
      Table.AddIndexFile(std::move(opened), production);
      addedFile = true;
      mdx = Table.MdxFile() != nullptr ? Table.MdxFile()->AsIndexFile() : nullptr;
    }
    if (!file->HoldsTags() || HasExtension(IndexName)) {
      if (Table.GetIndexByName(IndexName) == nullptr) {
        Table.AddIndexName(IndexName, file);
        addedName = true;
      }
    }
  }
  if (file == nullptr) return nullptr;
  const bool needsCreate =
      CreateIndex || (file->HoldsTags() && !HasExtension(IndexName) && file->IndexOf(IndexName) < 0) ||
      (!file->HoldsTags() && file->KeyLen() == 0);
  if (!needsCreate) return file;
  try {
    if (IndexField.empty()) throw EDbfError("Index \"" + IndexName + "\" not found.");
    Table.CheckCanChange();
    TExclusiveUse exclusive(Table);
    // A table open for reading only is never held alone, but an index file of its own made just
    // now is private all the same: it is filled from the records as they stand.
    if (addedFile && !file->HoldsTags() && Table.Mode() == pfReadOnly) file->TryExclusive();
    // A tag cut short by a stop is undone with everything it wrote, like any other change.
    TTableChange change(Table);
    // A tag made in a CDX named by its file is named by the file, as an NDX order is.
    const bool ownCdx = HasExtension(IndexName) && IsCdxFileName(IndexName);
    const std::string tagName = file->HoldsTags() && !HasExtension(IndexName) ? IndexName
                                : ownCdx                                       ? IndexBaseName(file->FileName())
                                                                               : file->TagName(0);
    file->CreateIndex(os::AnsiUpper(IndexField), tagName, Options, Condition);
    PackIndex(Table, *file, file->HoldsTags() ? tagName : std::string());
    if (file->HoldsTags() && Table.GetIndexByName(IndexName) == nullptr) {
      Table.AddIndexName(file->TagName(file->SelectedIndex()), file);
      addedName = true;
    }
    Table.SetMdxFlag(Table.MdxFlag() || file == Table.MdxFile());
    change.Commit();
  } catch (...) {
    // Whatever stopped the creation, the table goes on without the file it added: the error
    // that stopped it is the one the caller gets.
    if (addedName) Table.RemoveIndexName(IndexName);
    if (addedFile) {
      const std::string fileName = file->FileName();
      std::unique_ptr<TTableIndexFile> removed = Table.RemoveIndexFile(file);
      file = nullptr;
      try {
        removed->Close();
      } catch (...) {
        // A file made here goes anyway; one that was there keeps what reached it.
      }
      removed.reset();
      if (madeFile) os::DeleteFile(fileName);
    }
    throw;
  }
  return file;
}

void CloseIndex(TDbfFile& Table, const std::string& AIndexName) {
  TTableIndexFile* file = Table.GetIndexByName(AIndexName);
  // The production MDX is left open, since closing it for one tag would take the others along.
  if (file == nullptr || file == Table.MdxFile()) return;
  std::unique_ptr<TTableIndexFile> removed = Table.RemoveIndexFile(file);
  if (removed) removed->Close();
}

bool DeleteIndex(TDbfFile& Table, const std::string& AIndexName) {
  TTableIndexFile* file = Table.GetIndexByName(AIndexName);
  if (file == nullptr) return false;
  TIndexFile* index = file->AsIndexFile();
  if (file != Table.MdxFile()) {
    // An NTX file is no TIndexFile, but its file goes all the same.
    const TNtxIndexFile* ntx = index == nullptr ? GetNtxIndexFile(Table, AIndexName) : nullptr;
    const std::string fileName = index != nullptr ? index->FileName() : ntx != nullptr ? ntx->FileName() : std::string();
    CloseIndex(Table, AIndexName);
    if (!fileName.empty()) os::DeleteFile(fileName);
    return true;
  }
  if (index == nullptr) return false;
  TExclusiveUse exclusive(Table);
  std::optional<TTableChange> change(std::in_place, Table);
  index->DeleteIndex(AIndexName);
  Table.RemoveIndexName(AIndexName);
  if (index->TagCount() == 0) {
    change.reset();
    const std::string fileName = index->FileName();
    std::unique_ptr<TTableIndexFile> removed = Table.RemoveIndexFile(file);
    removed->Close();
    removed.reset();
    os::DeleteFile(fileName);
    Table.SetMdxFlag(false);
  }
  if (change) change->Commit();
  return true;
}

namespace {

TIndexFile* NamedOrProduction(TDbfFile& Table, const std::string& AIndexFile) {
  if (AIndexFile.empty()) return Table.MdxFile() != nullptr ? Table.MdxFile()->AsIndexFile() : nullptr;
  if (TIndexFile* file = GetIndexFile(Table, AIndexFile)) return file;
  // A file name: the open index file of that name.
  for (TIndexFile* file : OpenIndexFiles(Table)) {
    const std::string& name = file->FileName();
    if (os::AnsiUpper(BareFileName(name)) == os::AnsiUpper(AIndexFile) || name == AIndexFile) return file;
  }
  return nullptr;
}

}  // namespace

void RepageIndex(TDbfFile& Table, const std::string& AIndexFile) {
  // A name that matches nothing is passed over silently, here and in CompactIndex.
  if (TIndexFile* file = NamedOrProduction(Table, AIndexFile)) file->RepageFile();
}

void CompactIndex(TDbfFile& Table, const std::string& AIndexFile) {
  if (TIndexFile* file = NamedOrProduction(Table, AIndexFile)) file->CompactFile();
}
