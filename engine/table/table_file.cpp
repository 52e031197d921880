#include "engine/table/table_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/messages/dbf_error.h"
#include "engine/messages/language_driver_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/byte_order.h"
#include "engine/table/change_journal.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/dbase_memo_file.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/foxpro_memo_file.h"
#include "engine/table/foxpro_table_layout.h"
#include "engine/table/memo_file.h"
#include "engine/table/index_change.h"
#include "engine/table/language_drivers.h"
#include "engine/table/null_memo_file.h"
#include "engine/table/production_index_opener.h"
#include "engine/table/table_header_layout.h"
#include "engine/table/table_language.h"
#include "engine/table/table_change.h"
#include "engine/table/table_swap.h"
#include "engine/table/unmaintained_index_file.h"
#include "platform/os/case_mapping.h"
#include "platform/os/file_system.h"
#include "platform/os/local_time.h"


namespace {

using namespace table_layout;

constexpr std::int32_t kMaxFieldCount = 4095;
constexpr std::int32_t kMaxHeaderOrRecordSize = 65535;
constexpr std::size_t kLockStampSize = 8;
// The header lock serialises appends and auto-increment values.
constexpr std::int32_t kHeaderPage = 0;
// Picking a record number gives up after this many numbers held by others, instead of spinning
// forever on a file that refuses every lock.
constexpr std::int32_t kMaxAppendLockTries = 65536;

// Short names for the header offsets used throughout.
constexpr std::size_t kVersionOffset = kVersion;
constexpr std::size_t kDateOffset = kDate;
constexpr std::size_t kRecordCountOffset = kRecordCount;
constexpr std::size_t kHeaderSizeOffset = kHeaderSize;
constexpr std::size_t kRecordSizeOffset = kRecordSize;
constexpr std::size_t kMdxFlagOffset = kMdxFlag;
constexpr std::size_t kLanguageOffset = kLanguage;
constexpr std::size_t kLanguageNameOffset = kLanguageName;


}  // namespace

TDbfFile::TDbfFile() : FFieldDefs(std::make_unique<TDbfFieldDefs>()) {
  // Records read in index order hop about the file: held blocks save a read for most of them.
  SetHoldsRecordBlocks(true);
}

TDbfFile::~TDbfFile() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; the streams close on their own.
  }
  FIndexNames.clear();
  FMdxFile = nullptr;
  FIndexFiles.clear();
}

void TDbfFile::RaiseInvalidFile(const std::string& Reason) const {
  throw EDbfError(TDbErrorKind::InvalidTable, InvalidDbfFileMessage(FileName(), Reason), {FileName(), Reason});
}

void TDbfFile::SetDbfVersion(TXBaseVersion Value) {
  FDbfVersion = Value;
  FFieldDefs->SetDbfVersion(Value);
}

std::string TDbfFile::SiblingFileName(const char* Extension) const {
  // A table held in memory has no files beside it.
  return CompanionFileName(FileName(), Extension);
}

std::uint8_t TDbfFile::LanguageId() const {
  return HeaderSize() > static_cast<std::int32_t>(kLanguageOffset) ? Header()[kLanguageOffset] : 0;
}

std::string TDbfFile::LanguageStr() const {
  if (FDbfVersion != xBaseVII ||
      HeaderSize() < static_cast<std::int32_t>(kLanguageNameOffset + kLanguageNameSize))
    return std::string();
  const auto* name = reinterpret_cast<const char*>(Header() + kLanguageNameOffset);
  return std::string(name, strnlen(name, kLanguageNameSize));
}

void TDbfFile::Open() {
  if (Active()) return;
  FForceClose = false;
  // A rebuild of the table cut short is finished before anything of it is read.
  if (!FileName().empty() && FMode != pfMemoryCreate && FMode != pfMemoryOpen && !ModeCreatesFile(FMode))
    FinishTableSwap(FileName());
  OpenFile();
  try {
    OpenJournal();
  } catch (...) {
    Close();
    throw;
  }
  if (FileCreated()) return;
  try {
    // The first 32 bytes tell the level and the sizes of everything else.
    SetRecordSize(0);
    SetHeaderSize(32);
    // A file cut inside its first 32 bytes reads zeros for the sizes it lost: that is damage,
    // not a header that gives the sizes 0.
    if (CachedSize() > 0 && CachedSize() < static_cast<std::int64_t>(kShortMainHeader))
      RaiseInvalidFile(ShortTableFileReason(CachedSize()));
    TXBaseVersion version = VersionFromByte(Header()[kVersionOffset], Header()[kLanguageOffset]);
    if (version == xUnknown)
      RaiseInvalidFile(CachedSize() == 0 ? EmptyTableFileReason() : UnknownVersionReason(Header()[kVersionOffset]));
    SetDbfVersion(version);

    const std::int32_t recordSize = ReadLE16(Header() + kRecordSizeOffset);
    const std::int32_t headerSize = ReadLE16(Header() + kHeaderSizeOffset);
    if (recordSize == 0 || headerSize == 0) {
      SetHeaderSize(0);
      FForceClose = true;
      return;
    }
    const std::string problem = HeaderSizeProblem(version, headerSize, CachedSize());
    if (!problem.empty()) RaiseInvalidFile(problem);
    SetRecordSize(recordSize);
    SetHeaderSize(headerSize);
    if (const TXBaseVersion recognised = RecognisedVersion(version, Header(), headerSize); recognised != version) {
      version = recognised;
      SetDbfVersion(version);
    }

    DetermineCodePage();
    ReadFieldDescriptors();

    bool hasMemo = false;
    for (int i = 0; i < FFieldDefs->Count(); ++i) hasMemo = hasMemo || FFieldDefs->GetItem(i)->IsBlob();
    if (hasMemo) OpenMemoFile();
    // Changes in shared use take FoxPro's record, header and file locks beside ours.
    SetForeignLockBase(version == xFoxPro ? kFoxProLockBase : 0);
    const bool dropIndexLink = version == xFoxPro ? (Header()[kMdxFlagOffset] & kFoxStructuralIndex) != 0 && OpenStructuralIndex()
                                                  : Header()[kMdxFlagOffset] != 0 && OpenProductionIndex();
    // A count beyond the records the file holds comes down to them, and the memo bit follows
    // the fields, as dBase has them on every opening (records behind the count stay uncounted:
    // the count is what other programs read). Another program may be changing the header right now: in a shared mode the
    // corrections go to the file only under the header lock, on the header read again under it,
    // and only when the lock is free at once; otherwise they stay in memory.
    auto correct = [&] {
      WriteLE32(Header() + kRecordCountOffset, static_cast<std::uint32_t>(RecordCount()));
      if (version != xFoxPro) {
        if (hasMemo)
          Header()[kVersionOffset] |= 0x80;
        else
          Header()[kVersionOffset] &= 0x7F;
      }
      if (dropIndexLink) Header()[kMdxFlagOffset] = version == xFoxPro ? Header()[kMdxFlagOffset] & ~kFoxStructuralIndex : 0;
    };
    // A table only read keeps its header (and its date) as it is: the header is written only
    // when a correction changes it.
    const std::uint8_t versionByte = Header()[kVersionOffset];
    const bool memoBitWrong = version != xFoxPro && ((versionByte & 0x80) != 0) != hasMemo;
    const bool stamp = dropIndexLink || memoBitWrong ||
                       ReadLE32(Header() + kRecordCountOffset) != static_cast<std::uint32_t>(RecordCount());
    auto tryHeaderLock = [this]() -> std::optional<TPageLock> {
      try {
        return TPageLock::TryPage(*this, kHeaderPage);
      } catch (const EDbfError&) {
        return std::nullopt;  // a lock the system refuses only keeps the corrections in memory
      }
    };
    if (FMode == pfReadOnly || !NeedLocks()) {
      correct();
      if (stamp) WriteHeader();
    } else if (!stamp) {
      correct();
    } else if (std::optional<TPageLock> lock = tryHeaderLock()) {
      LoadHeader();
      correct();
      WriteHeader();
      if (WriteError()) {
        ResetError();
        throw EDbfWriteError(kMsgWriteError);
      }
    } else {
      correct();
    }
    for (const auto& index : FIndexFiles) index->Open();
  } catch (...) {
    // A rejected file is left exactly as it was found.
    SetHeaderModified(false);
    Close();
    throw;
  }
}

