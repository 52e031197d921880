#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset_types.h"
#include "engine/dataset/dbf_index_defs.h"
#include "engine/expr/date_format.h"
#include "engine/expr/expression_type.h"
#include "engine/index/key_value.h"
#include "engine/index/search_key_type.h"
#include "engine/index/table_restructure.h"
#include "engine/table/date_time_handling.h"
#include "engine/table/locale_error_event.h"
#include "engine/table/read_freshness.h"
#include "engine/table/translation_mode.h"
#include "platform/db/dataset.h"
#include "platform/os/code_pages.h"

namespace os {
class TStream;
}
class TDbfBlobStream;
class TDbfMasterLink;
class TDbfParser;
class TDataSource;
class TDbfFieldDef;
class TDbfFieldDefs;
class TDbfFile;
class TIndexFile;
class TNtxCursor;
class TVirtualCursor;

// A dataset over one dBase table file: opens and closes the table, fetches records through a
// cursor in physical (or index) order, moves field values between record bytes and fields,
// edits under record locks, keeps memo streams and creates tables.
//
// Record buffer: bookmark (physical record number, 32 bits), bookmark flag (8 bits),
// sequential number (32 bits), the record as stored, then the calculated fields.
class TDbfDataSet : public TDataSet {
 public:
  using TBeforeAutoCreateEvent = std::function<void(TDbfDataSet& DataSet, bool& DoCreate)>;
  // Answers the length of the text in Dest; -1 means "the length of the zero-terminated text".
  using TTranslateEvent =
      std::function<std::int32_t(TDbfDataSet& Dbf, const char* Src, char* Dest, bool ToOem)>;
  using TLanguageWarningEvent = std::function<void(TDbfDataSet& Dbf, TDbfLanguageAction& Action)>;
  using TIndexMissingEvent = std::function<void(bool& DeleteLink)>;
  // Raised for every date-time value CopyFrom stores as text, after the default text is in
  // DstField: the handler may put a text of its own.
  using TCopyDateTimeAsStringEvent = std::function<void(TDbfDataSet& Sender, TField& DstField, TField& SrcField)>;

  // Offsets inside a record buffer.
  static constexpr std::int32_t kBookmarkOffset = 0;
  static constexpr std::int32_t kBookmarkFlagOffset = 4;
  static constexpr std::int32_t kSequentialOffset = 5;
  static constexpr std::int32_t kRecordOffset = 9;

  TDbfDataSet();
  ~TDbfDataSet() override;

