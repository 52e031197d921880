#include "engine/dataset/dbf_dataset.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/dataset/dbf_blob_stream.h"
#include "engine/dataset/dbf_master_link.h"
#include "engine/expr/table_expr.h"
#include "engine/index/cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dataset_messages.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/database_error_raise.h"
#include "platform/db/db_messages.h"
#include "platform/os/file_system.h"
#include "platform/os/user_locale.h"

namespace {

constexpr char kPathDelimiter = '/';

std::string WithTrailingDelimiter(std::string path) {
  // An empty path stays empty; with a delimiter added it would name the root folder.
  if (!path.empty() && path.back() != kPathDelimiter) path += kPathDelimiter;
  return path;
}

// Folder of the running program, with a trailing delimiter.
std::string ProgramFolder() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  // Where the link cannot be read, the current folder stands in for the program's.
  if (error) return WithTrailingDelimiter(std::filesystem::current_path().string());
  return WithTrailingDelimiter(exe.parent_path().string());
}

std::int32_t ReadInt32(const char* at) {
  std::int32_t value = 0;
  // Copied byte by byte because a number inside a record buffer need not be aligned for a direct
  // read.
  std::memcpy(&value, at, sizeof value);
  return value;
}

void WriteInt32(char* at, std::int32_t value) { std::memcpy(at, &value, sizeof value); }

// Whether the table leaves the bytes 1 to 127 as they are (the code pages agree on ASCII).
bool KeepsAscii(const os::TByteTable& Table) {
  for (int c = 1; c < 128; ++c)
    if (Table[static_cast<std::size_t>(c)] != static_cast<char>(c)) return false;
  return true;
}

// Copies Bytes into Text up to the first zero byte, each byte through Table where there is one;
// while the table keeps ASCII, a leading run of ASCII bytes is copied as it is.
void CopyText(std::string_view Bytes, const os::TByteTable* Table, bool TableKeepsAscii, std::string& Text) {
  const char* from = Bytes.data();
  const std::size_t size = Bytes.size();
  // An empty view may have a null data pointer, which memchr must not be given.
  if (size == 0) {
    Text.clear();
    return;
  }
  std::size_t length = 0;
  if (Table == nullptr) {
    const void* zero = std::memchr(from, 0, size);
    Text.assign(from, zero != nullptr ? static_cast<std::size_t>(static_cast<const char*>(zero) - from) : size);
    return;
  }
  if (TableKeepsAscii) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    // Eight bytes are tested at once, and a break leaves length at the start of the word that
    // failed, where the loop below goes on byte by byte. Twenty ASCII bytes pass as two words, and
    // the last four go through the table.
    for (; length + 8 <= size; length += 8) {
      std::uint64_t word;
      std::memcpy(&word, from + length, sizeof word);
      // A byte above 127 sets its high bit, a zero byte borrows into it.
      if (((word | (word - kOnes)) & kHighBits) != 0) break;
    }
  }
  // All bytes are copied first, then only those from length onwards are mapped; the run already
  // tested stays as copied.
  Text.assign(from, size);
  char* text = Text.data();
  const char* map = Table->data();
  for (; length < size && from[length] != '\0'; ++length) text[length] = map[static_cast<std::uint8_t>(from[length])];
  if (length < size) Text.resize(length);
}

}  // namespace

TDbfDataSet::TDbfDataSet() : FMasterLink(std::make_unique<TDbfMasterLink>(this)) {
  FMasterLink->OnMasterChange = [this] { MasterChanged(); };
  FMasterLink->OnMasterDisable = [this] { MasterDisabled(); };
  FSyncChanges = DbfGlobals().DurableChanges();
  FLockWait = TPagedFile::DefaultLockWait();
  SetBookmarkSize(4);
  SetFilePath("");
}

TDbfDataSet::~TDbfDataSet() {
  try {
    // The master is let go first, so that it cannot move this dataset while it closes. No
    // exception may leave a destructor.
    FMasterLink->SetDataSource(nullptr);
    Close();
  } catch (...) {
  }
}

// Folder and names.

void TDbfDataSet::SetFilePath(const std::string& Value) {
  CheckInactive();
  FRelativePath = WithTrailingDelimiter(Value);
  if (!Value.empty() && Value.front() == kPathDelimiter) {
    FAbsolutePath = FRelativePath;
  } else {
    // A relative path starts at the program's folder, not at the current one: "data" for a program
    // in /opt/app gives /opt/app/data/. Normalising also resolves "..".
    const std::filesystem::path full =
        std::filesystem::absolute(std::filesystem::path(ProgramFolder()) / FRelativePath).lexically_normal();
    FAbsolutePath = WithTrailingDelimiter(full.string());
  }
}

