// Index orders of a dataset: definitions, choosing the order in force, ranges and key searches.

#include <cstring>
#include <memory>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/cursor.h"
#include "engine/index/index_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/ntx_cursor.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "platform/os/file_system.h"

namespace {

// A dot counts only after the last slash. "/data.v1/names" has its dot at 5 and its slash at 8, so
// it has no extension; "names.ndx" has one.
bool HasExtension(const std::string& Name) {
  const std::size_t slash = Name.find_last_of('/');
  const std::size_t dot = Name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Strips spaces only, not tabs. " NAME " has its first letter at 1 and its last at 4, so 4
// characters are taken from 1. Text made of spaces alone returns early, because the length could
// not be worked out from a failed search.
std::string Trimmed(const std::string& Value) {
  const std::size_t first = Value.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return Value.substr(first, Value.find_last_not_of(' ') - first + 1);
}

}  // namespace

// A name without an extension is taken for a tag and returned unchanged, and so is a path starting
// with '/'. Other names are joined to FAbsolutePath as they are, so that path must bring its own
// trailing separator.
std::string TDbfDataSet::ResolveIndexFileName(const std::string& Name) const {
  if (!HasExtension(Name) || (!Name.empty() && Name.front() == '/')) return Name;
  return FAbsolutePath + Name;
}

// Definitions.

void TDbfDataSet::AddProductionIndexDefs(TDbfFile& File) {
  TTableIndexFile* production = File.MdxFile();
  TIndexFile* mdx = production != nullptr ? production->AsIndexFile() : nullptr;
  if (mdx == nullptr) return;
  // Expression and Options describe the selected tag, so the loop has to select each tag it adds.
  // The earlier selection is put back at the end, as an order in force may depend on it.
  const std::int32_t previous = mdx->SelectedIndex();
  for (std::int32_t slot = 0; slot < mdx->TagCount(); ++slot) {
    const std::string name = mdx->TagName(slot);
    // The tag name passes through a definition's own SetName first, so the lookup compares it in
    // the form in which definitions keep their names.
    TDbfIndexDef probe;
    probe.SetName(name);
    if (FIndexDefs.GetIndexByName(probe.Name()) != nullptr) continue;
    mdx->SelectTag(slot);
    TDbfIndexDef& def = FIndexDefs.Add();
    def.SetIndexFile(name);
    def.SetSortField(mdx->Expression());
    def.SetOptions(mdx->Options());
    // The mark that makes OpenIndexDefinitions pass over this definition.
    def.SetTemporary(true);
  }
  mdx->SelectTag(previous);
}

void TDbfDataSet::OpenIndexDefinitions() {
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    const TDbfIndexDef& def = FIndexDefs.Items(i);
    // The production index's own tags are open with it. Opened by name they could make a file
    // or a tag: a damaged name may no longer find its tag, or read as a file name.
    if (def.Temporary()) continue;
    OpenIndex(*FDbfFile, ResolveIndexFileName(def.IndexFile()), def.SortField(), def.Options(), false);
  }
}

void TDbfDataSet::UpdateIndexDefs() {
  // The mark is cleared first so that UpdateFieldDefs does not take the present definitions for
  // current ones.
  FieldDefs().SetUpdated(false);
  UpdateFieldDefs();
}

void TDbfDataSet::AddIndex(const std::string& AIndexName, const std::string& AFields, TIndexOptions Options,
                           const std::string&) {
  CheckActive();
  OpenIndex(*FDbfFile, ResolveIndexFileName(AIndexName), AFields, Options, true);
  UpdateIndexDefs();
}

void TDbfDataSet::DeleteIndex(const std::string& AIndexName) {
  CheckActive();
  const std::string name = ResolveIndexFileName(AIndexName);
  // The order in force goes with its index: physical order, the same record current.
  TIndexFile* file = GetIndexFile(*FDbfFile, name);
  // In a file that holds tags, only the selected tag is the order in force. Deleting another tag
  // of the same file therefore leaves the order alone.
  if ((file != nullptr && file == FIndexFile && (!file->HoldsTags() || file->IndexOf(name) == file->SelectedIndex())) ||
      WalksNtxFile(name))
    SetIndexName("");
  ::DeleteIndex(*FDbfFile, name);
  UpdateIndexDefs();
}

bool TDbfDataSet::WalksNtxFile(const std::string& Name) const {
  const TNtxCursor* cursor = NtxCursor();
  return cursor != nullptr && GetNtxIndexFile(*FDbfFile, Name) == &cursor->File();
}

// Null unless the present cursor walks an NTX file. Such an order leaves FIndexFile null, so code
// that needs any key order must look at both, as HasKeyOrder does.
TNtxCursor* TDbfDataSet::NtxCursor() const { return dynamic_cast<TNtxCursor*>(FCursor.get()); }