void TDbfFile::ReadFieldDescriptors() {
  FFieldDefs->Clear();
  FLockField = nullptr;
  FNullField = nullptr;
  FAutoIncPresent = false;
  FLockUserLen = 0;

  const TXBaseVersion version = FDbfVersion;
  const std::vector<TDescriptor> descriptors = DecodeDescriptors(Header(), HeaderSize(), version);
  if (descriptors.empty()) RaiseInvalidFile(HeaderTooSmallReason(HeaderSize(), DescriptorsEnd(version, 1) + 1));
  const auto read = static_cast<std::int32_t>(descriptors.size());
  if (read > kMaxFieldCount) throw EDbfError(InvalidFieldCountMessage(read));
  const std::int32_t position = DescriptorsEnd(version, descriptors.size());
  const bool wideCharacters = CountsWideCharacters(descriptors, version, RecordSize());

  std::int32_t offset = 1;
  for (const TDescriptor& d : descriptors) {
    const std::string name = StoredFieldName(d.Name);
    const std::int32_t size = StoredFieldSize(d, wideCharacters);
    const std::int32_t precision = wideCharacters && IsCharacterField(d) ? 0 : d.Decimals;

    TDbfFieldDef* field = FFieldDefs->AddFieldDef();
    field->SetFieldName(name);
    field->SetOffset(offset);
    field->SetSize(size);
    field->SetPrecision(precision);
    field->SetAutoInc(static_cast<std::int32_t>(d.AutoInc));
    if (version == xFoxPro) {
      field->SetFoxFlags(d.FoxFlags);
      field->SetAutoIncStep(d.AutoIncStep);
    }
    field->SetNativeFieldType(d.Letter);
    if (field->IsAutoInc()) FAutoIncPresent = true;
    if (name.empty()) RaiseInvalidFile(FieldWithoutNameReason(FFieldDefs->Count()));
    if (field->FieldType() == ftUnknown) RaiseInvalidFile(UnknownFieldTypeReason(name, static_cast<std::uint8_t>(d.Letter)));
    // The next field starts where the stored size says, also when that size is beyond what the
    // engine would give such a field (other programs write numbers 24 or 30 wide).
    field->SetStoredSize(size);
    // A number's decimals are checked against its stored width.
    if (field->IsTextNumber()) field->SetPrecision(precision);
    // Bookkeeping fields are written whole: one whose descriptor gives it fewer bytes than its
    // type's size (damage) is ordinary data, as is a lock field narrower than its stamp.
    const bool whole = field->StoredSize() == field->Size();
    if (name == "_DBASELOCK") {
      if (whole && field->Size() >= static_cast<std::int32_t>(kLockStampSize)) {
        FLockField = field;
        field->SetIsLockField(true);
      }
    } else if (name == "_NULLFLAGS" && whole) {
      FNullField = field;
    }
    offset += size;
  }
  const std::int32_t nullPosition = FFieldDefs->AssignNullBits();

  // Every field must lie inside the record, or reading it would run past the record buffer.
  if (offset > RecordSize()) RaiseInvalidFile(FieldsBeyondRecordReason(offset, RecordSize()));
  // The null flags must hold a bit for every nullable field.
  if (FNullField != nullptr && nullPosition > FNullField->Size() * 8)
    RaiseInvalidFile(TooFewNullFlagsReason(FNullField->Size() * 8, nullPosition));
  if (FLockField != nullptr) {
    FLockUserLen = std::min<std::int32_t>(FLockField->Size() - static_cast<std::int32_t>(kLockStampSize),
                                          static_cast<std::int32_t>(LockUserName().size()));
  }
  if (version == xBaseVII) {
    // Field properties follow the terminator.
    const std::int32_t start = position + 1;
    if (HeaderSize() - start > 16) ReadFieldProperties(start);
  }
}

void TDbfFile::ReadFieldProperties(std::int32_t Position) {
  const std::uint8_t* block = Header() + Position;
  const std::int32_t available = HeaderSize() - Position;
  const std::int32_t entryCount = ReadLE16(block);
  const std::int32_t firstEntry = ReadLE16(block + 2);
  constexpr std::int32_t kEntrySize = 15;
  for (std::int32_t i = 0; i < entryCount; ++i) {
    const std::int32_t at = firstEntry + i * kEntrySize;
    if (at < 0 || at + kEntrySize > available) break;
    const std::uint8_t* entry = block + at;
    const std::int32_t fieldNumber = ReadLE16(entry + 2);
    if (fieldNumber == 0 || fieldNumber > FFieldDefs->Count()) continue;
    TDbfFieldDef* field = FFieldDefs->GetItem(fieldNumber - 1);
    const std::uint8_t kind = entry[4];
    const std::int32_t dataOffset = ReadLE16(entry + 11);
    const std::int32_t dataLength = ReadLE16(entry + 13);
    if (kind == 1) {
      field->SetRequired(true);
      continue;
    }
    if (kind < 2 || kind > 4) continue;
    if (dataOffset + dataLength > available || field->Size() <= 0) continue;
    field->AllocBuffers();
    std::uint8_t* target = kind == 2 ? field->MinBuf() : kind == 3 ? field->MaxBuf() : field->DefaultBuf();
    const std::int32_t length = std::min(dataLength, field->Size());
    std::memcpy(target, block + dataOffset, static_cast<std::size_t>(length));
    if (kind == 2) field->SetHasMin(true);
    if (kind == 3) field->SetHasMax(true);
    if (kind == 4) field->SetHasDefault(true);
  }
}

