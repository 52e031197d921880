#include "engine/table/table_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/byte_order.h"
#include "engine/table/dbase_memo_file.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/foxpro_memo_file.h"
#include "engine/table/memo_file.h"
#include "engine/table/null_memo_file.h"
#include "engine/table/table_language.h"
#include "platform/os/case_mapping.h"
#include "platform/os/file_system.h"
#include "platform/os/local_time.h"


namespace {

constexpr std::uint8_t kHeaderTerminator = 0x0D;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr std::int32_t kMaxFieldCount = 4095;
constexpr std::int32_t kMaxHeaderOrRecordSize = 65535;
constexpr std::int32_t kFoxProBacklinkSize = 263;
constexpr std::size_t kLockStampSize = 8;
// The header lock serialises appends and auto-increment values.
constexpr std::int32_t kHeaderPage = 0;
// Picking a record number gives up after this many numbers held by others, instead of spinning
// forever on a file that refuses every lock.
constexpr std::int32_t kMaxAppendLockTries = 65536;

// Offsets in the main header.
constexpr std::size_t kVersionOffset = 0;
constexpr std::size_t kDateOffset = 1;
constexpr std::size_t kRecordCountOffset = 4;
constexpr std::size_t kHeaderSizeOffset = 8;
constexpr std::size_t kRecordSizeOffset = 10;
constexpr std::size_t kMdxFlagOffset = 28;
constexpr std::size_t kLanguageOffset = 29;
constexpr std::size_t kLanguageNameOffset = 32;
constexpr std::size_t kLanguageNameSize = 32;

std::int32_t MainHeaderSize(TXBaseVersion Version) { return Version == xBaseVII ? 68 : 32; }
std::int32_t DescriptorSize(TXBaseVersion Version) { return Version == xBaseVII ? 48 : 32; }

// The level a version byte stands for, xUnknown when it names none.
TXBaseVersion VersionFromByte(std::uint8_t VersionByte, std::uint8_t LanguageByte) {
  switch (VersionByte & 0x07) {
    case 2:
    case 5: return xFoxPro;
    case 3: return LanguageByte != 0 ? xBaseIV : xBaseIII;
    case 4: return xBaseVII;
    default: break;
  }
  if (VersionByte == 0x30 || VersionByte == 0x31) return xFoxPro;
  return xUnknown;
}

bool IsFoxProExtendedType(char Letter) {
  return Letter == '+' || Letter == '0' || Letter == 'O' || Letter == 'T' || Letter == 'Y';
}

std::string UpperName(const std::string& Name) { return os::AnsiUpper(Name); }

[[noreturn]] void RaiseInvalidFile() { throw EDbfError(kMsgInvalidDbfFile); }

}  // namespace

TDbfFile::TDbfFile() : FFieldDefs(std::make_unique<TDbfFieldDefs>()) {}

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

void TDbfFile::SetDbfVersion(TXBaseVersion Value) {
  FDbfVersion = Value;
  FFieldDefs->SetDbfVersion(Value);
}