void TDbfDataSet::SetTableName(const std::string& Value) {
  CheckInactive();
  // "data/kunden.dbf" sets the path to "data/" and the name to "kunden.dbf"; a name without a
  // slash keeps the path set before.
  const std::size_t slash = Value.rfind(kPathDelimiter);
  if (slash == std::string::npos) {
    FTableName = Value;
  } else {
    FTableName = Value.substr(slash + 1);
    SetFilePath(Value.substr(0, slash + 1));
  }
  FieldDefs().SetUpdated(false);
}

void TDbfDataSet::SetTableLevel(std::int32_t Value) {
  // An unknown level is ignored without an error. Setting the present level again is accepted even
  // while open, since the check for a closed dataset comes after the comparison.
  if (Value != 3 && Value != 4 && Value != 7 && Value != 25) return;
  if (Value == FTableLevel) return;
  CheckInactive();
  FTableLevel = Value;
}

void TDbfDataSet::SetLanguageID(std::uint8_t Value) {
  CheckInactive();
  FLanguageID = Value;
}

std::string TDbfDataSet::LanguageStr() const { return FDbfFile ? FDbfFile->LanguageStr() : std::string(); }

std::int32_t TDbfDataSet::CodePage() const { return FDbfFile ? FDbfFile->UseCodePage() : 0; }

std::string TDbfDataSet::Version() const {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", 1, 0);
  return text;
}

void TDbfDataSet::SetStorage(TDbfStorage Value) {
  CheckInactive();
  FStorage = Value;
}

void TDbfDataSet::SetUserStream(std::shared_ptr<os::TStream> Value) {
  CheckInactive();
  FUserStream = std::move(Value);
}

void TDbfDataSet::SetReadOnly(bool Value) {
  CheckInactive();
  FReadOnly = Value;
}

void TDbfDataSet::SetExclusive(bool Value) {
  CheckInactive();
  FExclusive = Value;
}

void TDbfDataSet::SetSyncChanges(bool Value) {
  FSyncChanges = Value;
  if (FDbfFile) FDbfFile->SetSynchronous(Value);
}

void TDbfDataSet::SetLockWait(std::chrono::milliseconds Value) {
  FLockWait = Value;
  if (FDbfFile) FDbfFile->SetLockWaitOfFiles(Value);
}

void TDbfDataSet::SetShowDeleted(bool Value) {
  if (FShowDeleted == Value) return;
  FShowDeleted = Value;
  if (Active()) Refresh();
}

void TDbfDataSet::SetFilteredValue(bool Value) {
  if (Filtered() == Value) return;
  TDataSet::SetFilteredValue(Value);
  if (Active()) Refresh();
}

TDbfFieldDefs* TDbfDataSet::DbfFieldDefs() const { return FDbfFile ? &FDbfFile->FieldDefs() : nullptr; }

std::string TDbfDataSet::TableFileName() const { return FAbsolutePath + FTableName; }

// Opening and closing.

std::unique_ptr<TDbfFile> TDbfDataSet::MakeDbfFile(bool ForCreate) const {
  auto file = std::make_unique<TDbfFile>();
  file->SetProductionIndexOpener(IndexEngineOpener());
  TPagedFileMode mode;
  if (FStorage == stoMemory) {
    mode = ForCreate ? pfMemoryCreate : pfMemoryOpen;
    if (FUserStream) file->SetStream(FUserStream);
  } else {
    file->SetFileName(TableFileName());
    if (ForCreate)
      mode = pfExclusiveCreate;
    else if (FReadOnly)
      mode = pfReadOnly;
    else if (FExclusive)
      mode = pfExclusiveOpen;
    else
      mode = pfReadWriteOpen;
  }
  file->SetMode(mode);
  file->SetAutoCreate(false);
  file->SetDateTimeHandling(FDateTimeHandling);
  file->SetSynchronous(FSyncChanges);
  file->SetLockWaitOfFiles(FLockWait);
  if (OnLocaleError) file->SetOnLocaleError(OnLocaleError);
  if (OnIndexMissing) file->SetOnIndexMissing(OnIndexMissing);
  return file;
}