void TDbfFile::FinishCreate(TDbfFieldDefs& AFieldDefs, std::int32_t MemoSize) {
  const TXBaseVersion version = FDbfVersion;
  const bool level7 = version == xBaseVII;
  const std::int32_t mainSize = MainHeaderSize(version);
  const std::int32_t descriptorSize = DescriptorSize(version);
  bool hasMemo = false;
  try {
    if (version == xFoxPro) {
      AFieldDefs.SetDbfVersion(version);
      foxpro_layout::PrepareFields(AFieldDefs);
    }
    const std::int32_t fieldCount = AFieldDefs.Count();
    if (fieldCount < 1 || fieldCount > kMaxFieldCount) throw EDbfError(InvalidFieldCountMessage(fieldCount));
    std::int64_t recordSize = 1;
    for (int i = 0; i < fieldCount; ++i) recordSize += AFieldDefs.GetItem(i)->Size();
    const std::int64_t headerSize = static_cast<std::int64_t>(descriptorSize) * fieldCount + mainSize + 1 +
                                    (version == xFoxPro ? kFoxProBacklinkSize : 0);
    if (recordSize > kMaxHeaderOrRecordSize || headerSize > kMaxHeaderOrRecordSize)
      throw EDbfError(kMsgTableTooLarge);

    SetRecordSize(0);
    SetHeaderSize(mainSize);
    std::memset(Header(), 0, static_cast<std::size_t>(mainSize));
    ApplyCreateLanguage();
    Header()[kVersionOffset] = level7 ? 0x04 : version == xFoxPro ? foxpro_layout::VersionByte(AFieldDefs) : 0x03;

    FFieldDefs->Clear();
    FFieldDefs->SetDbfVersion(version);
    std::vector<std::uint8_t> descriptor(static_cast<std::size_t>(descriptorSize));
    std::int32_t offset = 1;
    for (int i = 0; i < fieldCount; ++i) {
      TDbfFieldDef* source = AFieldDefs.GetItem(i);
      if (FCopyDateTimeAsString && source->FieldType() == ftDateTime) {
        source->SetFieldType(ftString);
        source->SetSize(22);
      }
      source->SetFieldName(StoredFieldName(source->FieldName()));
      source->SetOffset(offset);

      TDescriptor image;
      image.Name = source->FieldName();
      image.Letter = source->NativeFieldType();
      image.Size = source->Size();
      image.Decimals = source->Precision();
      const char letter = image.Letter;
      if (version == xFoxPro && letter == 'C') {
        image.Decimals = (image.Size >> 8) & 0xFF;
        image.Size &= 0xFF;
      }
      if (level7) image.AutoInc = static_cast<std::uint32_t>(source->AutoInc());
      if (version == xFoxPro) {
        image.FoxOffset = offset;
        image.FoxFlags = source->FoxFlags();
        if (source->IsAutoInc()) {
          // Visual FoxPro counts from 1 by 1 unless told otherwise.
          if (source->AutoInc() <= 0) source->SetAutoInc(1);
          if (source->AutoIncStep() <= 0) source->SetAutoIncStep(1);
          image.AutoInc = static_cast<std::uint32_t>(source->AutoInc());
          image.AutoIncStep = static_cast<std::uint8_t>(source->AutoIncStep());
        }
        if (image.Name == "_NULLFLAGS") image.Name = foxpro_layout::kNullFlagsStoredName;
      }
      EncodeDescriptor(image, version, descriptor.data());
      hasMemo = hasMemo || source->IsBlob();

      TDbfFieldDef* copy = FFieldDefs->AddFieldDef();
      copy->Assign(*source);
      copy->SetOffset(offset);
      // The copy keeps the next value its descriptor holds, so that appends continue from it.
      WriteAt(descriptor.data(), descriptorSize, DescriptorPosition(version, i));
      offset += source->Size();
    }
    const std::uint8_t terminator = kHeaderTerminator;
    WriteAt(&terminator, 1, DescriptorPosition(version, fieldCount));

    if (hasMemo) {
      std::uint8_t& versionByte = Header()[kVersionOffset];
      if (version == xBaseIII)
        versionByte |= 0x80;
      else if (version == xBaseIV || level7)
        versionByte |= 0x88;
    }
    WriteLE16(Header() + kHeaderSizeOffset, static_cast<std::uint16_t>(headerSize));
    WriteLE16(Header() + kRecordSizeOffset, static_cast<std::uint16_t>(offset));
    // The image is still the main header alone: the end byte waits for the full header.
    FSkipEndOfFileMark = true;
    WriteHeader();
    FSkipEndOfFileMark = false;
  } catch (...) {
    SwitchToStoredSizes();
    throw;
  }
  SwitchToStoredSizes();
  // The header goes to the file now, whatever the mode: a write that fails must reach the
  // caller, not vanish when the file is closed.
  StoreHeader();
  if (WriteError()) {
    ResetError();
    throw EDbfWriteError(kMsgWriteError);
  }
  ReadLockAndNullFields();
  if (hasMemo && !FMemoFile) CreateMemoFile(MemoSize);
}

void TDbfFile::SwitchToStoredSizes() {
  if (HeaderSize() < 12) return;
  const std::int32_t recordSize = ReadLE16(Header() + kRecordSizeOffset);
  const std::int32_t headerSize = ReadLE16(Header() + kHeaderSizeOffset);
  SetRecordSize(recordSize);
  if (headerSize > 0) SetHeaderSize(headerSize);
  WriteHeader();
}

void TDbfFile::ReadLockAndNullFields() {
  FLockField = nullptr;
  FNullField = nullptr;
  FAutoIncPresent = false;
  FLockUserLen = 0;
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TDbfFieldDef* field = FFieldDefs->GetItem(i);
    if (field->IsAutoInc()) FAutoIncPresent = true;
    if (field->FieldName() == "_DBASELOCK" && field->Size() >= static_cast<std::int32_t>(kLockStampSize)) {
      FLockField = field;
      field->SetIsLockField(true);
    } else if (field->FieldName() == "_NULLFLAGS") {
      FNullField = field;
    }
  }
  if (FLockField != nullptr) {
    FLockUserLen = std::min<std::int32_t>(FLockField->Size() - static_cast<std::int32_t>(kLockStampSize),
                                          static_cast<std::int32_t>(LockUserName().size()));
  }
}