void TDbfDataSet::RegenerateIndexes() {
  CheckBrowseMode();
  FDbfFile->RegenerateIndexes();
  Refresh();
}

void TDbfDataSet::OpenIndexFile(const std::string& IndexFile) {
  CheckActive();
  OpenIndex(*FDbfFile, ResolveIndexFileName(IndexFile), std::string(), TIndexOptions{}, false);
}

void TDbfDataSet::CloseIndexFile(const std::string& AIndexName) {
  CheckActive();
  const std::string name = ResolveIndexFileName(AIndexName);
  // The order is dropped before its file is closed, or the cursor would be left on a closed index.
  // An order from the table's own MdxFile is exempt and stays in force.
  if ((FIndexFile != nullptr && GetIndexFile(*FDbfFile, name) == FIndexFile && FDbfFile->MdxFile() != FIndexFile) ||
      WalksNtxFile(name))
    SetIndexName("");
  CloseIndex(*FDbfFile, name);
}

void TDbfDataSet::RepageIndexFile(const std::string& AIndexFile) {
  if (!FDbfFile) return;
  RepageIndex(*FDbfFile, AIndexFile.empty() ? AIndexFile : ResolveIndexFileName(AIndexFile));
  // Rebuilding may move entries about in the index, so an open dataset in index order fetches its
  // records again.
  if (Active() && FIndexFile != nullptr) Refresh();
}

void TDbfDataSet::CompactIndexFile(const std::string& AIndexFile) {
  if (!FDbfFile) return;
  CompactIndex(*FDbfFile, AIndexFile.empty() ? AIndexFile : ResolveIndexFileName(AIndexFile));
  if (Active() && FIndexFile != nullptr) Refresh();
}

void TDbfDataSet::GetIndexNames(std::vector<std::string>& Strings) const {
  CheckActive();
  Strings.clear();
  for (const auto& [name, file] : FDbfFile->IndexNames()) Strings.push_back(name);
}

void TDbfDataSet::GetAllIndexFiles(std::vector<std::string>& Strings) const {
  CheckActive();
  Strings = os::FindFiles(FAbsolutePath, "*.NDX");
}

// The order in force.

void TDbfDataSet::SetIndexName(const std::string& Value) {
  // Stored even when there is no table file yet, so that ApplyIndexName can put the order in force
  // later.
  FIndexName = Value;
  if (!FDbfFile) return;
  const std::string name = ResolveIndexFileName(Trimmed(Value));
  TIndexFile* file = name.empty() ? nullptr : GetIndexFile(*FDbfFile, name);
  // The record to stay on: the active record's number is exact in every order.
  std::int32_t recNo = 1;
  if (FCursor) {
    // A record being inserted has no physical number yet, so in that state the cursor's own
    // position is used.
    const std::int32_t active = Active() && State() != dsInsert ? PhysicalRecNo() : -1;
    recNo = active > 0 ? active : FCursor->GetPhysicalRecno();
  }
  // Records read ahead follow the old order and must not be served in the new one.
  DropReadAhead();
  FCursor.reset();
  FIndexFile = file;
  // Tried only when the first lookup found nothing, so FIndexFile and an NTX cursor are never both
  // in force.
  TNtxIndexFile* ntx = file == nullptr && !name.empty() ? GetNtxIndexFile(*FDbfFile, name) : nullptr;
  if (file != nullptr) {
    file->SetIndexName(name);
    FCursor = std::make_unique<TIndexCursor>(file);
    ApplyMasterRange();
  } else if (ntx != nullptr) {
    FCursor = std::make_unique<TNtxCursor>(*ntx, *FDbfFile);
    ApplyMasterRange();
  } else {
    // An empty or unknown name ends in physical order, and the stored name is cleared so that it
    // does not claim an order that is not there.
    FIndexName.clear();
    FCursor = std::make_unique<TDbfCursor>(FDbfFile.get());
  }
  // Comes after the range is set, so the cursor is placed within the order as it will be walked.
  // Numbers of 0 or below name no record and are skipped.
  if (recNo > 0) FCursor->SetPhysicalRecno(recNo);
  // Buffers are fetched again only while browsing; during an edit or insert a resync would disturb
  // the record being worked on.
  if (Active() && State() == dsBrowse) {
    CursorPosChanged();
    Resync(0);
  }
}

void TDbfDataSet::ApplyIndexName() { SetIndexName(FIndexName); }

std::string TDbfDataSet::IndexFieldNames() const {
  // Only orders that have a definition can report their expression; physical order gives an empty
  // string.
  const TDbfIndexDef* def = FIndexName.empty() ? nullptr : FIndexDefs.GetIndexByName(FIndexName);
  return def != nullptr ? def->Expression() : std::string();
}