void TDbfDataSet::InternalOpen() {
  // 1. Nothing left over from an earlier opening.
  FDbfFile.reset();

  // 2. Automatic creation.
  const bool missing = FStorage == stoFile ? !os::FileExists(TableFileName()) : !FUserStream;
  if (missing && (FStorage == stoMemory || FOpenMode == omAutoCreate || FOpenMode == omTemporary)) {
    bool doCreate = true;
    if (BeforeAutoCreate) BeforeAutoCreate(*this, doCreate);
    if (!doCreate) return;
    CreateTable();
  }

  // 3, 4. The table file.
  FDbfFile = MakeDbfFile(false);
  FDbfFile->Open();
  if (FDbfFile->ForceClose()) {
    FDbfFile.reset();
    return;
  }

  // 5. Level and language from the file.
  switch (FDbfFile->DbfVersion()) {
    case xBaseIII: FTableLevel = 3; break;
    case xFoxPro: FTableLevel = 25; break;
    case xBaseVII: FTableLevel = 7; break;
    default: FTableLevel = 4; break;
  }
  FLanguageID = FDbfFile->LanguageId();

  // 6. Field definitions and fields.
  InternalInitFieldDefs();
  FieldDefs().SetUpdated(true);
  if (DefaultFields()) CreateFields();
  BindFields(true);
  // Visual FoxPro's binary text (flag 0x04: NOCPTRANS) is kept as stored, in no code page.
  for (std::int32_t i = 0; i < FieldCount(); ++i) {
    TField& field = Fields(i);
    if (field.FieldNo() > 0 && field.FieldNo() <= FDbfFile->FieldDefs().Count() &&
        FDbfFile->FieldDefs().GetItem(field.FieldNo() - 1)->IsBinary())
      field.SetTransliterate(false);
  }

  // 7. One memo stream slot per field.
  FBlobStreams.clear();
  FBlobStreams.resize(static_cast<std::size_t>(FieldDefs().Count()));

  // 8. Translation.
  UpdateTranslationMode();

  // 9. The spare buffer.
  FTempBuffer = AllocRecordBuffer();

  // 10-13. Index orders, filter expression, cursor, master range.
  OpenIndexDefinitions();
  try {
    CompileFilterText();
  } catch (const std::exception&) {
    // A stored filter text that does not compile is dropped; the table opens.
    FFilterText.clear();
    FParser.reset();
  }
  ApplyIndexName();
  ApplyMasterRange();

  // 14.
  InternalFirst();
}

void TDbfDataSet::UpdateTranslationMode() {
  const TDbfGlobals& globals = DbfGlobals();
  FTranslationMode = TranslationModeFor(FDbfFile->UseCodePage(), globals);
  if (FTranslationMode == tmNoneAvailable) {
    // Read-only is the action unless the event picks another.
    TDbfLanguageAction action = laReadOnly;
    if (OnLanguageWarning) OnLanguageWarning(*this, action);
    const TLanguageActionResult result =
        ApplyLanguageAction(action, FDbfFile->UseCodePage(), FTranslationMode, globals);
    // The chosen code page goes back to the table file, because the tables below and Translate ask
    // the file for it.
    FDbfFile->SetUseCodePage(result.UseCodePage);
    FTranslationMode = result.Mode;
  }
  // Every text field read translates: single-byte pairs look each byte up instead of asking
  // the converters.
  FToAnsiTable = FToTableTable = nullptr;
  // In the other modes both tables stay null, and Translate copies the text or calls the
  // converter. A pair without a single-byte table also leaves null.
  if (FTranslationMode == tmSimple || FTranslationMode == tmAdvanced) {
    const auto tableCodePage = static_cast<std::uint32_t>(FDbfFile->UseCodePage());
    FToAnsiTable = os::SingleByteTable(tableCodePage, os::AnsiCodePage());
    FToTableTable = os::SingleByteTable(os::AnsiCodePage(), tableCodePage);
  }
  FToAnsiKeepsAscii = FToAnsiTable != nullptr && KeepsAscii(*FToAnsiTable);
}


// The order matters: the read-ahead is dropped while the table file still exists, and the memo
// streams, parser, cursor and index pointer go before the file they work with.
void TDbfDataSet::InternalClose() {
  DropReadAhead();
  FReadAhead.clear();
  FreeBlobStreams();
  FTempBuffer.reset();
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  FEditingRecNo = -1;
  FParser.reset();
  FCursor.reset();
  FIndexFile = nullptr;
  FDbfFile.reset();
  // Definitions read back from the production index go; the user's own stay.
  for (int i = FIndexDefs.Count() - 1; i >= 0; --i) {
    const TDbfIndexDef& def = FIndexDefs.Items(i);
    // Only a temporary definition whose name has no dot is removed; one named like a file stays.
    if (def.Temporary() && def.Name().find('.') == std::string::npos) FIndexDefs.Delete(i);
  }
}