void TDbfFile::WriteHeader() {
  if (HeaderSize() < static_cast<std::int32_t>(kRecordCountOffset)) return;
  // A read-only table cannot take the write; its header stays as the file has it.
  if (FMode == pfReadOnly) {
    SetHeaderModified(false);
    return;
  }
  const os::TLocalTime now = os::LocalTime();
  Header()[kDateOffset] = static_cast<std::uint8_t>((now.FYear - 1900) & 0xFF);
  Header()[kDateOffset + 1] = static_cast<std::uint8_t>(now.FMonth);
  Header()[kDateOffset + 2] = static_cast<std::uint8_t>(now.FDay);
  TPagedFile::WriteHeader();
  if (FSkipEndOfFileMark) return;
  const std::uint8_t endOfFile = kEndOfFile;
  WriteAt(&endOfFile, 1, CalcPageOffset(RecordCount() + 1));
}

void TDbfFile::SetRecordSize(std::int32_t NewSize) {
  if (NewSize != RecordSize()) {
    if (NewSize > 0)
      FPrevBuffer.assign(static_cast<std::size_t>(NewSize), 0);
    else
      FPrevBuffer.clear();
    FDefaultBuffer.clear();
  }
  TPagedFile::SetRecordSize(NewSize);
}

void TDbfFile::Close() {
  if (!Active()) return;
  const bool alone = !IsSharedAccess();
  // Shared, the journal is opened only under the header lock: holding it, the last writer
  // with the journal open may remove its file.
  if (!alone && FChangeJournal)
    if (const std::optional<TPageLock> lock = TryHeaderLock()) FChangeJournal->RemoveUnusedFile();
  {
    // What closing writes (a header and index blocks held back while the files were ours alone)
    // is a change of its own, or ends the batch written behind; a shared file has written
    // everything already.
    if (FChangeJournal) FChangeJournal->SetBatching(false);
    std::optional<TTableChange> change;
    if (alone && FChangeJournal) change.emplace(*this);
    for (const auto& index : FIndexFiles) index->Close();
    FMemoFile.reset();
    CloseFile();
  }
  if (FChangeJournal) {
    if (alone) FChangeJournal->RemoveIdleFile();
    FChangeJournal.reset();
  }
  if (FMdxFile != nullptr) {
    TTableIndexFile* mdx = FMdxFile;
    FMdxFile = nullptr;
    std::erase_if(FIndexNames, [mdx](const auto& entry) { return entry.second == mdx; });
    std::erase_if(FIndexFiles, [mdx](const auto& file) { return file.get() == mdx; });
  }
  FPrevBuffer.clear();
  FDefaultBuffer.clear();
  if (HeaderSize() > static_cast<std::int32_t>(kLanguageOffset)) Header()[kLanguageOffset] = 0;
  FFileLangId = 0;
}

void TDbfFile::SetBufferAhead(bool NewValue) {
  // The changes written behind are one (a batch) that ends with the buffer: its records, index
  // blocks and the count they wait for reach the files together, in large pieces.
  const bool batched = !NewValue && FChangeJournal && FChangeJournal->Batching();
  if (batched) {
    FChangeJournal->SetBatching(false);
    FChangeJournal->Begin();
  }
  TPagedFile::SetBufferAhead(NewValue);
  for (const auto& index : FIndexFiles) index->SetWriteBehind(NewValue && !IsSharedAccess());
  if (batched) {
    StoreHeader();
    // Undone whole; the owner finds the error as after a failed write of the buffer.
    if (!FChangeJournal->End()) NoteWriteError();
  }
  // A change under way (a bulk append's) covers the buffer already.
  if (NewValue && FChangeJournal && !IsSharedAccess() && !FChangeJournal->InChange()) FChangeJournal->SetBatching(true);
}

void TDbfFile::TryExclusive() {
  TPagedFile::TryExclusive();
  if (IsSharedAccess()) return;
  for (const auto& index : FIndexFiles) index->TryExclusive();
  if (FMemoFile) FMemoFile->TryExclusive();
}

void TDbfFile::EndExclusive() {
  // A batch written behind ends while the files are still ours alone.
  const bool batched = FChangeJournal && FChangeJournal->Batching() && TempMode() != pfNone;
  if (batched) SetBufferAhead(false);
  // Held alone, nobody else can have the journal open: its file goes while that holds.
  if (FChangeJournal && !IsSharedAccess() && TempMode() != pfNone) FChangeJournal->RemoveIdleFile();
  for (const auto& index : FIndexFiles) index->EndExclusive();
  if (FMemoFile) FMemoFile->EndExclusive();
  TPagedFile::EndExclusive();
  if (batched) SetBufferAhead(true);
}

void TDbfFile::AttachToJournal(TTableIndexFile& Index) {
  if (!FChangeJournal) return;
  // The index engine's files are paged files; another implementation takes no part.
  if (auto* paged = dynamic_cast<TPagedFile*>(&Index)) FChangeJournal->Attach(*paged);
}

void TDbfFile::OpenJournal() {
  FChangeJournal.reset();
  FRecoveryNote.clear();
  FChangeHoldsHeader = false;
  if (FileName().empty() || FMode == pfMemoryCreate || FMode == pfMemoryOpen || FMode == pfReadOnly) return;
  const std::string journalName = TChangeJournal::NameFor(FileName());
  if (FileCreated()) {
    // A journal beside a table made just now belongs to an earlier table of that name. A new
    // table has nothing to undo: whoever makes it (a rebuild) puts it in place whole or not.
    if (os::FileExists(journalName)) os::DeleteFile(journalName);
    return;
  }
  FChangeJournal = std::make_unique<TChangeJournal>(FileName());
  FChangeJournal->SetSynchronous(FSynchronous);
  FChangeJournal->Attach(*this);
  if (!NeedLocks()) {
    UndoInterruptedChange();
  } else {
    // In shared use the journal is only ours to play back while we hold the header lock; when
    // another holds it, the first change of ours takes care of it.
    if (const std::optional<TPageLock> lock = TryHeaderLock()) UndoInterruptedChange();
  }
}

std::optional<TPageLock> TDbfFile::TryHeaderLock() {
  try {
    return TPageLock::TryPage(*this, kHeaderPage);
  } catch (const EDbfError&) {
    return std::nullopt;
  }
}

void TDbfFile::UndoInterruptedChange() {
  if (!FChangeJournal || !FChangeJournal->Interrupted()) return;
  const TJournalUndo undo = TChangeJournal::UndoInterrupted(FChangeJournal->FileName(), FChangeJournal->AttachedStreams());
  if (!undo.Undone)
    throw EDbfError(InterruptedChangeNotUndoneMessage(FileName(), FChangeJournal->FileName()));
  FRecoveryNote = InterruptedChangeUndoneNote(FileName(), undo.Files.size());
  if (DbfGlobals().OnChangeUndone()) DbfGlobals().OnChangeUndone()(FRecoveryNote);
  // Everything read from the files before may be what the interrupted change left.
  AfterRollback();
  if (FMemoFile) FMemoFile->AfterRollback();
  for (const auto& index : FIndexFiles)
    if (auto* paged = dynamic_cast<TPagedFile*>(index.get())) paged->AfterRollback();
}

