#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/blob_stream.h"
#include "platform/db/dataset_types.h"
#include "platform/db/field.h"
#include "platform/db/field_def.h"

class TDataSource;

// The dataset base: a set of records seen through a cursor, with a window of record buffers
// around the current record, states, fields, events and the data sources that tell bound
// controls about changes. A concrete dataset supplies the storage by overriding the
// Internal... hooks, the buffer hooks and the field data hooks.
//
// The window: FBuffers holds FBufferCount buffers plus one spare; FRecordCount of them hold
// records, in cursor order; FActiveRecord is the current one; FCurrentRecord tells which
// buffer the cursor of the concrete dataset stands on (-1: unknown).
class TDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // Opening and closing.
  void Open();
  void Close();
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool value);
  TDataSetState State() const { return FState; }

  // Navigation.
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  // Moves by `distance` records; answers how many it moved (negative: backwards).
  std::int32_t MoveBy(std::int32_t distance);
  // End and beginning of the records reached by the last move.
  bool Eof() const { return FEOF; }
  bool Bof() const { return FBOF; }
  // Whether there are no records to show.
  bool IsEmpty() const;
  // Record number of the current record, as the concrete dataset counts; 0 when none.
  std::int32_t RecNo() const { return GetRecNo(); }
  void SetRecNo(std::int32_t value) { SetRecNoValue(value); }
  std::int32_t RecordCount() const { return GetRecordCount(); }

  // Bookmarks.
  TBookmark GetBookmark() const;
  virtual void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& bookmark) const;
  // -1, 0 or 1 as `a` lies before, at or after `b`.
  virtual std::int32_t CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
  std::int32_t BookmarkSize() const { return FBookmarkSize; }

  // Editing.
  void Edit();
  void Insert();
  void Append();
  // Inserts (appends) a record with the given texts for the first fields and posts it.
  void InsertRecord(const std::vector<std::string>& values = {});
  void AppendRecord(const std::vector<std::string>& values = {});
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  // Leaves edit or insert state: posts when something was changed, else cancels.
  void CheckBrowseMode();
  // Asks the bound controls to write their pending input into the fields.
  void UpdateRecord();
  // Re-reads the window around the cursor's record.
  virtual void Resync(TResyncMode mode);
  bool Modified() const { return FModified; }
  bool CanModify() const { return GetCanModify(); }

  // Bound controls.
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount != 0; }

  // Fields.
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }
  std::int32_t FieldCount() const { return static_cast<std::int32_t>(FFields.size()); }
  TField& Fields(std::int32_t index) const;
  // The field of that name (without regard to case), or none.
  TField* FindField(const std::string& name) const;
  // The field of that name; raises "Field '%s' not found" when there is none.
  TField& FieldByName(const std::string& name) const;
  // Adds a field that the application defines (a persistent or calculated field); only
  // while closed. The dataset then binds this field instead of making default ones.
  TField& AddField(std::unique_ptr<TField> field);
  bool DefaultFields() const { return FDefaultFields; }
  // Fills FieldDefs from the data, unless they are already up to date.
  void UpdateFieldDefs();
  // Bytes for calculated fields at the end of every record buffer.
  std::int32_t CalcFieldsSize() const { return FCalcFieldsSize; }
  virtual TBlobStreamPtr CreateBlobStream(TField& field, TBlobStreamMode mode);

  // Filtering.
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value) { SetFilteredValue(value); }
  const std::string& Filter() const { return FFilterText; }
  void SetFilter(const std::string& text) { SetFilterText(text); }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  void SetFilterOptions(TFilterOptions options) { SetFilterOptionsValue(options); }

  // The field exchange, used by TField. `buffer` is in the kind's exchange format.
  virtual bool GetFieldData(const TField& field, void* buffer, bool nativeFormat) const = 0;
  virtual void SetFieldData(TField& field, const void* buffer, bool nativeFormat) = 0;
  // Converts zero-terminated text between the system's code page and the dataset's (toOem:
  // towards the dataset's); answers the length of the result. Without a conversion the text
  // is copied.
  virtual std::int32_t Translate(const char* source, char* dest, bool toOem) const;
  // Reads a string field's text (translated as Translate would where the field transliterates)
  // or a blob field's content from where the current record lies, where the dataset can; false
  // when it cannot and the field reads through GetFieldData and Translate, or its blob stream.
  virtual bool ReadTextDirectly(const TField& field, std::string& text) const;

  // The buffer that field values refer to now: the active record's, or, in the temporary
  // states, the one being worked on; none when there is no current record.
  virtual TRecordBuffer ActiveBuffer() const;
  // Records of the window, for links.
  std::int32_t BufferCount() const { return FBufferCount; }
  std::int32_t BufferedRecordCount() const { return FRecordCount; }
  std::int32_t ActiveRecordIndex() const { return FActiveRecord; }
  const std::vector<TDataSource*>& DataSources() const { return FDataSources; }
  // Tells the data sources (and through them the controls) about an event.
  void DataEvent(TDataEvent event, std::intptr_t info);

  // Events.
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
  TDataSetNotifyEvent OnNewRecord, OnCalcFields;
  TFilterRecordEvent OnFilterRecord;

 protected:
  // Storage hooks of the concrete dataset.
  virtual std::unique_ptr<char[]> AllocRecordBuffer() = 0;
  // Gives a buffer back; must not raise.
  virtual void FreeRecordBuffer(std::unique_ptr<char[]>& buffer) noexcept { buffer.reset(); }
  // Fetches the record at, after or before the cursor into `buffer`; `doCheck` asks to raise
  // on failures instead of answering grError.
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() const = 0;
  // Fills FieldDefs from the data.
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  // Puts the cursor on the record held in `buffer`.
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const char* bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, char* data) const = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const char* data) = 0;
  // Fills a buffer with an empty new record.
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalPost() = 0;
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  // Adds the record in `buffer` directly (append: at the end).
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalHandleException() {}
  virtual std::int32_t GetRecNo() const { return -1; }
  virtual void SetRecNoValue(std::int32_t value) { (void)value; }
  virtual std::int32_t GetRecordCount() const { return -1; }
  virtual bool GetCanModify() const { return true; }
  virtual void SetFilteredValue(bool value);
  virtual void SetFilterText(const std::string& text);
  virtual void SetFilterOptionsValue(TFilterOptions options);
  virtual void OpenCursor();
  virtual void CloseCursor();
  // Binds the fields to the field definitions (default fields are made on open).
  virtual void CreateFields();
  virtual void DestroyFields();
  virtual void BindFields(bool binding);
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void ClearCalcFields(TRecordBuffer buffer);
  // Lets OnCalcFields compute the calculated fields of `buffer`.
  virtual void GetCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);

  // Helpers for concrete datasets.
  void CheckActive() const;
  void CheckInactive() const;
  void CheckEditing() const;
  void SetState(TDataSetState value);
  // Moves a buffer within the window.
  void MoveBuffer(std::int32_t curIndex, std::int32_t newIndex);
  void ClearBuffers();
  void ActivateBuffers();
  // The cursor no longer stands on a known buffer.
  void CursorPosChanged() { FCurrentRecord = -1; }
  // Puts the cursor on the active record.
  void UpdateCursorPos();
  void SetCurrentRecord(std::int32_t index);
  bool GetNextRecord();
  bool GetPriorRecord();
  std::int32_t GetNextRecords();
  std::int32_t GetPriorRecords();
  TRecordBuffer Buffer(std::int32_t index) const { return FBuffers[index].get(); }
  // The buffer used while calculated fields are computed.
  TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
  void SetBookmarkSize(std::int32_t size) { FBookmarkSize = size; }
  void SetModified(bool value) { FModified = value; }
  // The temporary state (calculated fields, filter, new value) of a nested operation; restores
  // the former state when left.
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  // Tells the base that a field changed: the dataset is modified, the controls learn it.
  void DataChanged(TField& field);
  // Recomputes the buffer count from the links (at least one buffer).
  void UpdateBufferCount();
  void SetBufferCount(std::int32_t value);
  void DoBeforeScroll();
  void DoAfterScroll();

  bool FFiltered = false;
  std::string FFilterText;
  TFilterOptions FFilterOptions = 0;
  bool FDefaultFields = true;

 private:
  void MoveToEnd(bool first);
  friend class TDataSource;
  friend class TDataLink;
  friend class TField;
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void BeginInsertAppend();
  void EndInsertAppend();
  void SetBufferArray(std::int32_t count);
  void FreeBuffers() noexcept;
  void Fire(const TDataSetNotifyEvent& event);
  void CheckRequiredFields();
  void RegisterField(TField& field);

  TDataSetState FState = dsInactive;
  TFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  std::vector<TDataSource*> FDataSources;
  std::vector<std::unique_ptr<char[]>> FBuffers;
  std::int32_t FBufferCount = 0;
  std::int32_t FRecordCount = 0;
  std::int32_t FActiveRecord = 0;
  std::int32_t FCurrentRecord = -1;
  std::int32_t FBookmarkSize = 0;
  std::int32_t FCalcFieldsSize = 0;
  TRecordBuffer FCalcBuffer = nullptr;
  std::int32_t FDisableCount = 0;
  TDataSetState FDisableState = dsInactive;
  TDataEvent FEnableEvent = deDataSetChange;
  bool FEnableEventPending = false;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
};