void TDbfDataSet::InternalInitFieldDefs() {
  std::unique_ptr<TDbfFile> temporary;
  TDbfFile* file = FDbfFile.get();
  if (file == nullptr) {
    // Asked while closed: read the definitions from a read-only opening.
    temporary = MakeDbfFile(false);
    if (FStorage == stoFile) temporary->SetMode(pfReadOnly);
    temporary->Open();
    file = temporary.get();
  }
  TFieldDefs& defs = FieldDefs();
  defs.Clear();
  TDbfFieldDefs& tableDefs = file->FieldDefs();
  for (int i = 0; i < tableDefs.Count(); ++i) {
    TDbfFieldDef& def = *tableDefs.Items(i);
    std::string name = def.FieldName();
    if (defs.IndexOf(name) >= 0) {
      int number = 2;
      while (defs.IndexOf(name + std::to_string(number)) >= 0) ++number;
      name += std::to_string(number);
      def.SetFieldName(name);
    }
    const TFieldType type = def.FieldType();
    // Numbers carry their width too: definitions copied into a new table must keep the
    // column as it is rather than take the type's default width and decimals.
    const bool sized = type == ftString || type == ftBCD || type == ftBytes || type == ftVarBytes || type == ftFloat ||
                       type == ftSmallint || type == ftInteger || type == ftWord || type == ftLargeint;
    TFieldDef& added = defs.Add(name, type, sized ? def.Size() : 0, def.Required());
    if (type == ftFloat) added.SetPrecision(def.Precision());
    TFieldAttributes attributes = added.Attributes();
    if (type == ftAutoInc) attributes |= faReadonly;
    if (&def == file->LockField()) attributes |= faHiddenCol;
    added.SetAttributes(attributes);
  }
  AddProductionIndexDefs(*file);
}

// Record buffers.

std::unique_ptr<char[]> TDbfDataSet::AllocRecordBuffer() {
  // Space for the header, the record, the calculated fields and two bytes more. The zero fill
  // makes each calculated field start as null, since its first byte tells whether it has a value.
  const std::size_t size =
      static_cast<std::size_t>(kRecordOffset + FDbfFile->RecordSize() + CalcFieldsSize() + 2);
  auto buffer = std::make_unique<char[]>(size);
  std::memset(buffer.get(), 0, size);
  return buffer;
}

void TDbfDataSet::FreeRecordBuffer(std::unique_ptr<char[]>& buffer) noexcept {
  try {
    buffer.reset();
  } catch (...) {
    std::fprintf(stderr, kMsgFreeRecordBufferFailed, FTableName.c_str());
    std::fputc('\n', stderr);
  }
}

std::int32_t TDbfDataSet::BufferSequential(TRecordBuffer buffer) const {
  return ReadInt32(buffer + kSequentialOffset);
}

std::int32_t TDbfDataSet::BufferBookmark(TRecordBuffer buffer) const { return ReadInt32(buffer + kBookmarkOffset); }

void TDbfDataSet::WriteBookmark(TRecordBuffer Buffer, std::int32_t RecNo) { WriteInt32(Buffer + kBookmarkOffset, RecNo); }

TBookmarkFlag TDbfDataSet::GetBookmarkFlag(TRecordBuffer buffer) const {
  return static_cast<TBookmarkFlag>(buffer[kBookmarkFlagOffset]);
}

void TDbfDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) {
  buffer[kBookmarkFlagOffset] = static_cast<char>(flag);
}

void TDbfDataSet::GetBookmarkData(TRecordBuffer buffer, char* data) const {
  std::memcpy(data, buffer + kBookmarkOffset, 4);
}

void TDbfDataSet::SetBookmarkData(TRecordBuffer buffer, const char* data) {
  std::memcpy(buffer + kBookmarkOffset, data, 4);
}

void TDbfDataSet::InternalInitRecord(TRecordBuffer buffer) {
  WriteInt32(buffer + kBookmarkOffset, 0);
  buffer[kBookmarkFlagOffset] = 0;
  WriteInt32(buffer + kSequentialOffset, 0);
  FDbfFile->InitRecord(reinterpret_cast<std::uint8_t*>(RecordOf(buffer)));
}

void TDbfDataSet::ClearCalcFields(TRecordBuffer buffer) {
  // The calculated fields lie right behind the record image; zeroing them makes each one null
  // until it is set.
  if (CalcFieldsSize() > 0 && FDbfFile)
    std::memset(buffer + kRecordOffset + FDbfFile->RecordSize(), 0, static_cast<std::size_t>(CalcFieldsSize()));
}

// Fetching.

bool TDbfDataSet::AcceptRecord(TRecordBuffer buffer) {
  return !FiltersRecords() ||
         (FilterExpressionAccepts(RecordOf(buffer), ReadInt32(buffer + kBookmarkOffset)) && FilterEventAccepts(buffer));
}

bool TDbfDataSet::FilterEventAccepts(TRecordBuffer buffer) {
  bool accept = true;
  if (!OnFilterRecord) return accept;
  // In the state dsFilter, ActiveBuffer answers FFilterBuffer, so the handler's field reads see
  // the candidate record and not the current one. The earlier state comes back on both ways out.
  const TDataSetState prior = SetTempState(dsFilter);
  FFilterBuffer = buffer;
  try {
    OnFilterRecord(*this, accept);
  } catch (...) {
    RestoreState(prior);
    throw;
  }
  RestoreState(prior);
  return accept;
}

