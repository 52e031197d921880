#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/table/code_page_evidence.h"
#include "engine/table/date_time_handling.h"
#include "engine/table/field_defs.h"
#include "engine/table/locale_error_event.h"
#include "engine/table/page_lock.h"
#include "engine/table/paged_file.h"
#include "engine/table/production_index_opener.h"
#include "engine/table/table_index_file.h"
#include "engine/table/xbase_version.h"
#include "platform/db/field_type.h"

class TMemoFile;
class TChangeJournal;

// Asked when the production index file of a table is missing; DeleteLink comes preset to true
// (drop the link), false makes the table ask its owner to close it again.
using TDbfIndexMissingEvent = std::function<void(bool& DeleteLink)>;

// A table file (".dbf"): header and field descriptors, records as pages, the memo file and the
// index files kept current with every record change.
class TDbfFile : public TPagedFile {
 public:
  TDbfFile();
  ~TDbfFile() override;

  // Opens the file by Mode and, unless it was just created, reads header and descriptors,
  // corrects the record count, opens memo file and production index. Raises EDbfError
  // "Invalid DBF file." for a damaged header; a header with size 0 sets ForceClose instead.
  void Open();
  // Closes index files, memo file and the file itself; the object may be opened again.
  void Close();
  // Writes header and descriptors of a table just opened in a creating mode, then makes the
  // memo file (block size MemoSize) when a field needs one.
  void FinishCreate(TDbfFieldDefs& AFieldDefs, std::int32_t MemoSize);

  // Stamps today's date; writes the header (at once when shared) and 0x1A behind the last record.
  void WriteHeader() override;
  void SetRecordSize(std::int32_t NewSize) override;
  // Also switches the index files' write-behind while the table is ours alone.
  void SetBufferAhead(bool NewValue) override;
  // Also switches every index file and the memo file.
  void TryExclusive() override;
  void EndExclusive() override;

  // Raises the first open index file's reason why the table must not change (an index file
  // whose format the engine cannot keep current); every change asks before it touches a file.
  void CheckCanChange() const;
  // Every such reason, one per index file, for the user to be told.
  std::vector<std::string> ChangeRefusals() const;