void TDbfFile::DetachJournal() {
  // The journal names its files: once other files have taken those names, it must not play
  // anything back into them.
  FChangeJournal.reset();
}

void TDbfFile::SetSynchronous(bool Value) {
  FSynchronous = Value;
  if (FChangeJournal) FChangeJournal->SetSynchronous(Value);
}

void TDbfFile::AfterRollback() {
  TPagedFile::AfterRollback();
  // The next values of counting fields are the header's again.
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TDbfFieldDef* field = FFieldDefs->GetItem(i);
    if (!field->IsAutoInc() || field->Size() < 4) continue;
    const std::int64_t position = AutoIncPosition(i);
    if (position + 4 <= HeaderSize()) field->SetAutoInc(static_cast<std::int32_t>(ReadLE32(Header() + position)));
  }
}

std::int64_t TDbfFile::ChangeStartSize(std::int64_t FileSize) {
  // The end mark behind the counted records is no record: the next append writes over it, and a
  // table without it reads the same.
  const std::int64_t countedEnd = CalcPageOffset(HeaderRecordCount() + 1);
  return FileSize == countedEnd + 1 ? countedEnd : FileSize;
}

void TDbfFile::SetLockWaitOfFiles(std::chrono::milliseconds Value) {
  SetLockWait(Value);
  if (FMemoFile) FMemoFile->SetLockWait(Value);
  for (const auto& index : FIndexFiles)
    if (auto* paged = dynamic_cast<TPagedFile*>(index.get())) paged->SetLockWait(Value);
}

void TDbfFile::AddIndexFile(std::unique_ptr<TTableIndexFile> AIndexFile, bool Production) {
  TTableIndexFile* file = AIndexFile.get();
  if (auto* paged = dynamic_cast<TPagedFile*>(file)) paged->SetLockWait(LockWait());
  AttachToJournal(*file);
  std::vector<std::string> names;
  file->GetIndexNames(names);
  FIndexFiles.push_back(std::move(AIndexFile));
  for (auto& name : names) FIndexNames.emplace_back(std::move(name), file);
  if (Production) FMdxFile = file;
}

std::unique_ptr<TTableIndexFile> TDbfFile::RemoveIndexFile(TTableIndexFile* AIndexFile) {
  const auto found = std::find_if(FIndexFiles.begin(), FIndexFiles.end(),
                                  [AIndexFile](const auto& file) { return file.get() == AIndexFile; });
  if (found == FIndexFiles.end()) return nullptr;
  std::unique_ptr<TTableIndexFile> removed = std::move(*found);
  FIndexFiles.erase(found);
  if (auto* paged = dynamic_cast<TPagedFile*>(removed.get()); paged != nullptr && FChangeJournal)
    FChangeJournal->Detach(*paged);
  std::erase_if(FIndexNames, [AIndexFile](const auto& entry) { return entry.second == AIndexFile; });
  if (FMdxFile == AIndexFile) FMdxFile = nullptr;
  return removed;
}

void TDbfFile::AddIndexName(const std::string& AIndexName, TTableIndexFile* AIndexFile) {
  FIndexNames.emplace_back(AIndexName, AIndexFile);
}

void TDbfFile::RemoveIndexName(const std::string& AIndexName) {
  const std::string wanted = os::AnsiUpper(AIndexName);
  std::erase_if(FIndexNames, [&wanted](const auto& entry) { return os::AnsiUpper(entry.first) == wanted; });
}

void TDbfFile::SetMdxFlag(bool Value) {
  std::uint8_t& flags = Header()[kMdxFlagOffset];
  if (FDbfVersion == xFoxPro) {
    // FoxPro keeps more flags in the byte (a memo file, a database container): only the
    // structural CDX's changes.
    flags = static_cast<std::uint8_t>(Value ? flags | kFoxStructuralIndex : flags & ~kFoxStructuralIndex);
  } else {
    flags = Value ? 1 : 0;
  }
  WriteHeader();
}

bool TDbfFile::MdxFlag() const {
  if (HeaderSize() <= static_cast<std::int32_t>(kMdxFlagOffset)) return false;
  const std::uint8_t flags = Header()[kMdxFlagOffset];
  return FDbfVersion == xFoxPro ? (flags & kFoxStructuralIndex) != 0 : flags != 0;
}

TTableIndexFile* TDbfFile::GetIndexByName(const std::string& AIndexName) const {
  const std::string wanted = os::AnsiUpper(AIndexName);
  for (const auto& [name, file] : FIndexNames)
    if (os::AnsiUpper(name) == wanted) return file;
  return nullptr;
}

void TDbfFile::StampLockField(std::uint8_t* Buffer) {
  if (FLockField == nullptr) return;
  std::uint8_t* field = Buffer + FLockField->Offset();
  const std::uint16_t counter = static_cast<std::uint16_t>(ReadLE16(field) + 1);
  WriteLE16(field, counter);
  const os::TLocalTime now = os::LocalTime();
  field[2] = static_cast<std::uint8_t>(now.FHour);
  field[3] = static_cast<std::uint8_t>(now.FMinute);
  field[4] = static_cast<std::uint8_t>(now.FSecond);
  field[5] = static_cast<std::uint8_t>((now.FYear - 1900) & 0xFF);
  field[6] = static_cast<std::uint8_t>(now.FMonth);
  field[7] = static_cast<std::uint8_t>(now.FDay);
  const std::size_t rest = static_cast<std::size_t>(FLockField->Size()) - kLockStampSize;
  std::memset(field + kLockStampSize, ' ', rest);
  std::memcpy(field + kLockStampSize, LockUserName().data(),
              std::min<std::size_t>(static_cast<std::size_t>(std::max(FLockUserLen, 0)), rest));
}