std::string TDbfFile::SiblingFileName(const char* Extension) const {
  const std::string& name = FileName();
  // A table held in memory has no files beside it.
  if (name.empty()) return std::string();
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  const std::string base =
      (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? name.substr(0, dot) : name;
  std::string lower = base + Extension;
  if (os::FileExists(lower)) return lower;
  // Files written elsewhere often carry upper-case extensions.
  std::string upper = base + os::AnsiUpper(Extension);
  if (os::FileExists(upper)) return upper;
  return lower;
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
  OpenFile();
  if (FileCreated()) return;
  try {
    // The first 32 bytes tell the level and the sizes of everything else.
    SetRecordSize(0);
    SetHeaderSize(32);
    const TXBaseVersion version = VersionFromByte(Header()[kVersionOffset], Header()[kLanguageOffset]);
    if (version == xUnknown) RaiseInvalidFile();
    SetDbfVersion(version);

    const std::int32_t recordSize = ReadLE16(Header() + kRecordSizeOffset);
    const std::int32_t headerSize = ReadLE16(Header() + kHeaderSizeOffset);
    if (recordSize == 0 || headerSize == 0) {
      SetHeaderSize(0);
      FForceClose = true;
      return;
    }
    // At least the main header, one descriptor and the terminator.
    if (headerSize < MainHeaderSize(version) + DescriptorSize(version) + 1) RaiseInvalidFile();
    // Every table file holds its whole header; a larger claim would grow the file on the next
    // header write.
    if (headerSize > CachedSize()) RaiseInvalidFile();
    SetRecordSize(recordSize);
    SetHeaderSize(headerSize);

    const std::int32_t count = RecordCount();
    if (ReadLE32(Header() + kRecordCountOffset) != static_cast<std::uint32_t>(count)) {
      WriteLE32(Header() + kRecordCountOffset, static_cast<std::uint32_t>(count));
      SetHeaderModified(true);
    }
    DetermineCodePage();
    ReadFieldDescriptors();

    bool headerChanged = HeaderModified();
    bool hasMemo = false;
    for (int i = 0; i < FFieldDefs->Count(); ++i) hasMemo = hasMemo || FFieldDefs->GetItem(i)->IsBlob();
    if (hasMemo) OpenMemoFile();
    if (version != xFoxPro) {
      if (hasMemo)
        Header()[kVersionOffset] |= 0x80;
      else
        Header()[kVersionOffset] &= 0x7F;
      headerChanged = true;
    }
    if (version != xFoxPro && Header()[kMdxFlagOffset] != 0) {
      if (OpenProductionIndex()) headerChanged = true;
    }
    if (headerChanged) WriteHeader();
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
  const bool level7 = version == xBaseVII;
  const std::int32_t descriptorSize = DescriptorSize(version);
  const std::int32_t expected = (HeaderSize() - MainHeaderSize(version)) / descriptorSize;
  const std::size_t nameLength = level7 ? 32 : 11;
  const std::uint8_t* header = Header();

  std::int32_t position = MainHeaderSize(version);
  std::int32_t offset = 1;
  std::int32_t nullPosition = 0;
  std::int32_t read = 0;
  do {
    if (position + descriptorSize > HeaderSize()) RaiseInvalidFile();
    const std::uint8_t* descriptor = header + position;
    const auto* nameBytes = reinterpret_cast<const char*>(descriptor);
    const std::string name = UpperName(std::string(nameBytes, strnlen(nameBytes, nameLength)));
    char letter = static_cast<char>(descriptor[level7 ? 32 : 11]);
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    std::int32_t size = descriptor[level7 ? 33 : 16];
    std::int32_t precision = descriptor[level7 ? 34 : 17];
    if (version == xFoxPro && letter == 'C') {
      size += 256 * precision;
      precision = 0;
    }
    const std::int32_t autoInc = level7 ? static_cast<std::int32_t>(ReadLE32(descriptor + 42)) : 0;
    if (level7 && letter == '+') FAutoIncPresent = true;

    TDbfFieldDef* field = FFieldDefs->AddFieldDef();
    field->SetFieldName(name);
    field->SetOffset(offset);
    field->SetSize(size);
    field->SetPrecision(precision);
    field->SetAutoInc(autoInc);
    field->SetNativeFieldType(letter);
    if (name.empty() || field->FieldType() == ftUnknown) RaiseInvalidFile();
    if (name == "_DBASELOCK") {
      // Narrower than its stamp it could not hold one; such a field is ordinary data.
      if (field->Size() >= static_cast<std::int32_t>(kLockStampSize)) {
        FLockField = field;
        field->SetIsLockField(true);
      }
    } else if (name == "_NULLFLAGS") {
      FNullField = field;
    } else if (version == xFoxPro && (descriptor[18] & 0x02) != 0) {
      field->SetNullPosition(nullPosition++);
    }
    offset += field->Size();
    ++read;
    position += descriptorSize;
  } while (read < expected && position < HeaderSize() && header[position] != kHeaderTerminator);

  if (read > kMaxFieldCount) throw EDbfError(InvalidFieldCountMessage(read));
  // Every field must lie inside the record, or reading it would run past the record buffer.
  if (offset > RecordSize()) RaiseInvalidFile();
  // The null flags must hold a bit for every nullable field.
  if (FNullField != nullptr && nullPosition > FNullField->Size() * 8) RaiseInvalidFile();
  if (FLockField != nullptr) {
    FLockUserLen = std::min<std::int32_t>(FLockField->Size() - static_cast<std::int32_t>(kLockStampSize),
                                          static_cast<std::int32_t>(LockUserName().size()));
  }
  if (level7) {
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
    Header()[kVersionOffset] = level7 ? 0x04 : version == xFoxPro ? 0x02 : 0x03;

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
      source->SetFieldName(UpperName(source->FieldName()));
      source->SetOffset(offset);

      std::fill(descriptor.begin(), descriptor.end(), 0);
      const std::size_t nameLimit = level7 ? 31 : 10;
      const std::string& name = source->FieldName();
      std::memcpy(descriptor.data(), name.data(), std::min(name.size(), nameLimit));
      const char letter = source->NativeFieldType();
      std::int32_t size = source->Size();
      std::int32_t precision = source->Precision();
      if (version == xFoxPro && letter == 'C') {
        precision = (size >> 8) & 0xFF;
        size &= 0xFF;
      }
      descriptor[level7 ? 32 : 11] = static_cast<std::uint8_t>(letter);
      descriptor[level7 ? 33 : 16] = static_cast<std::uint8_t>(size);
      descriptor[level7 ? 34 : 17] = static_cast<std::uint8_t>(precision);
      if (version == xFoxPro) WriteLE32(descriptor.data() + 12, static_cast<std::uint32_t>(offset));
      if (level7) WriteLE32(descriptor.data() + 42, static_cast<std::uint32_t>(source->AutoInc()));
      if (version == xFoxPro && IsFoxProExtendedType(letter)) {
        if (Header()[kVersionOffset] == 0x02) Header()[kVersionOffset] = 0x30;
        if (Header()[kVersionOffset] == 0x30 && letter == '+') Header()[kVersionOffset] = 0x31;
      }
      hasMemo = hasMemo || source->IsBlob();

      TDbfFieldDef* copy = FFieldDefs->AddFieldDef();
      copy->Assign(*source);
      copy->SetOffset(offset);
      // The copy keeps the next value its descriptor holds, so that appends continue from it.
      WriteAt(descriptor.data(), descriptorSize,
              static_cast<std::int64_t>(mainSize) + static_cast<std::int64_t>(i) * descriptorSize);
      offset += source->Size();
    }
    const std::uint8_t terminator = kHeaderTerminator;
    WriteAt(&terminator, 1, static_cast<std::int64_t>(mainSize) + static_cast<std::int64_t>(fieldCount) * descriptorSize);

    if (hasMemo) {
      std::uint8_t& versionByte = Header()[kVersionOffset];
      if (version == xBaseIII)
        versionByte |= 0x80;
      else if (version == xBaseIV || level7)
        versionByte |= 0x88;
      else if (versionByte == 0x02)
        versionByte = 0xF5;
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
  std::int32_t nullPosition = 0;
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TDbfFieldDef* field = FFieldDefs->GetItem(i);
    if (FDbfVersion == xBaseVII && field->NativeFieldType() == '+') FAutoIncPresent = true;
    if (field->FieldName() == "_DBASELOCK" && field->Size() >= static_cast<std::int32_t>(kLockStampSize)) {
      FLockField = field;
      field->SetIsLockField(true);
    } else if (field->FieldName() == "_NULLFLAGS") {
      FNullField = field;
    } else if (field->NullPosition() >= 0) {
      nullPosition = std::max(nullPosition, field->NullPosition() + 1);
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
  for (const auto& index : FIndexFiles) index->Close();
  FMemoFile.reset();
  CloseFile();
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

void TDbfFile::TryExclusive() {
  TPagedFile::TryExclusive();
  if (IsSharedAccess()) return;
  for (const auto& index : FIndexFiles) index->TryExclusive();
  if (FMemoFile) FMemoFile->TryExclusive();
}

void TDbfFile::EndExclusive() {
  for (const auto& index : FIndexFiles) index->EndExclusive();
  if (FMemoFile) FMemoFile->EndExclusive();
  TPagedFile::EndExclusive();
}

void TDbfFile::AddIndexFile(std::unique_ptr<TTableIndexFile> AIndexFile, bool Production) {
  TTableIndexFile* file = AIndexFile.get();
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
  Header()[kMdxFlagOffset] = Value ? 1 : 0;
  WriteHeader();
}

bool TDbfFile::MdxFlag() const { return HeaderSize() > static_cast<std::int32_t>(kMdxFlagOffset) && Header()[kMdxFlagOffset] != 0; }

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
  if (FNullField != nullptr)
    std::memset(FDefaultBuffer.data() + FNullField->Offset(), 0xFF, static_cast<std::size_t>(FNullField->Size()));
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    const TDbfFieldDef* field = FFieldDefs->GetItem(i);
    const char letter = field->NativeFieldType();
    const bool binary = letter == '+' || letter == '0' || letter == '@' || letter == 'I' || letter == 'O' ||
                        letter == 'Y' || (letter == 'M' && field->Size() == 4);
    if (binary && field != FNullField)
      std::memset(FDefaultBuffer.data() + field->Offset(), 0, static_cast<std::size_t>(field->Size()));
  }
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    const TDbfFieldDef* field = FFieldDefs->GetItem(i);
    if (!field->HasDefault() || field->DefaultBuf() == nullptr) continue;
    std::memcpy(FDefaultBuffer.data() + field->Offset(), field->DefaultBuf(),
                static_cast<std::size_t>(std::min(field->Size(), field->AllocSize())));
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
  const bool shared = NeedLocks();
  if (shared) LockPage(kHeaderPage, true);
  for (int i = 0; i < FFieldDefs->Count(); ++i) {
    TDbfFieldDef* field = FFieldDefs->GetItem(i);
    if (field->NativeFieldType() != '+') continue;
    const std::int64_t position = 110 + 48 * static_cast<std::int64_t>(i);
    std::uint32_t next = static_cast<std::uint32_t>(field->AutoInc());
    if (shared) {
      std::uint8_t stored[4];
      if (ReadAt(stored, 4, position) == 4) next = ReadLE32(stored);
    }
    // A level-7 integer: big-endian with the top bit inverted.
    const std::uint32_t encoded = next ^ 0x80000000u;
    WriteBE32(DestBuf + field->Offset(), encoded);
    field->SetAutoInc(static_cast<std::int32_t>(next + 1));
    if (position + 4 <= HeaderSize()) WriteLE32(Header() + position, next + 1);
  }
  WriteHeader();
  if (shared) UnlockPage(kHeaderPage);
}

void TDbfFile::ChangeHeaderRecordCount(std::int32_t Delta) {
  LockPage(kHeaderPage, true);
  // Without other users the image is the file's header; re-reading it would only cost time.
  if (NeedLocks()) LoadHeader();
  const std::uint32_t count = ReadLE32(Header() + kRecordCountOffset);
  WriteLE32(Header() + kRecordCountOffset, count + static_cast<std::uint32_t>(Delta));
  WriteHeader();
  UnlockPage(kHeaderPage);
}

void TDbfFile::UndoAppend(std::size_t IndexCount, std::int32_t RecNo, const std::uint8_t* Buffer) {
  for (std::size_t i = 0; i < IndexCount && i < FIndexFiles.size(); ++i) FIndexFiles[i]->Delete(RecNo, Buffer);
  ResetError();
}

std::int32_t TDbfFile::PickNewRecordNumber() {
  // Numbers are picked one program at a time under the header lock: a number another program
  // holds is being written by it, so the first free number behind the file's end is ours. The
  // file may have grown between counting and locking; a number that meanwhile lies inside the
  // file is passed by.
  LockPage(kHeaderPage, true);
  std::int32_t newRecNo = RecordCount() + 1;
  for (std::int32_t tries = 0;; ++tries) {
    if (tries >= kMaxAppendLockTries) {
      UnlockPage(kHeaderPage);
      throw EDbfError(kMsgRecordLocked);
    }
    if (LockPage(newRecNo, false)) {
      const std::int32_t count = RecordCount();
      if (count < newRecNo) break;
      UnlockPage(newRecNo);
      newRecNo = count + 1;
    } else {
      ++newRecNo;
    }
  }
  UnlockPage(kHeaderPage);
  return newRecNo;
}

std::int32_t TDbfFile::Insert(std::uint8_t* Buffer) {
  // While appending, the slot behind the counted records belongs to whoever appends there: an
  // end byte written into it would land in another program's record. The new record ends the
  // file instead; the next header write outside an append puts the end byte back.
  struct TEndMarkPause {
    bool& Flag;
    explicit TEndMarkPause(bool& AFlag) : Flag(AFlag) { Flag = true; }
    ~TEndMarkPause() { Flag = false; }
  } pause(FSkipEndOfFileMark);

  const std::int32_t newRecNo = PickNewRecordNumber();
  ApplyAutoIncToBuffer(Buffer);
  for (std::size_t i = 0; i < FIndexFiles.size(); ++i) {
    TTableIndexFile* index = FIndexFiles[i].get();
    if (!index->Insert(newRecNo, Buffer)) {
      UnlockPage(newRecNo);
      UndoAppend(i, newRecNo, Buffer);
      index->InsertError();
      throw EDbfError(kMsgKeyViolation);
    }
    if (index->WriteError()) {
      UnlockPage(newRecNo);
      UndoAppend(i, newRecNo, Buffer);
      throw EDbfWriteError(kMsgWriteIndexError);
    }
  }

  ChangeHeaderRecordCount(+1);
  if (WriteError()) {
    UnlockPage(newRecNo);
    UndoAppend(FIndexFiles.size(), newRecNo, Buffer);
    throw EDbfWriteError(kMsgWriteError);
  }

  StampLockField(Buffer);
  WriteRecord(newRecNo, Buffer);
  UnlockPage(newRecNo);
  if (WriteError()) {
    ChangeHeaderRecordCount(-1);
    UndoAppend(FIndexFiles.size(), newRecNo, Buffer);
    throw EDbfWriteError(kMsgWriteError);
  }
  return newRecNo;
}

void TDbfFile::LockRecord(std::int32_t RecNo, std::uint8_t* Buffer) {
  if (!LockPage(RecNo, false)) throw EDbfError(kMsgRecordLocked);
  ReadRecord(RecNo, Buffer);
  if (!FPrevBuffer.empty()) std::memcpy(FPrevBuffer.data(), Buffer, FPrevBuffer.size());
  if (FLockField != nullptr) {
    StampLockField(Buffer);
    WriteRecord(RecNo, Buffer);
  }
}

void TDbfFile::UnlockRecord(std::int32_t RecNo, std::uint8_t* Buffer) {
  for (std::size_t i = 0; i < FIndexFiles.size(); ++i) {
    if (FIndexFiles[i]->Update(RecNo, FPrevBuffer.data(), Buffer)) continue;
    for (std::size_t j = i; j-- > 0;) FIndexFiles[j]->Update(RecNo, Buffer, FPrevBuffer.data());
    FIndexFiles[i]->InsertError();
    throw EDbfError(kMsgKeyViolation);
  }
  WriteRecord(RecNo, Buffer);
  UnlockPage(RecNo);
}

void TDbfFile::RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) {
  for (const auto& index : FIndexFiles) index->RecordDeleted(RecNo, Buffer);
}

void TDbfFile::RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) {
  for (std::size_t i = 0; i < FIndexFiles.size(); ++i) {
    if (FIndexFiles[i]->RecordRecalled(RecNo, Buffer)) continue;
    for (std::size_t j = i; j-- > 0;) FIndexFiles[j]->RecordDeleted(RecNo, Buffer);
    FIndexFiles[i]->InsertError();
    throw EDbfError(kMsgKeyViolation);
  }
}

void TDbfFile::Zap() {
  SetRecordCount(0);
  WriteLE32(Header() + kRecordCountOffset, 0);
  WriteHeader();
  RegenerateIndexes();
}

void TDbfFile::RegenerateIndexes() {
  if (FIndexFiles.empty()) return;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(RecordSize(), 1)));
  const std::int32_t count = RecordCount();
  for (const auto& index : FIndexFiles) {
    index->Clear();
    for (std::int32_t recNo = 1; recNo <= count; ++recNo)
      if (ReadRecord(recNo, record.data()) == RecordSize()) index->Insert(recNo, record.data());
    index->Flush();
  }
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
}

void TDbfFile::ApplyCreateLanguage() {
  const TTableLanguage language = LanguageOnCreate(FFileLangId, DbfGlobals());
  FFileLangId = language.FileLangId;
  FFileCodePage = language.FileCodePage;
  FUseCodePage = language.UseCodePage;
  Header()[kLanguageOffset] = LanguageByteOnCreate(FDbfVersion, language);
  if (FDbfVersion == xBaseVII) {
    const std::string name = LanguageNameFieldOnCreate(language);
    std::memcpy(Header() + kLanguageNameOffset, name.data(), std::min(name.size(), kLanguageNameSize));
  }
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
  memo->SetDbfVersion(FDbfVersion);
  memo->Open();
  FMemoFile = std::move(memo);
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
  memo->SetDbfVersion(FDbfVersion);
  memo->Open();
  FMemoFile = std::move(memo);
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
  bool deleteLink = true;
  if (FOnIndexMissing) FOnIndexMissing(deleteLink);
  if (deleteLink) {
    Header()[kMdxFlagOffset] = 0;
    return true;
  }
  FForceClose = true;
  return false;
}
