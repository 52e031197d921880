#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/index/index_format.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/index_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/table_file.h"

TIndexFile::TIndexFile(TDbfFile* ADbfFile) : FDbfFile(ADbfFile) {
  FPageCache.SetWriter([this](std::int32_t PageNo, const std::uint8_t* Blocks, std::size_t Count) {
    return WriteBlocksToFile(PageNo, Blocks, static_cast<std::int32_t>(Count));
  });
}

TIndexFile::~TIndexFile() {
  try {
    Close();
  } catch (...) {
    // Closing writes back; a failure there has nowhere to go from a destructor.
  }
}

void TIndexFile::Damaged(const std::string& What) const {
  std::string text = FillPlaceholder(kMsgIndexCorrupt, "%s", FileName());
  throw EDbfError(FillPlaceholder(text, "%s", What));
}

TNodeView TIndexFile::View(TIndexPage& Page) const { return View(Page.Buffer.data()); }

TNodeView TIndexFile::View(const std::uint8_t* Buffer) const {
  const TTagHeaderView header = HeaderView();
  return TNodeView(const_cast<std::uint8_t*>(Buffer), Current().Nodes, header.EntrySize(), header.MaxKeys());
}

// ---------------------------------------------------------------- opening and closing

void TIndexFile::Open() {
  if (FOpened) return;
  FFormat = &IndexFormatForFile(FileName());
  FGeometry = &FFormat->Geometry();
  FNodesInPlace = FFormat->NodesInPlace();
  FKeysAsBytes = FFormat->KeysCompareAsBytes();
  SetPageOffsetByHeader(false);
  SetVirtualLocks(false);
  SetForeignLockBase(FFormat->ForeignLockBase());
  OpenFile();
  SetHeaderSize(FGeometry->HeaderSize);
  SetRecordSize(FGeometry->BlockSize);
  SetPageSize(FGeometry->PageSize);
  FForceClose = false;
  FForceReadOnly = false;
  FCanEdit = false;
  FTags.clear();
  FSelectedIndex = -1;
  const bool created = FileCreated() || RecordCount() == 0;
  try {
    // A file cut inside its header is damage: taken for a new file it would be written anew
    // and lose every order it held.
    const std::int64_t size = FileCreated() ? 0 : Stream()->Size();
    if (!FileCreated() && size < FGeometry->HeaderSize)
      Damaged("the file holds " + std::to_string(size) + " bytes, fewer than its header (" +
              std::to_string(FGeometry->HeaderSize) + ")");
    FFormat->Open(*this, created);
  } catch (...) {
    FTags.clear();
    FSelectedIndex = -1;
    CloseFile();
    throw;
  }
  FOpened = true;
  // Opening again (the table reopens its index files) must not create the file anew.
  DisableForceCreate();
  SetUpdateMode(umAll);
}

void TIndexFile::OpenFile() {
  FRefilling = false;
  ResetPageCache();
  FChangeStampKnown = false;
  TPagedFile::OpenFile();
}

void TIndexFile::Close() {
  if (!FOpened) return;
  Flush();
  if (WritesStopped()) SetHeaderModified(false);
  FTags.clear();
  FSelectedIndex = -1;
  CloseFile();
  DisableForceCreate();
  FOpened = false;
}

void TIndexFile::Flush() {
  if (!FOpened) return;
  if (FRefilling) {
    FRefilling = false;
    // Records a distinct tag refused while refilling simply stay out of it.
    ClearLastError();
  }
  WriteHeldChanges();
  TPagedFile::Flush();
}

void TIndexFile::WriteHeldChanges(bool WithPageCounters) {
  // Every new node before the file header that counts it and the paths that lead to it.
  for (TIndexTagSlot& slot : FTags) WriteSplitNewNode(slot);
  for (TIndexTagSlot& slot : FTags) {
    FlushChain(slot);
    if (slot.HeaderModified || (WithPageCounters && slot.CounterModified)) WriteTagHeader(slot);
  }
  // The blocks before the headers that lead to them.
  FPageCache.WriteDirty();
  PublishChange();
  // After a failed write the file header stays as it was: it hands out no page that a block
  // which never arrived should have taken.
  if (!WritesStopped()) StoreHeader();
}

void TIndexFile::EndExclusive() {
  const bool countersWait =
      std::any_of(FTags.begin(), FTags.end(), [](const TIndexTagSlot& Slot) { return Slot.CounterModified; });
  if (FOpened && (FPageCache.HasDirty() || countersWait)) WriteHeldChanges();
  TPagedFile::EndExclusive();
}

void TIndexFile::SetWriteBehind(bool Value) {
  if (FWriteBehind == Value) return;
  FWriteBehind = Value;
  if (!Value && FOpened) WriteHeldChanges();
  // The cache takes its size for the mode (its held blocks are written by now).
  if (FOpened && FPageCacheBlocks == 0 && !NeedLocks()) ResetPageCache();
}

std::uint8_t TIndexFile::TableLanguageId() const {
  if (FDbfFile == nullptr) return 0;
  if (FDbfFile->DbfVersion() == xBaseVII && FDbfFile->FileLangId() != 0) return FDbfFile->FileLangId();
  return FDbfFile->LanguageId();
}