TGetResult TDbfDataSet::GetRecord(TRecordBuffer buffer, TGetMode mode, bool) {
  if (!FCursor) return grEOF;
  TGetResult result = grOK;
  // Read-ahead records this fetch may still take without looking at the clock.
  std::int32_t trusted = 0;
  for (;;) {
    if (mode == gmNext) {
      if (!FCursor->Next()) {
        result = grEOF;
        break;
      }
    } else if (mode == gmPrior) {
      if (!FCursor->Prev()) {
        result = grBOF;
        break;
      }
    }
    const std::int32_t recNo = FCursor->GetPhysicalRecno();
    char* record = RecordOf(buffer);
    const char* image =
        recNo > 0 ? RecordImageAt(recNo, record, mode == gmNext && FCursor->WalksPhysicalOrder(), &trusted) : nullptr;
    if (image == nullptr) {
      result = grError;
      break;
    }
    // The expression decides on the bytes where they lie: a record it refuses is neither copied
    // nor calculated; the event sees only what it accepted.
    bool acceptable = (FShowDeleted || image[0] != '*') && (!FiltersRecords() || FilterExpressionAccepts(image, recNo));
    if (acceptable) {
      if (image != record) std::memcpy(record, image, static_cast<std::size_t>(FDbfFile->RecordSize()));
      WriteInt32(buffer + kBookmarkOffset, recNo);
      buffer[kBookmarkFlagOffset] = static_cast<char>(bfCurrent);
      WriteInt32(buffer + kSequentialOffset, FCursor->GetSequentialRecno());
      GetCalcFields(buffer);
      acceptable = !FiltersRecords() || FilterEventAccepts(buffer);
      // The events may have taken any time.
      trusted = 0;
    }
    if (acceptable) {
      result = grOK;
      break;
    }
    if (mode == gmCurrent) {
      result = grError;
      break;
    }
  }
  if (result != grOK) WriteInt32(buffer + kBookmarkOffset, -1);
  return result;
}

void TDbfDataSet::DropReadAhead() {
  // With a count of 0 no record number lies in the held range, so the next forward read goes to
  // the file. The memory itself is kept for reuse.
  FReadAheadCount = 0;
  if (FDbfFile) FDbfFile->ForgetRecentReads();
}

bool TDbfDataSet::ReadRecordAt(std::int32_t RecNo, char* Dest, bool Forward) {
  const char* image = RecordImageAt(RecNo, Dest, Forward);
  // The image may already lie in Dest; only one from the read-ahead block has to be copied.
  if (image != nullptr && image != Dest) std::memcpy(Dest, image, static_cast<std::size_t>(FDbfFile->RecordSize()));
  return image != nullptr;
}

const char* TDbfDataSet::RecordImageAt(std::int32_t RecNo, char* Scratch, bool Forward, std::int32_t* Trusted) {
  const std::int32_t recordSize = FDbfFile->RecordSize();
  // The table file's own buffer also holds writes back: the dataset leaves it to bulk loads.
  // Reads in other orders come from the table file's held blocks, under the same freshness.
  if (!Forward || FDbfFile->BufferAhead() || !FDbfFile->Stream() || recordSize <= 0)
    return FDbfFile->ReadRecentRecord(RecNo, Scratch) >= recordSize ? Scratch : nullptr;
  // A walk that goes on past what was read reads more at a time (fewer calls into the kernel),
  // up to what stays in the processor's cache while it is used; a short look reads little.
  constexpr std::int32_t kFirstReadAheadBytes = 64 * 1024;
  constexpr std::int32_t kMostReadAheadBytes = 512 * 1024;
  // Within one fetch nothing but the events pauses between records, so the clock that keeps the
  // read-ahead current is read for every so many records there, not for each.
  constexpr std::int32_t kRecordsPerClockRead = 32;
  const bool held = RecNo >= FReadAheadFirst && RecNo < FReadAheadFirst + FReadAheadCount;
  const bool trusted = held && Trusted != nullptr && *Trusted > 0;
  if (trusted) --*Trusted;
  if (!trusted && Trusted != nullptr) *Trusted = kRecordsPerClockRead;
  if (!held || (!trusted && !FReadAheadFreshness.Fresh())) {
    const bool goesOn = FReadAheadCount > 0 && RecNo == FReadAheadFirst + FReadAheadCount;
    FReadAheadBytes = goesOn ? std::min(FReadAheadBytes * 2, kMostReadAheadBytes) : kFirstReadAheadBytes;
    const std::int32_t known = std::max(FDbfFile->CachedRecordCount() - RecNo + 1, 1);
    const std::int32_t wanted = std::min(std::max(FReadAheadBytes / recordSize, 1), known);
    FReadAhead.resize(static_cast<std::size_t>(wanted) * static_cast<std::size_t>(recordSize));
    const std::size_t read = FDbfFile->Stream()->ReadAt(FReadAhead.data(), FReadAhead.size(), FDbfFile->CalcPageOffset(RecNo));
    FReadAheadFirst = RecNo;
    FReadAheadCount = static_cast<std::int32_t>(read / static_cast<std::size_t>(recordSize));
    FReadAheadFreshness.Renew();
    if (FReadAheadCount == 0) return FDbfFile->ReadRecord(RecNo, Scratch) >= recordSize ? Scratch : nullptr;
  }
  return FReadAhead.data() + static_cast<std::size_t>(RecNo - FReadAheadFirst) * static_cast<std::size_t>(recordSize);
}