void TDbfFile::BuildDefaultBuffer() {
  const std::size_t size = static_cast<std::size_t>(RecordSize());
  FDefaultBuffer.assign(size + 1, ' ');
  if (FNullField != nullptr) {
    // A new record holds nulls, and empty varchars (their length byte 0); bits no field has
    // stay clear.
    std::memset(FDefaultBuffer.data() + FNullField->Offset(), 0, static_cast<std::size_t>(FNullField->Size()));
    for (int i = 0; i < FFieldDefs->Count(); ++i) {
      const TDbfFieldDef* field = FFieldDefs->GetItem(i);
      SetNullFlagsBit(field->NullPosition(), true, FDefaultBuffer.data());
      SetNullFlagsBit(field->VarLengthPosition(), true, FDefaultBuffer.data());
    }
  }
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    const TDbfFieldDef* field = FFieldDefs->GetItem(i);
    const char letter = field->NativeFieldType();
    // Binary fields start as zeros ("no value"); spaces would read as a date in the year
    // 1470954 in a 'T' field or as 6e-154 in a level-25 'B' field.
    const bool binary = letter == '+' || letter == '0' || letter == '@' || letter == 'I' || letter == 'O' ||
                        letter == 'Y' || letter == 'T' || (letter == 'B' && FDbfVersion == xFoxPro) ||
                        (field->IsBlob() && field->Size() == 4) || field->IsVarLength();
    if (binary && field != FNullField)
      std::memset(FDefaultBuffer.data() + field->Offset(), 0, static_cast<std::size_t>(field->StoredSize()));
  }
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    const TDbfFieldDef* field = FFieldDefs->GetItem(i);
    if (!field->HasDefault() || field->DefaultBuf() == nullptr) continue;
    std::memcpy(FDefaultBuffer.data() + field->Offset(), field->DefaultBuf(),
                static_cast<std::size_t>(std::min({field->Size(), field->StoredSize(), field->AllocSize()})));
    if (FNullField != nullptr && field->NullPosition() >= 0) {
      std::uint8_t& flags = FDefaultBuffer[static_cast<std::size_t>(FNullField->Offset() + field->NullPosition() / 8)];
      flags = static_cast<std::uint8_t>(flags & ~(1u << (field->NullPosition() % 8)));
    }
  }
}

void TDbfFile::InitRecord(std::uint8_t* DestBuf) {
  if (FDefaultBuffer.empty()) BuildDefaultBuffer();
  std::memcpy(DestBuf, FDefaultBuffer.data(), static_cast<std::size_t>(RecordSize()));
}

void TDbfFile::ApplyAutoIncToBuffer(std::uint8_t* DestBuf) {
  if (!FAutoIncPresent) return;
  // In a shared mode the caller holds the header lock and has read the header again under it,
  // so the image holds the last value any program took.
  const bool shared = NeedLocks();
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TDbfFieldDef* field = FFieldDefs->GetItem(i);
    if (!field->IsAutoInc() || field->Size() < 4) continue;
    const bool foxPro = FDbfVersion == xFoxPro;
    const std::int64_t position = AutoIncPosition(i);
    const bool inHeader = position + 4 <= HeaderSize();
    std::uint32_t next = static_cast<std::uint32_t>(field->AutoInc());
    if (shared && inHeader) next = ReadLE32(Header() + position);
    const std::uint32_t step = foxPro ? static_cast<std::uint32_t>(std::max(field->AutoIncStep(), 1)) : 1;
    // Level 25 keeps integers little-endian, level 7 big-endian with the top bit inverted.
    if (foxPro)
      WriteLE32(DestBuf + field->Offset(), next);
    else
      WriteBE32(DestBuf + field->Offset(), next ^ 0x80000000u);
    field->SetAutoInc(static_cast<std::int32_t>(next + step));
    if (inHeader) WriteLE32(Header() + position, next + step);
  }
}

std::int64_t TDbfFile::AutoIncPosition(std::int32_t Column) const {
  return DescriptorPosition(FDbfVersion, Column) +
         static_cast<std::int64_t>(FDbfVersion == xFoxPro ? kShortFoxAutoInc : kLevel7AutoInc);
}

void TDbfFile::SetNextAutoInc(std::int32_t Column, std::int32_t Value) {
  if (Column < 0 || Column >= FFieldDefs->Count() || !FFieldDefs->GetItem(Column)->IsAutoInc()) return;
  FFieldDefs->GetItem(Column)->SetAutoInc(Value);
  const std::int64_t position = AutoIncPosition(Column);
  if (position + 4 <= HeaderSize()) WriteLE32(Header() + position, static_cast<std::uint32_t>(Value));
}

std::optional<TPageLock> TDbfFile::LockHeaderForChange() {
  if (!NeedLocks()) return std::nullopt;
  if (FChangeHoldsHeader) {
    LoadHeader();
    return std::nullopt;
  }
  std::optional<TPageLock> lock(std::in_place, *this, kHeaderPage, true);
  LoadHeader();
  return lock;
}

TPageLock TDbfFile::LockNewRecord() {
  // Called under the header lock: a number another program holds is one that program (not
  // taking the header lock) is writing, so the first free number behind the counted records is
  // ours; bytes there that no header counts are no record and are written over.
  std::int32_t newRecNo = RecordCount() + 1;
  for (std::int32_t tries = 0; tries < kMaxAppendLockTries; ++tries) {
    std::optional<TPageLock> lock = TPageLock::TryPage(*this, newRecNo);
    if (lock) {
      const std::int32_t count = RecordCount();
      if (count < newRecNo) return std::move(*lock);
      newRecNo = count + 1;
    } else {
      ++newRecNo;
    }
  }
  throw EDbfError(TDbErrorKind::RecordLocked, kMsgRecordLocked);
}

void TDbfFile::CheckCanChange() const {
  for (const auto& index : FIndexFiles) {
    std::string refusal = index->ChangeRefusal();
    if (!refusal.empty()) throw EDbfError(TDbErrorKind::IndexNotMaintained, refusal);
  }
}

std::vector<std::string> TDbfFile::ChangeRefusals() const {
  std::vector<std::string> refusals;
  for (const auto& index : FIndexFiles) {
    std::string refusal = index->ChangeRefusal();
    if (!refusal.empty()) refusals.push_back(std::move(refusal));
  }
  return refusals;
}