  // Appends the record (auto-increment values and lock stamp filled in); answers its number.
  // On any failure nothing of the record stays: not in the file, the header or an index.
  std::int32_t Insert(std::uint8_t* Buffer);
  // Locks the record without waiting ("Record locked."), reads it and keeps the before-image.
  void LockRecord(std::int32_t RecNo, std::uint8_t* Buffer);
  // Updates the indexes from the before-image to Buffer, writes the record and unlocks it.
  // When an index refuses or the write fails, the indexes and the record are as before and the
  // record stays locked (the edit goes on or is cancelled).
  void UnlockRecord(std::int32_t RecNo, std::uint8_t* Buffer);
  // Tell every index file that the deletion flag was set or cleared (index_change.h).
  void RecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer);
  void RecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer);
  // Take those back when the record could not be written after them.
  void UndoRecordDeleted(std::int32_t RecNo, const std::uint8_t* Buffer) noexcept;
  void UndoRecordRecalled(std::int32_t RecNo, const std::uint8_t* Buffer) noexcept;
  // Writes the before-image of the locked record back over a failed write and clears the error.
  void RestoreRecord(std::int32_t RecNo);
  // Copies the initial image of a new record (RecordSize() bytes).
  void InitRecord(std::uint8_t* DestBuf);
  // Puts the next auto-increment values into DestBuf (level-7 '+' fields, level-25 auto-increment
  // 'I' fields) and counts them on in
  // the field definitions and the header image; the caller writes the header (in a shared mode
  // under the header lock, from the header read again under it).
  void ApplyAutoIncToBuffer(std::uint8_t* DestBuf);
  // The value the next append gives the counting field Column (copying a table keeps its
  // numbers so); in a shared mode the header another program writes decides.
  void SetNextAutoInc(std::int32_t Column, std::int32_t Value);
  // Removes all records and empties every index.
  void Zap();
  // Puts the record count that the file's size gives into the header and writes it (after
  // records were written behind the counted ones, as a rebuild does).
  void StoreRecordCount();
  // The header's record count: what other programs read. Bytes behind the counted records are
  // not records (an append cut short, or whatever a writer left there); RecordCount never
  // counts them and appends go over them.
  std::int32_t HeaderRecordCount() const;
  // The memo file's name at this table's level (an existing one in either case of extension).
  std::string MemoFileName() const;
  // Refills every index file from the table's records.
  void RegenerateIndexes();
  // Hands every record to the index's Insert, one record at a time through one buffer.
  void FillIndex(TTableIndexFile& Index);
  // The index file registered under that name (case-insensitive), or null.
  TTableIndexFile* GetIndexByName(const std::string& AIndexName) const;

  // Field values (defined in field_values.cpp).
  // The field named FieldName (upper-cased), or null.
  TDbfFieldDef* GetFieldInfo(const std::string& FieldName) const;
  // Reads field Column (0-based) of the record image Src into Dst as DataType; true when the
  // field has a value. Dst may be null (presence test only); a null Src gives false.
  bool GetFieldData(std::int32_t Column, TFieldType DataType, const void* Src, void* Dst,
                    bool NativeFormat) const;
  bool GetFieldDataFromDef(const TDbfFieldDef* AFieldDef, TFieldType DataType, const void* Src,
                           void* Dst, bool NativeFormat) const;
  // The bytes of a text-stored field of the record image Src as a string reads them (trailing
  // blanks cut), where they lie; empty when the field has no value. Nothing for a field kept
  // in a binary layout, which reads through GetFieldData.
  std::optional<std::string_view> StringFieldBytes(const TDbfFieldDef& Def, const void* Src) const;
  // The bytes a varchar or varbinary value takes (the whole field unless its varlength bit is set).
  std::int32_t VarLength(const TDbfFieldDef& Def, const std::uint8_t* Record) const;
  // Writes Length bytes of Value into the varchar or varbinary field Def of Record, with its
  // length byte and varlength bit (a value filling the field has neither), not null; cut to the
  // field. A null Value leaves the field empty (and its null bit as it is).
  void SetVarLengthValue(const TDbfFieldDef& Def, const void* Value, std::int32_t Length, std::uint8_t* Record) const;
  // The field keeps its value as text (not in one of the binary layouts).
  bool StoredAsText(const TDbfFieldDef& Def) const;
  // Writes the value Src of type DataType into field Column of the record image Dst; a null
  // Src leaves the field without a value.
  void SetFieldData(std::int32_t Column, TFieldType DataType, const void* Src, void* Dst,
                    bool NativeFormat) const;

  TMemoFile* MemoFile() const { return FMemoFile.get(); }
  TDbfFieldDefs& FieldDefs() { return *FFieldDefs; }
  const TDbfFieldDefs& FieldDefs() const { return *FFieldDefs; }
  // Usable index names, each with the file that holds it.
  const std::vector<std::pair<std::string, TTableIndexFile*>>& IndexNames() const { return FIndexNames; }
  const std::vector<std::unique_ptr<TTableIndexFile>>& IndexFiles() const { return FIndexFiles; }
  TTableIndexFile* MdxFile() const { return FMdxFile; }
  // Adds an open index file; its names join IndexNames. Becomes the production index when
  // Production is set.
  void AddIndexFile(std::unique_ptr<TTableIndexFile> AIndexFile, bool Production);
  // Takes an index file out of the table (with its names); null when it is not one of them.
  std::unique_ptr<TTableIndexFile> RemoveIndexFile(TTableIndexFile* AIndexFile);
  void AddIndexName(const std::string& AIndexName, TTableIndexFile* AIndexFile);
  void RemoveIndexName(const std::string& AIndexName);
  // Header byte 28: the table has a production index. Written at once.
  void SetMdxFlag(bool Value);
  bool MdxFlag() const;
  // Opens the production index when the table is opened; without one the link is kept as it is.
  void SetProductionIndexOpener(TProductionIndexOpener Value) { FProductionIndexOpener = std::move(Value); }
  // Header byte 29.
  std::uint8_t LanguageId() const;
  std::uint8_t GetLanguageId() const { return LanguageId(); }
  // Level 7: the language driver name at header offset 32; empty at other levels.
  std::string LanguageStr() const;
  std::string GetLanguageStr() const { return LanguageStr(); }
  // What the table's language driver left to a default, for the user to know; empty normally.
  const std::string& LanguageNote() const { return FLanguageNote; }
  // How UseCodePage was chosen on opening or creating.
  const TCodePageChoice& CodePageChoice() const { return FCodePageChoice; }
  std::int32_t FileCodePage() const { return FFileCodePage; }
  std::int32_t UseCodePage() const { return FUseCodePage; }
  void SetUseCodePage(std::int32_t Value) { FUseCodePage = Value; }
  std::uint8_t FileLangId() const { return FFileLangId; }
  void SetFileLangId(std::uint8_t Value) { FFileLangId = Value; }
  TXBaseVersion DbfVersion() const { return FDbfVersion; }
  void SetDbfVersion(TXBaseVersion Value);
  std::uint8_t* PrevBuffer() { return FPrevBuffer.empty() ? nullptr : FPrevBuffer.data(); }
  bool ForceClose() const { return FForceClose; }
  bool CopyDateTimeAsString() const { return FCopyDateTimeAsString; }
  void SetCopyDateTimeAsString(bool Value) { FCopyDateTimeAsString = Value; }
  TDateTimeHandling DateTimeHandling() const { return FDateTimeHandling; }
  void SetDateTimeHandling(TDateTimeHandling Value) { FDateTimeHandling = Value; }
  const TDbfIndexMissingEvent& OnIndexMissing() const { return FOnIndexMissing; }
  void SetOnIndexMissing(TDbfIndexMissingEvent Value) { FOnIndexMissing = std::move(Value); }
  const TDbfLocaleErrorEvent& OnLocaleError() const { return FOnLocaleError; }
  void SetOnLocaleError(TDbfLocaleErrorEvent Value) { FOnLocaleError = std::move(Value); }
  // The "_DBASELOCK" and "_NULLFLAGS" fields, or null.
  const TDbfFieldDef* LockField() const { return FLockField; }
  const TDbfFieldDef* NullField() const { return FNullField; }
  bool AutoIncPresent() const { return FAutoIncPresent; }

  // What opening (or, in shared use, the start of a change) found of a change another writer
  // left unfinished and undid; empty normally.
  const std::string& RecoveryNote() const { return FRecoveryNote; }
  // Plays back the journal of a change left unfinished, if there is one (TTableChange calls it
  // under the header lock), and has every file read its state again.
  void UndoInterruptedChange();
  // The outermost change holds the header lock: the steps inside it do not take it again.
  void SetChangeHoldsHeader(bool Value) { FChangeHoldsHeader = Value; }
  // Files of this name are put in place of the open ones (a rebuild): the open files' changes are
  // no longer journaled from here to their closing.
  void DetachJournal();
  // Syncs the files at the end of every change (and the journal before its first overwrite).
  void SetSynchronous(bool Value);
  // The lock wait (TPagedFile::SetLockWait) of the table file, its memo file and every index file,
  // now and for those opened later.
  void SetLockWaitOfFiles(std::chrono::milliseconds Value);
  void AfterRollback() override;

 protected:
  std::int64_t ChangeStartSize(std::int64_t FileSize) override;

 private:
  // Whether the record's null flags mark the field null; nothing when it has no flag.
  std::optional<bool> NullFlag(const TDbfFieldDef& Def, const std::uint8_t* Record) const;
  // Refuses the file: "Invalid DBF file." with its name and what does not fit.
  [[noreturn]] void RaiseInvalidFile(const std::string& Reason) const;
  // Bit Position of the record's "_NULLFLAGS"; nothing when the table has no such bit.
  std::optional<bool> NullFlagsBit(std::int32_t Position, const std::uint8_t* Record) const;
  void SetNullFlagsBit(std::int32_t Position, bool Value, std::uint8_t* Record) const;

  void ReadFieldDescriptors();
  void ReadFieldProperties(std::int32_t Position);
  void DetermineCodePage();
  void ApplyCreateLanguage();
  // The level whose memo blocks the memo file holds.
  TXBaseVersion MemoFileLevel() const;
  void OpenMemoFile();
  void CreateMemoFile(std::int32_t MemoSize);
  // Answers whether the header changed (the link to a missing file was dropped).
  bool OpenProductionIndex();
  // A FoxPro table's structural CDX, flagged in header byte 28: opened by the index engine when
  // it keeps the file current, otherwise held as a file that refuses every change. Answers as
  // OpenProductionIndex.
  bool OpenStructuralIndex();
  // The production index the header names is gone: the caller's OnIndexMissing decides whether
  // the link goes (answers true) or the table closes; with nobody to ask the table takes no change.
  bool ProductionIndexMissing(const std::string& FileName);
  void SwitchToStoredSizes();
  void ReadLockAndNullFields();
  // The user name stamped into lock fields.
  const std::string& LockUserName() const;
  void StampLockField(std::uint8_t* Buffer);
  void BuildDefaultBuffer();
  // In a shared mode: takes the header lock and reads the header again under it. Every header
  // change there is made this way, so that no other program's change is lost.
  std::optional<TPageLock> LockHeaderForChange();
  // The header lock if it is free at once.
  std::optional<TPageLock> TryHeaderLock();
  // Header position of the next value of counting field Column.
  std::int64_t AutoIncPosition(std::int32_t Column) const;
  // Under the header lock: locks the number of the record to append.
  TPageLock LockNewRecord();
  std::string SiblingFileName(const char* Extension) const;
  std::int32_t CountedRecordLimit() override;
  // Readers count the header's records only, so an exclusive append's count goes to the file
  // with its record rather than at closing: a program that dies later keeps its records.
  void StoreCountAtOnce();

  // Opens the journal of a table opened for writing and undoes an unfinished change it finds.
  void OpenJournal();
  void AttachToJournal(TTableIndexFile& Index);

  std::unique_ptr<TChangeJournal> FChangeJournal;
  bool FChangeHoldsHeader = false;
  bool FSynchronous = false;
  std::string FRecoveryNote;
  TTableIndexFile* FMdxFile = nullptr;
  std::unique_ptr<TMemoFile> FMemoFile;
  std::unique_ptr<TDbfFieldDefs> FFieldDefs;
  std::vector<std::pair<std::string, TTableIndexFile*>> FIndexNames;
  std::vector<std::unique_ptr<TTableIndexFile>> FIndexFiles;
  TXBaseVersion FDbfVersion = xBaseIV;
  std::vector<std::uint8_t> FPrevBuffer;
  std::vector<std::uint8_t> FDefaultBuffer;
  std::int32_t FLockUserLen = 0;
  std::int32_t FFileCodePage = 0;
  std::string FLanguageNote;
  TCodePageChoice FCodePageChoice;
  std::int32_t FUseCodePage = 0;
  std::uint8_t FFileLangId = 0;
  bool FForceClose = false;
  TDbfFieldDef* FLockField = nullptr;
  TDbfFieldDef* FNullField = nullptr;
  bool FAutoIncPresent = false;
  bool FSkipEndOfFileMark = false;
  bool FCopyDateTimeAsString = false;
  TDateTimeHandling FDateTimeHandling = dtBDETimeStamp;
  TDbfLocaleErrorEvent FOnLocaleError;
  TDbfIndexMissingEvent FOnIndexMissing;
  TProductionIndexOpener FProductionIndexOpener;
};