  // Folder and names; changeable only while closed.
  const std::string& FilePath() const { return FRelativePath; }
  void SetFilePath(const std::string& Value);
  const std::string& FilePathFull() const { return FAbsolutePath; }
  const std::string& AbsolutePath() const { return FAbsolutePath; }
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& Value);
  std::int32_t TableLevel() const { return FTableLevel; }
  // Accepts 3, 4, 7 and 25; other values are ignored.
  void SetTableLevel(std::int32_t Value);
  std::uint8_t LanguageID() const { return FLanguageID; }
  void SetLanguageID(std::uint8_t Value);
  std::string LanguageStr() const;
  // The open table's code page; 0 when closed.
  std::int32_t CodePage() const;
  TDbfTranslationMode TranslationMode() const { return FTranslationMode; }
  std::string Version() const;

  TDbfOpenMode OpenMode() const { return FOpenMode; }
  void SetOpenMode(TDbfOpenMode Value) { FOpenMode = Value; }
  TDbfStorage Storage() const { return FStorage; }
  void SetStorage(TDbfStorage Value);
  const std::shared_ptr<os::TStream>& UserStream() const { return FUserStream; }
  void SetUserStream(std::shared_ptr<os::TStream> Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool Value);
  bool ShowDeleted() const { return FShowDeleted; }
  void SetShowDeleted(bool Value);
  // Every change through the dataset (post, deletion, recall, bulk append, new tag, emptying) is
  // on the disk when it returns: the old bytes it replaces reach the journal's disk before the
  // first of them is overwritten, then the change's files are synced, then the journal's cleared
  // header. Off, a change survives a kill but not a loss of power. The default is
  // DbfGlobals().DurableChanges() when the dataset is made; may be changed while open.
  bool SyncChanges() const { return FSyncChanges; }
  void SetSyncChanges(bool Value);
  // How long a lock taken with waiting (the header lock of a change, an index's header page) is
  // waited for before "the table is in use by another program": the table file's, its memo and
  // index files'. TPagedFile::DefaultLockWait() when the dataset is made; may be changed while open.
  std::chrono::milliseconds LockWait() const { return FLockWait; }
  void SetLockWait(std::chrono::milliseconds Value);
  // The date format of DTOC and CTOD in filter expressions (dBase's MM/DD/YY unless set); it
  // applies from the next filter text or option change.
  const TDateFormat& DateFormat() const { return FDateFormat; }
  void SetDateFormat(const TDateFormat& Value) { FDateFormat = Value; }
  TDateTimeHandling DateTimeHandling() const { return FDateTimeHandling; }
  void SetDateTimeHandling(TDateTimeHandling Value) { FDateTimeHandling = Value; }
  bool DisableResyncOnPost() const { return FDisableResyncOnPost; }
  void SetDisableResyncOnPost(bool Value) { FDisableResyncOnPost = Value; }
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool Value) { FStoreDefs = Value; }
  // Name of the index order in force; empty for physical order.
  const std::string& IndexName() const { return FIndexName; }
  // Chooses the order: a tag of the production index or an open index file; a name for which
  // no index is open gives physical order and an empty name. The current record stays current.
  void SetIndexName(const std::string& Value);
  // The expression of the order in force; setting it chooses the order of that expression.
  std::string IndexFieldNames() const;
  void SetIndexFieldNames(const std::string& Value);

  // Index administration.
  TDbfIndexDefs& IndexDefs() { return FIndexDefs; }
  // Creates (or recreates) a tag of the production index, or an index file for a name with an
  // extension, filled from every record. The order in force does not change.
  void AddIndex(const std::string& AIndexName, const std::string& AFields, TIndexOptions Options,
                const std::string& DescFields = std::string());
  void DeleteIndex(const std::string& AIndexName);
  void UpdateIndexDefs();
  void RegenerateIndexes();
  void OpenIndexFile(const std::string& IndexFile);
  void CloseIndexFile(const std::string& AIndexName);
  void RepageIndexFile(const std::string& AIndexFile);
  void CompactIndexFile(const std::string& AIndexFile);
  // The orders open on the table, in the order they were added.
  void GetIndexNames(std::vector<std::string>& Strings) const;
  // The NDX files in the table's folder (names without folder).
  void GetAllIndexFiles(std::vector<std::string>& Strings) const;

  // Key ranges and searches in the order in force, of any index format (nothing happens in
  // physical order). Keys given as ANSI text are translated to the table's code page first.
  void SetRange(const TKeyValue& LowRange, const TKeyValue& HighRange, bool KeyIsANSI = false);
  void SetRangePChar(const char* LowRange, const char* HighRange, bool KeyIsANSI = false);
  void CancelRange();
  bool SearchKey(const TKeyValue& Key, TSearchKeyType SearchType, bool KeyIsANSI = false);
  bool SearchKeyPChar(const char* Key, TSearchKeyType SearchType, bool KeyIsANSI = false);
  // A number in the stored encoding of the order in force; none in physical order.
  const char* PrepareKey(const void* Buffer, TExpressionType BufferType);
  // The current record's key in the order in force, zero-terminated (empty in physical order);
  // KeyBuffer holds at least KeySize() + 1 bytes (101 for every MDX and NDX order, 241 for CDX).
  void ExtractKey(char* KeyBuffer);
  // Key length of the order in force; 0 in physical order.
  std::int32_t KeySize() const;
  TIndexFile* IndexFile() const { return FIndexFile; }

  // Locating. KeyFields names fields separated by ";", one value each. A single key field is
  // searched through an index on exactly that field when there is one, else the records are
  // walked in the order in force.
  bool Locate(const std::string& KeyFields, const std::vector<TKeyValue>& KeyValues, TLocateOptions Options);
  // The ResultFields' values (as text) of the record Locate would find, without moving; none
  // when there is no such record.
  std::optional<std::vector<std::string>> Lookup(const std::string& KeyFields, const std::vector<TKeyValue>& KeyValues,
                                                 const std::string& ResultFields);
  // The next (previous) record that the filter accepts, even with filtering off; from the first
  // (last) when restarting.
  bool FindRecord(bool Restart, bool GoForward);
  // The physical number of the record the last Locate found; -1 before any.
  std::int32_t LocateRecNo() const { return FLocateRecNo; }

  // Master and detail: the index order in force is restricted to the key that MasterFields (an
  // expression over the master's fields) gives on the master's current record.
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* Value);
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& Value);
  // The record bytes of the current buffer (deletion flag first), or none.
  const char* CurrentRecord() const;

  // The open table.
  TDbfFile* DbfFile() const { return FDbfFile.get(); }
  // The table file's field definitions; none when closed.
  TDbfFieldDefs* DbfFieldDefs() const;
  TVirtualCursor* Cursor() const { return FCursor.get(); }

  // Records.
  std::int32_t PhysicalRecNo() const;
  void SetPhysicalRecNo(std::int32_t Value);
  std::int32_t ExactRecordCount();
  std::int32_t PhysicalRecordCount() const;
  // Whether the current record carries the deletion flag (also true without a current record).
  bool IsDeleted() const;
  std::int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) const override;
  // Bookmark 0 goes to the first record, 2147483647 to the last.
  void GotoBookmark(const TBookmark& bookmark) override;

  bool GetFieldData(const TField& field, void* buffer, bool NativeFormat) const override;
  bool GetFieldData(const TField& field, void* buffer) const { return GetFieldData(field, buffer, true); }
  void SetFieldData(TField& field, const void* buffer, bool NativeFormat) override;
  void SetFieldData(TField& field, const void* buffer) { SetFieldData(field, buffer, true); }
  std::int32_t Translate(const char* Src, char* Dest, bool ToOem) const override;
  bool ReadTextDirectly(const TField& field, std::string& text) const override;
  // A memo field's text where its record has no memo block and its stream is idle and empty.
  bool ReadsEmptyMemo(const TField& field, std::string& text) const;
  TRecordBuffer ActiveBuffer() const override;
  TBlobStreamPtr CreateBlobStream(TField& field, TBlobStreamMode Mode) override;
  void Resync(TResyncMode Mode) override;

  // Locks and exclusive use.
  bool LockTable(bool Wait);
  void UnlockTable();
  void TryExclusive();
  void EndExclusive();
  // Takes back the deletion of the current record; leaves the dataset in edit state.
  void Undelete();

  // Table creation (the dataset must be closed).
  void CreateTable();
  void CreateTableEx(TDbfFieldDefs* ADbfFieldDefs);
  void CheckDbfFieldDefs(TDbfFieldDefs* ADbfFieldDefs) const;
  void GetFileNames(std::vector<std::string>& Strings, TDbfFileNames Files) const;
  std::string GetFileNames(TDbfFileNames Files) const;

  // Table maintenance.
  // Rebuilds the closed dataset's table with new field definitions (null: its own), packing it
  // when asked; answers what the rebuild did beyond copying.
  TRestructureResult RestructureTable(TDbfFieldDefs* ADbfFieldDefs, bool Pack);
  // Removes the deleted records (the table must be open exclusively); the order in force stays.
  void PackTable();
  // Removes every record (the table must be open exclusively).
  void EmptyTable();
  void Zap() { EmptyTable(); }
  // Creates the table FileName at Level from DataSet's fields and copies its records; Progress
  // is told the records copied and the source's record count.
  void CopyFrom(TDataSet& DataSet, const std::string& FileName, bool DateTimeAsString, std::int32_t Level,
                const TRestructureProgress& Progress = {});

  TBeforeAutoCreateEvent BeforeAutoCreate;
  TTranslateEvent OnTranslate;
  TLanguageWarningEvent OnLanguageWarning;
  TDbfLocaleErrorEvent OnLocaleError;
  TIndexMissingEvent OnIndexMissing;
  TCopyDateTimeAsStringEvent OnCopyDateTimeAsString;

 protected:
  std::unique_ptr<char[]> AllocRecordBuffer() override;
  void FreeRecordBuffer(std::unique_ptr<char[]>& buffer) noexcept override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() const override { return FCursor != nullptr; }
  void InternalInitFieldDefs() override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const char* bookmark) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override;
  void GetBookmarkData(TRecordBuffer buffer, char* data) const override;
  void SetBookmarkData(TRecordBuffer buffer, const char* data) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
  std::int32_t GetRecNo() const override;
  void SetRecNoValue(std::int32_t Value) override;
  std::int32_t GetRecordCount() const override;
  bool GetCanModify() const override;
  void SetFilteredValue(bool Value) override;
  void SetFilterText(const std::string& Text) override;
  void SetFilterOptionsValue(TFilterOptions Options) override;
  void ClearCalcFields(TRecordBuffer buffer) override;

 private:
  friend class TDbfBlobStream;

  // Opening steps that belong to index orders, filter expressions and master ranges.
  void OpenIndexDefinitions();
  void CompileFilterText();
  void ApplyIndexName();
  void ApplyMasterRange();
  void UpdateTranslationMode();
  // A name without extension is a tag and stays; a file name is taken relative to the table's
  // folder.
  std::string ResolveIndexFileName(const std::string& Name) const;
  // The order in force walks the NTX file of that name (which is going away).
  bool WalksNtxFile(const std::string& Name) const;
  // The cursor of the order in force when it walks an NTX file, else null.
  TNtxCursor* NtxCursor() const;
  // Adds a definition for every production index tag that has none (read back, temporary).
  void AddProductionIndexDefs(TDbfFile& File);
  // Limits the order in force to the keys from Low to High (its key length each); ApplyRange
  // then goes to the first record.
  void SetOrderRange(const char* Low, const char* High);
  void ApplyRange(const char* Low, const char* High);
  std::unique_ptr<TDbfParser> MakeFilterParser(const std::string& Text) const;
  // Whether the filter expression accepts a record image (as stored in the table file).
  bool FilterExpressionAccepts(const char* Record, std::int32_t RecNo);
  // Whether the filter event accepts a record buffer the expression accepted.
  bool FilterEventAccepts(TRecordBuffer Buffer);
  bool FiltersRecords() const { return Filtered() || FFindRecordFilter; }
  bool KeyFieldsMatch(TRecordBuffer Buffer, const std::vector<TField*>& Fields, const std::vector<TKeyValue>& Values,
                      TLocateOptions Options);
  // The physical number of the record a locate finds, 0 when none; moves the cursor.
  std::int32_t LocateRecord(const std::string& KeyFields, const std::vector<TKeyValue>& KeyValues, TLocateOptions Options);
  std::int32_t LocateByIndex(TIndexFile& File, const std::string& TagName, TField& Field, const TKeyValue& Value,
                             TLocateOptions Options);
  // Whether record RecNo read into Buffer is one that fetching would show.
  bool RecordAcceptable(TRecordBuffer Buffer, std::int32_t RecNo);
  void WriteBookmark(TRecordBuffer Buffer, std::int32_t RecNo);
  void MasterChanged();
  void MasterDisabled();
  bool SearchPreparedKey(const char* Key, TSearchKeyType SearchType);
  // A key value as key bytes of the order in force in Buffer (text translated when ANSI).
  void KeyValueToBuffer(const TKeyValue& Key, bool KeyIsANSI, char* Buffer);
  // A zero-terminated key of the order in force completed to its length (StringBuf: 101 bytes).
  const char* CompletedUserKey(const char* Key, char* StringBuf);
  // The order in force has keys: a tag, an NDX file or an NTX file.
  bool HasKeyOrder() const;
  // After a write the cursor stands on the written record again (an index cursor's path may
  // have been changed by the key maintenance).
  void RepositionOn(std::int32_t RecNo);
  // Makes the table file object for the folder and name (or the user stream) in Mode.
  std::unique_ptr<TDbfFile> MakeDbfFile(bool ForCreate) const;
  // Copies the source's current record into this dataset's record being appended.
  void CopyRecordFrom(TDataSet& Source);
  // Copies a number field stored as text in both tables by its text; false when it cannot.
  // A field of Source's current record and the one it is copied into in this dataset's.
  struct TCopiedField {
    const TDbfFieldDef& From;
    const TDbfFieldDef& To;
    const char* Source;  // the source record
    char* Target;        // the record being written
  };
  std::optional<TCopiedField> CopiedField(const TDbfDataSet& Source, const TField& From, const TField& To) const;
  bool CopyNumberText(const TDbfDataSet& Source, const TField& From, TField& To);
  // A varchar or varbinary of Source into one of this table, its length kept; false when the
  // two are not both such fields.
  bool CopyVarLengthValue(const TDbfDataSet& Source, const TField& From, TField& To);
  std::string TableFileName() const;
  // Whether a record buffer holds an acceptable record after the deletion flag and filters.
  bool AcceptRecord(TRecordBuffer buffer);
  char* RecordOf(TRecordBuffer buffer) const { return buffer + kRecordOffset; }
  std::int32_t BufferSequential(TRecordBuffer buffer) const;
  std::int32_t BufferBookmark(TRecordBuffer buffer) const;
  // The record buffer that field values refer to now, or none.
  TRecordBuffer CurrentBuffer() const;
  void CancelBlobStreams();
  void CommitBlobStreams();
  void FreeBlobStreams() noexcept;
  // Locks the cursor's record, re-reads it into the active buffer (raises "Record locked.").
  void LockCurrentRecord();
  void PostRecord();
  // A memo stream changed through a caller: the base learns that the field changed.
  void BlobFieldChanged(TField& field);
  // Reads record RecNo into Dest; false when it is not there. Walking forward, records come from
  // one read of the records that follow, used for a moment only (others may change the file)
  // and dropped by every write of this dataset.
  bool ReadRecordAt(std::int32_t RecNo, char* Dest, bool Forward);
  // The same, answering where the record's bytes are: in the read-ahead (valid until the next
  // read) or in Scratch; null when the record is not there. Trusted, when given, counts the
  // read-ahead records a fetch may take before the clock is read again (none at its start).
  const char* RecordImageAt(std::int32_t RecNo, char* Scratch, bool Forward, std::int32_t* Trusted = nullptr);
  // Records read ahead and the table blocks held for reads in other orders count as read no
  // longer (every write, refresh, First and Last).
  void DropReadAhead();

  std::unique_ptr<TDbfFile> FDbfFile;
  std::unique_ptr<TVirtualCursor> FCursor;
  TDbfOpenMode FOpenMode = omNormal;
  TDbfStorage FStorage = stoFile;
  std::vector<TBlobStreamPtr> FBlobStreams;
  std::shared_ptr<os::TStream> FUserStream;
  std::string FTableName;
  std::string FRelativePath;
  std::string FAbsolutePath;
  std::string FIndexName;
  TIndexFile* FIndexFile = nullptr;
  TDbfIndexDefs FIndexDefs{this};
  std::unique_ptr<TDbfParser> FParser;
  std::unique_ptr<TDbfMasterLink> FMasterLink;
  bool FReadOnly = false;
  TRecordBuffer FFilterBuffer = nullptr;
  std::unique_ptr<char[]> FTempBuffer;
  std::int32_t FEditingRecNo = -1;
  std::int32_t FLocateRecNo = -1;
  std::uint8_t FLanguageID = 0;
  std::int32_t FTableLevel = 4;
  bool FExclusive = false;
  bool FShowDeleted = false;
  bool FSyncChanges = true;
  std::chrono::milliseconds FLockWait{0};
  TDateFormat FDateFormat;
  bool FPosting = false;
  bool FDisableResyncOnPost = false;
  bool FInCopyFrom = false;
  bool FCopyDateTimeAsString = false;
  bool FStoreDefs = false;
  bool FFindRecordFilter = false;
  TDateTimeHandling FDateTimeHandling = dtBDETimeStamp;
  TDbfTranslationMode FTranslationMode = tmNoneNeeded;
  // Byte tables of the translation in force, towards the ANSI code page and towards the table's;
  // none when a converter is needed (multi-byte code pages) or nothing is translated.
  const os::TByteTable* FToAnsiTable = nullptr;
  const os::TByteTable* FToTableTable = nullptr;
  bool FToAnsiKeepsAscii = false;
  std::vector<char> FReadAhead;
  std::int32_t FReadAheadFirst = 0;
  std::int32_t FReadAheadCount = 0;
  std::int32_t FReadAheadBytes = 0;
  TReadFreshness FReadAheadFreshness;
};
