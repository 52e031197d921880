/*
 * Supplies the storage side of TDataSet from a vector of records, so the base can be tested
 * without files. The base moves FCursor through the Internal calls and GetRecord, which copies a
 * record into a buffer; fields then read and write that buffer through GetFieldData and
 * SetFieldData. InternalPost copies the active buffer back into Records. Memo text takes a
 * separate path: a writing stream leaves it in FPendingMemos, and post moves it to the record
 * while cancel drops it.
 */
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/db/database_error_raise.h"
#include "platform/db/dataset.h"

// A small dataset over records in memory, to exercise the dataset base. Buffer layout:
// 4 bytes record id (the bookmark), 1 byte bookmark flag, then per field one presence byte
// and the field's exchange bytes. Memo values live beside the records, keyed by record id.
class TMemDataSet : public TDataSet {
 public:
  TMemDataSet() { SetBookmarkSize(4); }
  // Closes here because InternalClose is an override of this class and could no longer be reached
  // from the base destructor.
  ~TMemDataSet() override { Close(); }

  // Records stored as in a buffer's field part; filled through the dataset or directly.
  struct TRecord {
    std::int32_t Id = 0;
    std::vector<char> Data;
    std::map<std::int32_t, std::string> Memos;
  };
  // The order in the vector is the record order. Data must have RecordSize() bytes, as GetRecord
  // copies it whole into a buffer of that layout.
  std::vector<TRecord> Records;
  int GetRecordCalls = 0;
  int EditCalls = 0;
  bool FailNextPost = false;

  // Presence bytes included: a string of 10 and an integer take (1 + 11) + (1 + 4) = 17 bytes.
  std::int32_t RecordSize() const {
    std::int32_t size = 0;
    for (const auto& def : FieldDefs()) size += 1 + FieldBytes(*def);
    return size;
  }

 protected:
  // These widths must match what the field classes exchange, since GetFieldData and SetFieldData
  // copy exactly this many bytes. Memo text is not in its 4 bytes.
  static std::int32_t FieldBytes(const TFieldDef& def) {
    switch (def.DataType()) {
      case ftString: return def.Size() + 1;
      case ftBoolean: case ftSmallint: return 2;
      case ftInteger: case ftDate: case ftTime: return 4;
      case ftMemo: case ftBlob: return 4;
      default: return 8;
    }
  }
  // Field numbers start at 1. After a string of 10 in field 1, at offset 5, field 2 starts at 5 +
  // 1 + 11 = 17.
  std::int32_t FieldOffset(std::int32_t fieldNo) const {
    std::int32_t offset = 5;
    for (std::int32_t i = 0; i < fieldNo - 1; ++i) offset += 1 + FieldBytes(FieldDefs().Items(i));
    return offset;
  }
  std::int32_t BufferSize() const { return 5 + RecordSize() + CalcFieldsSize(); }

  std::unique_ptr<char[]> AllocRecordBuffer() override {
    auto buffer = std::make_unique<char[]>(static_cast<std::size_t>(BufferSize()));
    // Zeroed presence bytes make the fields of a fresh buffer null.
    std::memset(buffer.get(), 0, static_cast<std::size_t>(BufferSize()));
    return buffer;
  }