std::int32_t TDbfFile::Insert(std::uint8_t* Buffer) {
  CheckCanChange();
  // While appending, the slot behind the counted records belongs to whoever appends there: an
  // end byte written into it would land in another program's record. The new record ends the
  // file instead; the next header write outside an append puts the end byte back.
  struct TEndMarkPause {
    bool& Flag;
    explicit TEndMarkPause(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TEndMarkPause() { Flag = false; }
  } pause(FSkipEndOfFileMark);
  TTableChange tableChange(*this);

  // The whole append runs under the header lock: the record goes in first, and the count
  // (with the auto-increment values) follows only once the record is in the file, so a failed
  // write can be taken back before any other program has counted the record.
  const std::optional<TPageLock> headerLock = LockHeaderForChange();
  const std::vector<std::uint8_t> headerBefore(Header(), Header() + HeaderSize());
  std::vector<std::int32_t> autoIncBefore;
  for (int i = 0; i < FFieldDefs->Count(); ++i) autoIncBefore.push_back(FFieldDefs->GetItem(i)->AutoInc());
  auto restoreHeaderImage = [&] {
    std::copy(headerBefore.begin(), headerBefore.end(), Header());
    for (int i = 0; i < FFieldDefs->Count(); ++i) FFieldDefs->GetItem(i)->SetAutoInc(autoIncBefore[static_cast<std::size_t>(i)]);
  };

  TPageLock recordLock = LockNewRecord();
  const std::int32_t newRecNo = recordLock.PageNo();
  ApplyAutoIncToBuffer(Buffer);
  const TIndexChange change{ickInsert, newRecNo, nullptr, Buffer};
  try {
    CarryToIndexFiles(FIndexFiles, change);
  } catch (...) {
    restoreHeaderImage();
    throw;
  }

  StampLockField(Buffer);
  WriteRecord(newRecNo, Buffer);
  if (!WriteError()) {
    WriteLE32(Header() + kRecordCountOffset, static_cast<std::uint32_t>(newRecNo));
    WriteHeader();
    StoreCountAtOnce();
  }
  if (WriteError()) {
    ResetError();
    UndoInIndexFiles(FIndexFiles, change, FIndexFiles.size());
    // Nothing of the record may stay: a part of it would be counted by the next program that
    // works the count out from the file's size. A record behind it (written by a program that
    // appends without the header lock) keeps the file as long as it is.
    const std::int64_t recordStart = CalcPageOffset(newRecNo);
    const std::int64_t size = Stream() ? FileSize() : -1;
    if (size > recordStart && size <= recordStart + RecordSize()) CutFileAt(recordStart);
    restoreHeaderImage();
    // A header write that failed halfway is put back whole.
    if (NeedLocks()) WriteHeader();
    StoreCountAtOnce();
    ResetError();
    throw EDbfWriteError(kMsgWriteError);
  }
  try {
    tableChange.Commit();
  } catch (...) {
    // The files are as before the append: so are the header image and the counters (as before
    // the batch written behind that the append was part of, if it was).
    if (tableChange.Outermost()) restoreHeaderImage();
    throw;
  }
  return newRecNo;
}

void TDbfFile::LockRecord(std::int32_t RecNo, std::uint8_t* Buffer) {
  // An edit that could never be stored is refused before the lock stamp is written.
  CheckCanChange();
  TPageLock lock(*this, RecNo, false);
  ReadRecord(RecNo, Buffer);
  if (!FPrevBuffer.empty()) std::memcpy(FPrevBuffer.data(), Buffer, FPrevBuffer.size());
  if (FLockField != nullptr) {
    StampLockField(Buffer);
    WriteRecord(RecNo, Buffer);
    if (WriteError()) {
      RestoreRecord(RecNo);
      throw EDbfWriteError(kMsgWriteError);
    }
  }
  // The record stays locked for the edit; UnlockRecord or the caller's cancel releases it.
  lock.Keep();
}

void TDbfFile::RestoreRecord(std::int32_t RecNo) {
  // A record written halfway is worse than the old one: the before-image goes back.
  ResetError();
  if (!FPrevBuffer.empty()) WriteRecord(RecNo, FPrevBuffer.data());
  ResetError();
}

void TDbfFile::UnlockRecord(std::int32_t RecNo, std::uint8_t* Buffer) {
  CheckCanChange();
  TTableChange tableChange(*this);
  const TIndexChange change{ickUpdate, RecNo, FPrevBuffer.data(), Buffer};
  // On a refusal the record stays locked and unwritten: the edit goes on.
  CarryToIndexFiles(FIndexFiles, change);
  WriteRecord(RecNo, Buffer);
  if (WriteError()) {
    RestoreRecord(RecNo);
    UndoInIndexFiles(FIndexFiles, change, FIndexFiles.size());
    throw EDbfWriteError(kMsgWriteError);
  }
  // Still locked: a failed change leaves the edit going on.
  tableChange.Commit();
  UnlockPage(RecNo);
}

void TDbfFile::RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) {
  CheckCanChange();
  CarryToIndexFiles(FIndexFiles, {ickDelete, RecNo, nullptr, Buffer});
}

void TDbfFile::RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) {
  CheckCanChange();
  CarryToIndexFiles(FIndexFiles, {ickRecall, RecNo, nullptr, Buffer});
}

void TDbfFile::UndoRecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) noexcept {
  UndoInIndexFiles(FIndexFiles, {ickDelete, RecNo, nullptr, Buffer}, FIndexFiles.size());
}

void TDbfFile::UndoRecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) noexcept {
  UndoInIndexFiles(FIndexFiles, {ickRecall, RecNo, nullptr, Buffer}, FIndexFiles.size());
}

void TDbfFile::Zap() {
  CheckCanChange();
  for (const auto& index : FIndexFiles) index->CheckCanRebuild();
  TTableChange change(*this);
  const std::optional<TPageLock> headerLock = LockHeaderForChange();
  SetRecordCount(0);
  WriteLE32(Header() + kRecordCountOffset, 0);
  WriteHeader();
  RegenerateIndexes();
  change.Commit();
}

void TDbfFile::StoreRecordCount() {
  WriteLE32(Header() + kRecordCountOffset, static_cast<std::uint32_t>(FileRecordCount()));
  WriteHeader();
}

void TDbfFile::StoreCountAtOnce() {
  // A shared header goes to the file with every write anyway; the write-behind buffer holds the
  // records themselves back until it is written.
  if (NeedLocks() || BufferAhead() || FMode == pfReadOnly || HeaderSize() < static_cast<std::int32_t>(kRecordCountOffset + 4))
    return;
  // In place, the count costs no second system call per record and still outlives the process.
  StoreAt(Header() + kRecordCountOffset, 4, HeaderOffset() + static_cast<std::int64_t>(kRecordCountOffset));
}

std::int32_t TDbfFile::HeaderRecordCount() const {
  if (HeaderSize() < static_cast<std::int32_t>(kRecordCountOffset + 4)) return 0;
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(ReadLE32(Header() + kRecordCountOffset), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TDbfFile::CountedRecordLimit() {
  // A table without its header (size 0, or not yet read) counts what the file holds.
  if (HeaderSize() < static_cast<std::int32_t>(kRecordCountOffset + 4)) return TPagedFile::CountedRecordLimit();
  if (NeedLocks()) {
    // Another program's append counts once its header write is in the file.
    std::uint8_t count[4];
    if (ReadAt(count, 4, HeaderOffset() + static_cast<std::int64_t>(kRecordCountOffset)) == 4)
      return static_cast<std::int32_t>(std::min<std::uint32_t>(ReadLE32(count), std::numeric_limits<std::int32_t>::max()));
  }
  return HeaderRecordCount();
}

std::string TDbfFile::MemoFileName() const { return SiblingFileName(FDbfVersion == xFoxPro ? ".fpt" : ".dbt"); }

void TDbfFile::RegenerateIndexes() {
  CheckCanChange();
  for (const auto& index : FIndexFiles) index->CheckCanRebuild();
  TTableChange change(*this);
  for (const auto& index : FIndexFiles) {
    index->Clear();
    FillIndex(*index);
    index->Flush();
  }
  change.Commit();
}

void TDbfFile::FillIndex(TTableIndexFile& Index) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(RecordSize(), 1)));
  const std::int32_t count = RecordCount();
  for (std::int32_t recNo = 1; recNo <= count; ++recNo)
    if (ReadRecord(recNo, record.data()) == RecordSize()) Index.Insert(recNo, record.data());
}