void TDbfDataSet::InternalFirst() {
  // Going to either end starts from what the file holds now, not from blocks read earlier.
  DropReadAhead();
  FCursor->First();
}

void TDbfDataSet::InternalLast() {
  DropReadAhead();
  FCursor->Last();
}

void TDbfDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  // An inserted record has no place in the table yet, so the cursor stays where it is.
  if (GetBookmarkFlag(buffer) == bfInserted) return;
  // The physical number is exact in every order; an index cursor's sequential numbers are
  // estimates that may land on another record once the tree changed.
  const std::int32_t recNo = BufferBookmark(buffer);
  if (recNo > 0)
    FCursor->SetPhysicalRecno(recNo);
  else
    FCursor->SetSequentialRecno(BufferSequential(buffer));
}

void TDbfDataSet::InternalRefresh() {
  DropReadAhead();
  // Others may have changed a shared index: the cursor re-finds its record in it.
  if (FIndexFile != nullptr) FIndexFile->RestorePosition();
}

void TDbfDataSet::InternalGotoBookmark(const char* bookmark) {
  const std::int32_t recNo = ReadInt32(bookmark);
  if (recNo == 0) {
    FCursor->First();
  } else if (recNo == INT32_MAX) {
    // The cursor moves only if it is not already on the record, which spares an index cursor the
    // search.
    FCursor->Last();
  } else if (FCursor->GetPhysicalRecno() != recNo) {
    FCursor->SetPhysicalRecno(recNo);
  }
}

void TDbfDataSet::GotoBookmark(const TBookmark& bookmark) {
  // The two special numbers go through First and Last, the dataset's own moves; other bookmarks
  // take the inherited way.
  if (bookmark.size() == 4) {
    const std::int32_t recNo = ReadInt32(bookmark.data());
    if (recNo == 0) {
      First();
      return;
    }
    if (recNo == INT32_MAX) {
      Last();
      return;
    }
  }
  TDataSet::GotoBookmark(bookmark);
}

// Orders by physical record number, whatever index is active. A missing bookmark sorts after a
// present one, and two missing ones are equal.
std::int32_t TDbfDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  const bool hasA = a.size() >= 4, hasB = b.size() >= 4;
  if (hasA && hasB) {
    const std::int32_t x = ReadInt32(a.data()), y = ReadInt32(b.data());
    return x < y ? -1 : x > y ? 1 : 0;
  }
  if (hasA) return -1;
  if (hasB) return 1;
  return 0;
}

void TDbfDataSet::Resync(TResyncMode Mode) {
  const bool skip = FDisableResyncOnPost && FPosting;
  // Cleared whether or not the resync is skipped, so one post suppresses at most one resync.
  FPosting = false;
  if (!skip) TDataSet::Resync(Mode);
}

// Current buffer and field data.

TRecordBuffer TDbfDataSet::ActiveBuffer() const {
  // While the filter event runs, field access must reach the record under test.
  if (State() == dsFilter) return FFilterBuffer;
  return TDataSet::ActiveBuffer();
}

TRecordBuffer TDbfDataSet::CurrentBuffer() const { return ActiveBuffer(); }

bool TDbfDataSet::GetFieldData(const TField& field, void* buffer, bool NativeFormat) const {
  TRecordBuffer current = CurrentBuffer();
  if (current == nullptr || !FDbfFile) return false;
  // Field numbers from 1 belong to table columns, which the table file counts from 0. The rest are
  // calculated fields, kept behind the record image.
  if (field.FieldNo() > 0) {
    return FDbfFile->GetFieldData(field.FieldNo() - 1, field.DataType(), RecordOf(current), buffer, NativeFormat);
  }
  const char* calc = current + kRecordOffset + FDbfFile->RecordSize() + field.Offset();
  // The first byte tells whether there is a value, and the value follows it. A null buffer only
  // asks that question.
  if (calc[0] == 0) return false;
  if (buffer != nullptr) std::memcpy(buffer, calc + 1, static_cast<std::size_t>(field.DataSize()));
  return true;
}