  // Moves first, then reads. At either end the cursor stops one step outside the records, at -1 or
  // count, so repeated calls there do not run further and a turn back finds the end record again.
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool) override {
    ++GetRecordCalls;
    const std::int32_t count = static_cast<std::int32_t>(Records.size());
    // Goes round again when the filter rejects a record on the way forward or back.
    for (;;) {
      if (mode == gmNext) {
        if (FCursor >= count) return grEOF;
        if (++FCursor >= count) return grEOF;
      } else if (mode == gmPrior) {
        if (FCursor <= -1) return grBOF;
        if (--FCursor <= -1) return grBOF;
      } else if (FCursor < 0 || FCursor >= count) {
        return grError;
      }
      const TRecord& record = Records[static_cast<std::size_t>(FCursor)];
      std::memcpy(buffer, &record.Id, 4);
      buffer[4] = static_cast<char>(bfCurrent);
      std::memcpy(buffer + 5, record.Data.data(), record.Data.size());
      bool accept = true;
      if (Filtered() && OnFilterRecord) {
        // In dsFilter state ActiveBuffer returns FFilterBuffer, so field reads in the handler see
        // the record under test instead of the current one.
        const TDataSetState prior = SetTempState(dsFilter);
        FFilterBuffer = buffer;
        OnFilterRecord(*this, accept);
        RestoreState(prior);
      }
      if (accept) return grOK;
      // This mode does not move, so another round would test the same rejected record without end.
      if (mode == gmCurrent) return grError;
    }
  }

  void InternalOpen() override {
    UpdateFieldDefs();
    if (DefaultFields()) CreateFields();
    BindFields(true);
    // Before the first record, so that the first gmNext reads index 0.
    FCursor = -1;
    FOpen = true;
  }
  void InternalClose() override {
    BindFields(false);
    if (DefaultFields()) DestroyFields();
    FOpen = false;
  }
  bool IsCursorOpen() const override { return FOpen; }
  void InternalInitFieldDefs() override {}
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = static_cast<std::int32_t>(Records.size()); }
  void InternalSetToRecord(TRecordBuffer buffer) override {
    // A buffer being inserted has no stored record to go to, so the cursor stays where it is.
    if (GetBookmarkFlag(buffer) == bfInserted) return;
    InternalGotoBookmark(buffer);
  }
  // Searches by id and not by position, so a bookmark still finds its record after others were
  // inserted or deleted before it. A deleted record raises.
  void InternalGotoBookmark(const char* bookmark) override {
    std::int32_t id = 0;
    std::memcpy(&id, bookmark, 4);
    for (std::size_t i = 0; i < Records.size(); ++i)
      if (Records[i].Id == id) {
        FCursor = static_cast<std::int32_t>(i);
        return;
      }
    DatabaseError("Record not found");
  }
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) const override {
    return static_cast<TBookmarkFlag>(buffer[4]);
  }
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag flag) override {
    buffer[4] = static_cast<char>(flag);
  }
  void GetBookmarkData(TRecordBuffer buffer, char* data) const override { std::memcpy(data, buffer, 4); }
  void SetBookmarkData(TRecordBuffer buffer, const char* data) override { std::memcpy(buffer, data, 4); }
  void InternalInitRecord(TRecordBuffer buffer) override {
    std::memset(buffer, 0, static_cast<std::size_t>(BufferSize()));
    FPendingMemos.clear();
  }
  void InternalEdit() override {
    ++EditCalls;
    FPendingMemos.clear();
  }
  // In insert state adds a record built from the active buffer; otherwise overwrites the one at
  // the cursor, which must therefore be on the edited record.
  void InternalPost() override {
    if (FailNextPost) {
      // Reset before raising, so one post fails and the next works. Nothing has been stored at
      // this point, and the pending memos are kept for the retry.
      FailNextPost = false;
      DatabaseError("Post refused");
    }
    TRecordBuffer buffer = ActiveBuffer();
    if (State() == dsInsert) {
      TRecord record;
      // Ids count up and are not used again after a delete, so an old bookmark cannot match a new
      // record.
      record.Id = ++FLastId;
      record.Data.assign(buffer + 5, buffer + 5 + RecordSize());
      record.Memos = FPendingMemos;
      // Inserted before the cursor's record; appended at the end.
      std::int32_t at = GetBookmarkFlag(buffer) == bfEOF || FCursor < 0 || FCursor >= static_cast<std::int32_t>(Records.size())
                            ? static_cast<std::int32_t>(Records.size())
                            : FCursor;
      // With the cursor at 1 in r1, r2, r3 the new record takes index 1 and r2 moves to 2. The
      // cursor then stays on the new record.
      Records.insert(Records.begin() + at, record);
      FCursor = at;
    } else {
      TRecord& record = Records[static_cast<std::size_t>(FCursor)];
      record.Data.assign(buffer + 5, buffer + 5 + RecordSize());
      // Memos that were not written during the edit keep their stored text.
      for (auto& [fieldNo, text] : FPendingMemos) record.Memos[fieldNo] = text;
    }
    FPendingMemos.clear();
  }
  void InternalCancel() override { FPendingMemos.clear(); }
  void InternalDelete() override {
    Records.erase(Records.begin() + FCursor);
    // After the erase the cursor is already on the following record. If the last one went, it
    // steps back: index 2 of 3 becomes 1, and deleting a sole record gives -1.
    if (FCursor >= static_cast<std::int32_t>(Records.size())) FCursor = static_cast<std::int32_t>(Records.size()) - 1;
  }
  void InternalAddRecord(TRecordBuffer, bool) override {}
  // Gives the position from 1 among all records, filtered out or not, and 0 when the buffer holds
  // no stored record.
  std::int32_t GetRecNo() const override {
    TRecordBuffer buffer = ActiveBuffer();
    if (buffer == nullptr || GetBookmarkFlag(buffer) != bfCurrent) return 0;
    std::int32_t id = 0;
    std::memcpy(&id, buffer, 4);
    for (std::size_t i = 0; i < Records.size(); ++i)
      if (Records[i].Id == id) return static_cast<std::int32_t>(i + 1);
    return 0;
  }
  std::int32_t GetRecordCount() const override { return static_cast<std::int32_t>(Records.size()); }
  void SetFilteredValue(bool value) override {
    if (value == Filtered()) return;
    TDataSet::SetFilteredValue(value);
    // The buffers may hold records the new setting hides, so they are read again from the start.
    if (Active()) First();
  }

 public:
  TRecordBuffer ActiveBuffer() const override {
    if (State() == dsFilter) return FFilterBuffer;
    return TDataSet::ActiveBuffer();
  }
  // Returns false for a null field and leaves data alone. A null data pointer just asks whether
  // there is a value.
  bool GetFieldData(const TField& field, void* data, bool) const override {
    TRecordBuffer buffer = ActiveBuffer();
    if (buffer == nullptr) return false;
    const std::int32_t offset = FieldOffset(field.FieldNo());
    if (buffer[offset] == 0) return false;
    if (data != nullptr) std::memcpy(data, buffer + offset + 1, static_cast<std::size_t>(FieldBytes(FieldDefs().Items(field.FieldNo() - 1))));
    return true;
  }
  // Null data clears the field: presence byte and value bytes all go to 0.
  void SetFieldData(TField& field, const void* data, bool) override {
    TRecordBuffer buffer = ActiveBuffer();
    const std::int32_t offset = FieldOffset(field.FieldNo());
    const std::size_t bytes = static_cast<std::size_t>(FieldBytes(FieldDefs().Items(field.FieldNo() - 1)));
    buffer[offset] = data != nullptr ? 1 : 0;
    if (data != nullptr)
      std::memcpy(buffer + offset + 1, data, bytes);
    else
      std::memset(buffer + offset + 1, 0, bytes);
    // Comes after the buffer is written, as listeners read the field back.
    DataChanged(field);
  }

  // Memo streams: writes go to a pending copy that post stores.
  class TMemStream : public TBlobMemoryStream {
   public:
    TMemStream(TMemDataSet& owner, TField& field, bool writing) : FOwner(owner), FField(field), FWriting(writing) {}
    // Hands the whole text over when writing ends, then destroys the stream, so it must live on
    // the heap and not be used afterwards. An empty text makes the field null.
    void Release() override {
      if (FWriting) {
        // Stored before the field is marked, because that sends the change notice and a listener
        // may read the memo at once.
        FOwner.FPendingMemos[FField.FieldNo()] = std::string(Memory(), static_cast<std::size_t>(Size()));
        FOwner.SetFieldPresent(FField, Size() > 0);
      }
      delete this;
    }
   private:
    TMemDataSet& FOwner;
    TField& FField;
    bool FWriting;
  };
  TBlobStreamPtr CreateBlobStream(TField& field, TBlobStreamMode mode) override {
    if (mode != bmRead) CheckEditing();
    auto stream = std::make_unique<TMemStream>(*this, field, mode != bmRead);
    std::string text;
    // Pending text goes first, so a memo written during an edit reads back before it is posted.
    // Otherwise the text comes from the stored record with the buffer's id.
    if (auto pending = FPendingMemos.find(field.FieldNo()); pending != FPendingMemos.end()) {
      text = pending->second;
    } else if (TRecordBuffer buffer = ActiveBuffer(); buffer != nullptr && GetBookmarkFlag(buffer) == bfCurrent) {
      std::int32_t id = 0;
      std::memcpy(&id, buffer, 4);
      for (const TRecord& record : Records)
        if (record.Id == id && record.Memos.count(field.FieldNo())) text = record.Memos.at(field.FieldNo());
    }
    // For bmWrite the stream starts empty and its content replaces the old text. Other modes get
    // the present text, with the position back at the start after the write moved it.
    if (mode != bmWrite) {
      stream->Write(text.data(), static_cast<std::int64_t>(text.size()));
      stream->SetPosition(0);
    }
    return TBlobStreamPtr(stream.release());
  }

 private:
  void SetFieldPresent(TField& field, bool present) {
    const std::int32_t offset = FieldOffset(field.FieldNo());
    ActiveBuffer()[offset] = present ? 1 : 0;
    DataChanged(field);
  }
  // Index into Records; -1 is before the first and Records.size() behind the last.
  std::int32_t FCursor = -1;
  std::int32_t FLastId = 0;
  bool FOpen = false;
  // Borrowed from the GetRecord call in progress, and meant for use during the filter handler.
  TRecordBuffer FFilterBuffer = nullptr;
  // Keyed by field number, for the one record being edited or inserted.
  std::map<std::int32_t, std::string> FPendingMemos;
};