void TDbfDataSet::SetIndexFieldNames(const std::string& Value) {
  // If no definition matches the field, the empty name passed on switches the dataset to physical
  // order.
  const TDbfIndexDef* def = FIndexDefs.GetIndexByField(Value);
  SetIndexName(def != nullptr ? def->Name() : std::string());
}

// Gives 0 in physical order. The callers that copy keys use this as the byte count.
std::int32_t TDbfDataSet::KeySize() const {
  if (FIndexFile != nullptr) return FIndexFile->KeyLen();
  const TNtxCursor* ntx = NtxCursor();
  return ntx != nullptr ? ntx->File().KeyLen() : 0;
}

// Does nothing for 0 or -1, so callers can pass on a saved number without checking whether there
// was a record.
void TDbfDataSet::RepositionOn(std::int32_t RecNo) {
  if (RecNo > 0 && FCursor) FCursor->SetPhysicalRecno(RecNo);
}

// Keys, ranges and searches.

void TDbfDataSet::KeyValueToBuffer(const TKeyValue& Key, bool KeyIsANSI, char* Buffer) {
  // Needs a key order in force: without an NTX cursor, FCursor is cast to TIndexCursor unchecked.
  // The callers test HasKeyOrder first.
  TNtxCursor* ntx = NtxCursor();
  const TExpressionType type =
      ntx != nullptr ? ntx->VariantToBuffer(Key, Buffer) : static_cast<TIndexCursor&>(*FCursor).VariantToBuffer(Key, Buffer);
  // Only text keys are translated; the bytes of other key types are not characters and would be
  // spoilt by it.
  if (type == etString && KeyIsANSI) {
    char translated[kKeyBufferSize + 1] = {};
    Translate(Buffer, translated, true);
    std::memcpy(Buffer, translated, static_cast<std::size_t>(KeySize()));
  }
}

const char* TDbfDataSet::CompletedUserKey(const char* Key, char* StringBuf) {
  TNtxCursor* ntx = NtxCursor();
  // Callers must go on with the returned pointer, not with StringBuf, since the key need not end
  // up in that buffer.
  return ntx != nullptr ? ntx->CheckUserKey(Key, StringBuf) : static_cast<TIndexCursor&>(*FCursor).CheckUserKey(Key, StringBuf);
}

bool TDbfDataSet::HasKeyOrder() const { return FIndexFile != nullptr || NtxCursor() != nullptr; }

// Sets the bounds without moving the cursor. SetIndexName needs that, through ApplyMasterRange,
// because it places the cursor itself afterwards.
void TDbfDataSet::SetOrderRange(const char* Low, const char* High) {
  const auto* low = reinterpret_cast<const std::uint8_t*>(Low);
  const auto* high = reinterpret_cast<const std::uint8_t*>(High);
  if (TNtxCursor* ntx = NtxCursor())
    ntx->SetRange(low, high);
  else
    FIndexFile->SetRange(low, high);
}

void TDbfDataSet::ApplyRange(const char* Low, const char* High) {
  SetOrderRange(Low, High);
  // The current record may lie outside the new range, so an open dataset goes to the first record
  // inside it.
  if (Active()) First();
}

void TDbfDataSet::SetRange(const TKeyValue& LowRange, const TKeyValue& HighRange, bool KeyIsANSI) {
  // A null bound is not an open end: the call does nothing and an earlier range stays in force.
  if (!HasKeyOrder() || IsNullKey(LowRange) || IsNullKey(HighRange)) return;
  char low[kKeyBufferSize + 1] = {};
  char high[kKeyBufferSize + 1] = {};
  KeyValueToBuffer(LowRange, KeyIsANSI, low);
  KeyValueToBuffer(HighRange, KeyIsANSI, high);
  ApplyRange(low, high);
}

void TDbfDataSet::SetRangePChar(const char* LowRange, const char* HighRange, bool KeyIsANSI) {
  if (!HasKeyOrder() || LowRange == nullptr || HighRange == nullptr) return;
  char lowText[kKeyBufferSize + 1] = {};
  char highText[kKeyBufferSize + 1] = {};
  if (KeyIsANSI) {
    // The buffers are zeroed and one byte longer than the copy limit, so a longer bound is cut but
    // still ends in a zero byte. Translating these copies leaves the caller's text as it was.
    std::strncpy(lowText, LowRange, kKeyBufferSize);
    std::strncpy(highText, HighRange, kKeyBufferSize);
    Translate(lowText, lowText, true);
    Translate(highText, highText, true);
    LowRange = lowText;
    HighRange = highText;
  }
  char low[kKeyBufferSize + 1] = {};
  char high[kKeyBufferSize + 1] = {};
  ApplyRange(CompletedUserKey(LowRange, low), CompletedUserKey(HighRange, high));
}