void TDbfDataSet::SetFieldData(TField& field, const void* buffer, bool NativeFormat) {
  TRecordBuffer current = CurrentBuffer();
  if (current == nullptr || !FDbfFile) return;
  if (field.FieldNo() > 0) {
    FDbfFile->SetFieldData(field.FieldNo() - 1, field.DataType(), buffer, RecordOf(current), NativeFormat);
  } else {
    char* calc = current + kRecordOffset + FDbfFile->RecordSize() + field.Offset();
    // A null buffer makes the field null; the old value bytes stay behind the cleared flag.
    calc[0] = buffer != nullptr ? 1 : 0;
    if (buffer != nullptr) std::memcpy(calc + 1, buffer, static_cast<std::size_t>(field.DataSize()));
  }
  DataChanged(field);
}

std::int32_t TDbfDataSet::Translate(const char* Src, char* Dest, bool ToOem) const {
  if (Src == nullptr || Dest == nullptr) return 0;
  if (OnTranslate) {
    const std::int32_t result = OnTranslate(const_cast<TDbfDataSet&>(*this), Src, Dest, ToOem);
    // The event answers the length it wrote, or -1 to have it measured by the terminator.
    return result == -1 ? static_cast<std::int32_t>(std::strlen(Dest)) : result;
  }
  if (const os::TByteTable* table = ToOem ? FToTableTable : FToAnsiTable) {
    // One pass that finds the end as it translates.
    std::int32_t length = 0;
    // One byte becomes one byte at the same index, so Src and Dest may be the same memory, as in
    // TDbfBlobStream::TranslateContent.
    for (; Src[length] != '\0'; ++length) Dest[length] = (*table)[static_cast<std::uint8_t>(Src[length])];
    Dest[length] = '\0';
    return length;
  }
  const auto sourceLength = static_cast<std::int32_t>(std::strlen(Src));
  // Same code page on both sides: a copy, without asking the converter.
  if (FTranslationMode == tmNoneNeeded || sourceLength == 0) {
    // The extra byte copies the terminator as well. memmove allows the two texts to overlap.
    if (Src != Dest) std::memmove(Dest, Src, static_cast<std::size_t>(sourceLength) + 1);
    return sourceLength;
  }
  const std::int32_t codePage = FDbfFile ? FDbfFile->UseCodePage() : 0;
  std::int32_t length = TranslateText(FTranslationMode, codePage, Src, Dest, ToOem);
  if (length <= 0) {
    // No converter for the table's code page: the text stays as it is rather than vanish.
    if (Src != Dest) std::memmove(Dest, Src, static_cast<std::size_t>(sourceLength));
    length = sourceLength;
  }
  // The conversion writes no terminator, and may write fewer bytes than it read.
  Dest[length] = '\0';
  return length;
}

bool TDbfDataSet::ReadTextDirectly(const TField& field, std::string& text) const {
  // A grid or a report reads every field of every record as text: this reads a plain text
  // field in one pass from the record buffer, without the copy and the second pass of
  // GetFieldData and Translate. Other kinds, calculated fields, a translation event and the
  // converters' code pages take that way.
  if (field.IsBlob()) return ReadsEmptyMemo(field, text);
  if (field.FieldNo() <= 0 || field.DataType() != ftString || OnTranslate || !FDbfFile || !Active()) return false;
  const os::TByteTable* table = field.Transliterate() ? FToAnsiTable : nullptr;
  // The field needs translation but has no byte table, so GetFieldData and Translate must do it
  // with the converter.
  if (field.Transliterate() && table == nullptr && FTranslationMode != tmNoneNeeded) return false;
  const TRecordBuffer current = CurrentBuffer();
  if (current == nullptr || field.FieldNo() > FDbfFile->FieldDefs().Count()) return false;
  const std::optional<std::string_view> stored =
      FDbfFile->StringFieldBytes(*FDbfFile->FieldDefs().GetItem(field.FieldNo() - 1), RecordOf(current));
  // No bytes to view here: false sends the caller the ordinary way, and text stays untouched.
  if (!stored) return false;
  // Read as a zero-terminated text, the value ends at a zero byte.
  CopyText(stored->substr(0, static_cast<std::size_t>(field.DataSize())), table, FToAnsiKeepsAscii, text);
  return true;
}

bool TDbfDataSet::ReadsEmptyMemo(const TField& field, std::string& text) const {
  // Most records have no memo: without a block there is nothing to read, and the field's
  // stream need not be made ready, as long as nobody holds it and it holds nothing of before
  // (then making it ready would change nothing anyone could see).
  const std::int32_t index = field.FieldNo() - 1;
  // Calculated fields give an index of -1, and the slots exist only after an opening.
  if (index < 0 || index >= static_cast<std::int32_t>(FBlobStreams.size()) || !FDbfFile) return false;
  if (const TBlobStreamPtr& slot = FBlobStreams[static_cast<std::size_t>(index)]) {
    const auto& stream = static_cast<const TDbfBlobStream&>(*slot);
    if (stream.RefCount() != 1 || stream.Dirty() || stream.MemoRecNo() != 0 || stream.Size() != 0) return false;
  }
  const TRecordBuffer current = CurrentBuffer();
  // Both a field without a value and a block number of 0 count as no memo; a positive number means
  // there is text to read.
  std::int32_t blockNo = 0;
  if (current == nullptr ||
      (FDbfFile->GetFieldData(index, ftInteger, RecordOf(current), &blockNo, true) && blockNo > 0))
    return false;
  text.clear();
  return true;
}