// ---- Steps that belong to the language drivers, the memo files and the index engine ----

const std::string& TDbfFile::LockUserName() const { return DbfGlobals().UserName(); }

void TDbfFile::DetermineCodePage() {
  // The whole name field counts, zero bytes included.
  const std::string name = FDbfVersion == xBaseVII
                               ? std::string(reinterpret_cast<const char*>(Header() + kLanguageNameOffset),
                                             kLanguageNameSize)
                               : std::string();
  const TTableLanguage language =
      LanguageOnOpen(FDbfVersion, Header()[kLanguageOffset], name, DbfGlobals());
  FFileLangId = language.FileLangId;
  FFileCodePage = language.FileCodePage;
  FUseCodePage = language.UseCodePage;
  FCodePageChoice = {FUseCodePage, language.UnknownName ? csDefault : csLanguageDriver, std::string()};
  // A header without a language driver leaves the choice to the caller and the files beside it.
  if (FDbfVersion != xBaseVII && FFileCodePage == 0) {
    FCodePageChoice = CodePageWithoutLanguageDriver(FileName(), DbfGlobals().NamedOpenCodePage(),
                                                    DbfGlobals().DefaultOpenCodePage());
    FUseCodePage = FCodePageChoice.CodePage;
  }
  FLanguageNote = language.UnknownName
                      ? UnknownLanguageNameNote(std::string(name.substr(0, name.find('\0'))), FUseCodePage)
                      : std::string();
}

void TDbfFile::ApplyCreateLanguage() {
  FLanguageNote.clear();
  // FoxPro programs know only the FoxPro group's bytes (their code page marks): a FoxPro table
  // gets the one of the default driver's code page.
  const std::uint8_t requested =
      FDbfVersion == xFoxPro && FFileLangId == 0 ? FoxProLanguageDriver(DbfGlobals().DefaultCreateLangId()) : FFileLangId;
  const TTableLanguage language = LanguageOnCreate(requested, DbfGlobals());
  FFileLangId = language.FileLangId;
  FFileCodePage = language.FileCodePage;
  FUseCodePage = language.UseCodePage;
  FCodePageChoice = {FUseCodePage, csLanguageDriver, std::string()};
  // A level-3 header keeps no language driver: the text goes in the code page the table is
  // read with again, not in the one of a driver the file never names.
  if (FDbfVersion == xBaseIII) {
    FCodePageChoice = CodePageWithoutLanguageDriver(FileName(), DbfGlobals().NamedOpenCodePage(),
                                                    DbfGlobals().DefaultOpenCodePage());
    FUseCodePage = FCodePageChoice.CodePage;
  }
  Header()[kLanguageOffset] = LanguageByteOnCreate(FDbfVersion, language);
  if (FDbfVersion == xBaseVII) {
    const std::string name = LanguageNameFieldOnCreate(language);
    std::memcpy(Header() + kLanguageNameOffset, name.data(), std::min(name.size(), kLanguageNameSize));
  }
}

TXBaseVersion TDbfFile::MemoFileLevel() const {
  // Version 0x8B says dBase IV memos also when no language driver byte makes the table level 4.
  constexpr std::uint8_t kDbaseIVMemo = 0x08;
  if (FDbfVersion == xBaseIII && HeaderSize() > 0 && (Header()[kVersionOffset] & kDbaseIVMemo) != 0) return xBaseIV;
  return FDbfVersion;
}

void TDbfFile::OpenMemoFile() {
  const bool foxPro = FDbfVersion == xFoxPro;
  const std::string name = SiblingFileName(foxPro ? ".fpt" : ".dbt");
  std::unique_ptr<TMemoFile> memo;
  if (!os::FileExists(name))
    memo = std::make_unique<TNullMemoFile>(this);
  else if (foxPro)
    memo = std::make_unique<TFoxProMemoFile>(this);
  else
    memo = std::make_unique<TDbaseMemoFile>(this);
  memo->SetFileName(name);
  memo->SetMode(FMode);
  memo->SetAutoCreate(false);
  memo->SetMemoRecordSize(0);
  memo->SetDbfVersion(MemoFileLevel());
  memo->SetLockWait(LockWait());
  memo->Open();
  FMemoFile = std::move(memo);
  if (FChangeJournal) FChangeJournal->Attach(*FMemoFile);
}

void TDbfFile::CreateMemoFile(std::int32_t MemoSize) {
  const bool foxPro = FDbfVersion == xFoxPro;
  std::unique_ptr<TMemoFile> memo;
  if (foxPro)
    memo = std::make_unique<TFoxProMemoFile>(this);
  else
    memo = std::make_unique<TDbaseMemoFile>(this);
  memo->SetFileName(SiblingFileName(foxPro ? ".fpt" : ".dbt"));
  memo->SetMode(FMode);
  memo->SetAutoCreate(AutoCreate());
  memo->SetMemoRecordSize(MemoSize);
  memo->SetDbfVersion(MemoFileLevel());
  memo->SetLockWait(LockWait());
  memo->Open();
  FMemoFile = std::move(memo);
  if (FChangeJournal) FChangeJournal->Attach(*FMemoFile);
}

bool TDbfFile::OpenStructuralIndex() {
  const std::string fileName = SiblingFileName(".cdx");
  // A flagged CDX that is gone is a production index gone: put back, it would miss every change.
  if (!os::FileExists(fileName)) return ProductionIndexMissing(fileName);
  std::unique_ptr<TTableIndexFile> index;
  if (FProductionIndexOpener) index = FProductionIndexOpener(*this, fileName);
  if (index == nullptr || index->ForceClose()) index = MakeUnmaintainedIndexFile(fileName);
  AddIndexFile(std::move(index), true);
  return false;
}

bool TDbfFile::OpenProductionIndex() {
  const std::string fileName = SiblingFileName(".mdx");
  if (os::FileExists(fileName)) {
    const TProductionIndexOpener& opener = FProductionIndexOpener;
    if (!opener) return false;  // no index engine linked in: keep the link for programs that have one
    std::unique_ptr<TTableIndexFile> index = opener(*this, fileName);
    if (index && !index->ForceClose()) AddIndexFile(std::move(index), true);
    return false;
  }
  return ProductionIndexMissing(fileName);
}

bool TDbfFile::ProductionIndexMissing(const std::string& FileName) {
  if (!FOnIndexMissing) {
    // Nobody to ask: the link stays for the file to be put back or rebuilt, and the table takes
    // no change its orders would miss.
    AddIndexFile(std::make_unique<TUnmaintainedIndexFile>(FileName, kMissingProductionIndexReason), false);
    return false;
  }
  bool deleteLink = true;
  FOnIndexMissing(deleteLink);
  if (deleteLink) return true;
  FForceClose = true;
  return false;
}