void TDbfDataSet::CancelRange() {
  if (TNtxCursor* ntx = NtxCursor())
    ntx->CancelRange();
  else if (FIndexFile != nullptr)
    FIndexFile->CancelRange();
  else
    return;
  if (Active()) Refresh();
}

bool TDbfDataSet::SearchKey(const TKeyValue& Key, TSearchKeyType SearchType, bool KeyIsANSI) {
  // A null key finds nothing, and the dataset stays where it is.
  if (!HasKeyOrder() || IsNullKey(Key)) return false;
  char key[kKeyBufferSize + 1] = {};
  KeyValueToBuffer(Key, KeyIsANSI, key);
  return SearchPreparedKey(key, SearchType);
}

bool TDbfDataSet::SearchKeyPChar(const char* Key, TSearchKeyType SearchType, bool KeyIsANSI) {
  if (!HasKeyOrder() || Key == nullptr) return false;
  char text[kKeyBufferSize + 1] = {};
  if (KeyIsANSI) {
    std::strncpy(text, Key, kKeyBufferSize);
    Translate(text, text, true);
    Key = text;
  }
  char key[kKeyBufferSize + 1] = {};
  return SearchPreparedKey(CompletedUserKey(Key, key), SearchType);
}

bool TDbfDataSet::SearchPreparedKey(const char* Key, TSearchKeyType SearchType) {
  CheckBrowseMode();
  const auto* key = reinterpret_cast<const std::uint8_t*>(Key);
  // The key is copied aside: the index file's own buffers change while records are read.
  std::uint8_t wanted[kKeyBufferSize] = {};
  // Copied by length rather than as a string, because a key that is not text may contain zero
  // bytes.
  std::memcpy(wanted, key, static_cast<std::size_t>(KeySize()));
  TNtxCursor* ntx = NtxCursor();
  if (!(ntx != nullptr ? ntx->SearchKey(wanted, SearchType) : FIndexFile->SearchKey(wanted, SearchType))) return false;
  DropReadAhead();
  CursorPosChanged();
  Resync(0);
  // Resync reads neighbouring records to fill the buffers and can leave the cursor on one of them.
  // This brings it back to the active record before the key is compared.
  UpdateCursorPos();
  // Fetching may have moved on from a record it does not show: the key decides again.
  int match;
  if (ntx != nullptr) {
    if (ntx->GetPhysicalRecno() <= 0) return false;
    match = ntx->MatchKey(wanted);
  } else {
    if (FIndexFile->CurrentKey() == nullptr) return false;
    match = FIndexFile->MatchKey(wanted);
  }
  // The sign is that of the wanted key against the current one. Seeking "B" and landing on "C"
  // gives a negative match: stEqual fails, while stGreaterEqual and the strict search succeed.
  // Landing on "B" gives 0, which the strict search refuses.
  switch (SearchType) {
    case stEqual: return match == 0;
    case stGreaterEqual: return match <= 0;
    default: return match < 0;
  }
}

const char* TDbfDataSet::PrepareKey(const void* Buffer, TExpressionType BufferType) {
  const auto* buffer = static_cast<const std::uint8_t*>(Buffer);
  if (TNtxCursor* ntx = NtxCursor()) return reinterpret_cast<const char*>(ntx->PrepareKey(buffer, BufferType));
  // In physical order there is no key format to prepare for, so the caller gets null and has to
  // check for it.
  if (FIndexFile == nullptr) return nullptr;
  return reinterpret_cast<const char*>(FIndexFile->PrepareKey(buffer, BufferType));
}

void TDbfDataSet::ExtractKey(char* KeyBuffer) {
  // Set first, so that without a key order or a current record the caller gets an empty string.
  KeyBuffer[0] = '\0';
  TRecordBuffer buffer = CurrentBuffer();
  TNtxCursor* ntx = NtxCursor();
  if ((FIndexFile == nullptr && ntx == nullptr) || buffer == nullptr) return;
  const auto* record = reinterpret_cast<const std::uint8_t*>(RecordOf(buffer));
  const std::uint8_t* key = ntx != nullptr ? ntx->File().RecordKey(record, PhysicalRecNo())
                                           : FIndexFile->ExtractKeyFromBuffer(record);
  const auto length = static_cast<std::size_t>(KeySize());
  // The key is copied by length and a zero byte added, so KeyBuffer must hold at least KeySize() +
  // 1 bytes.
  std::memcpy(KeyBuffer, key, length);
  KeyBuffer[length] = '\0';
}