// Record numbers and counts.

std::int32_t TDbfDataSet::GetRecNo() const {
  if (!Active()) return 0;
  // While fields are being calculated, the record in work is in the calculation buffer, not the
  // active one.
  TRecordBuffer buffer = State() == dsCalcFields ? CalcBuffer() : TDataSet::ActiveBuffer();
  return buffer != nullptr ? BufferSequential(buffer) : 0;
}

void TDbfDataSet::SetRecNoValue(std::int32_t Value) {
  CheckBrowseMode();
  if (Value == GetRecNo()) return;
  // The scroll events enclose the move. The cursor goes first, and Resync then fetches the buffers
  // around its new place.
  DoBeforeScroll();
  FCursor->SetSequentialRecno(Value);
  CursorPosChanged();
  Resync(0);
  DoAfterScroll();
}

std::int32_t TDbfDataSet::GetRecordCount() const {
  // Takes the cursor's count without fetching anything; ExactRecordCount walks the records
  // instead.
  return FCursor ? FCursor->GetSequentialRecordCount() : 0;
}

std::int32_t TDbfDataSet::ExactRecordCount() {
  if (!Active() || !FCursor) return 0;
  // The physical number brings an index cursor back to the very same record.
  const std::int32_t saved = FCursor->GetPhysicalRecno();
  std::int32_t count = 0;
  // The walk goes through GetRecord, so hidden deleted records and those the filter refuses do not
  // count. It fills FTempBuffer, which leaves the visible buffers alone, and it reads the whole
  // table.
  FCursor->First();
  try {
    while (GetRecord(FTempBuffer.get(), gmNext, false) == grOK) ++count;
  } catch (...) {
    // The cursor returns to its record even when a filter handler throws during the walk.
    FCursor->SetPhysicalRecno(saved);
    throw;
  }
  FCursor->SetPhysicalRecno(saved);
  return count;
}

std::int32_t TDbfDataSet::PhysicalRecordCount() const {
  return FDbfFile ? FDbfFile->RecordCount() : 0;
}

std::int32_t TDbfDataSet::PhysicalRecNo() const {
  // A record being inserted has no physical number until it is written.
  if (!Active() || State() == dsInsert) return -1;
  TRecordBuffer buffer = TDataSet::ActiveBuffer();
  return buffer != nullptr ? BufferBookmark(buffer) : -1;
}

void TDbfDataSet::SetPhysicalRecNo(std::int32_t Value) {
  CheckBrowseMode();
  DoBeforeScroll();
  FCursor->SetPhysicalRecno(Value);
  CursorPosChanged();
  Resync(0);
  DoAfterScroll();
}

bool TDbfDataSet::IsDeleted() const {
  TRecordBuffer buffer = CurrentBuffer();
  // Without a current record the answer is true, so callers do not treat the absence as a live
  // record.
  return buffer == nullptr || RecordOf(buffer)[0] == '*';
}

bool TDbfDataSet::GetCanModify() const { return !FReadOnly && FDbfFile && FDbfFile->Mode() != pfReadOnly; }

// Files.

void TDbfDataSet::GetFileNames(std::vector<std::string>& Strings, TDbfFileNames Files) const {
  Strings.clear();
  // While closed, the table's name is the only one given, whatever Files asks for.
  if (!Active() || !FDbfFile) {
    Strings.push_back(FAbsolutePath + FTableName);
    return;
  }
  if ((Files & dfDbf) != 0) Strings.push_back(FDbfFile->FileName());
  if ((Files & dfMemo) != 0 && FDbfFile->MemoFile() != nullptr) {
    const std::string& memoName = FDbfFile->MemoFile()->FileName();
    // A memo without a file name or not yet on the disk is left out.
    if (!memoName.empty() && os::FileExists(memoName)) Strings.push_back(memoName);
  }
  if ((Files & dfIndex) != 0)
    for (TIndexFile* file : OpenIndexFiles(*FDbfFile)) Strings.push_back(file->FileName());
}

std::string TDbfDataSet::GetFileNames(TDbfFileNames Files) const {
  std::vector<std::string> names;
  GetFileNames(names, Files);
  std::string text;
  // Every name ends with a line feed, the last one too; no names give an empty text.
  for (const std::string& name : names) text += name + "\n";
  return text;
}
