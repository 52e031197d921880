/*
 * Carries out edits on the current record, table-wide locks and memo streams. LockCurrentRecord
 * starts an edit or a delete and keeps the physical record number in FEditingRecNo; posting and
 * cancelling work from that number until it returns to -1. Memo text collects in one cached stream
 * per field and reaches the memo file through PostRecord, which commits the streams first because
 * each commit stores its block number in the record buffer that is written next. TTableChange
 * groups the steps of a post, delete or recall.
 */
#include <cstring>

#include "engine/dataset/dbf_blob_stream.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/cursor.h"
#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_change.h"
#include "engine/table/table_file.h"
#include "platform/db/database_error_raise.h"
#include "platform/db/db_messages.h"
#include "platform/os/stream.h"

namespace {

// Lets the memo file read into and write from a blob stream's memory.
class TBlobStreamAdapter final : public os::TStream {
 public:
  explicit TBlobStreamAdapter(TBlobStream& Target) : FTarget(Target) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    return static_cast<std::size_t>(FTarget.Read(buffer, static_cast<std::int64_t>(count)));
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    return static_cast<std::size_t>(FTarget.Write(buffer, static_cast<std::int64_t>(count)));
  }
  std::int64_t Seek(std::int64_t offset, os::TSeekOrigin origin) override {
    return FTarget.Seek(offset, origin == os::soBeginning ? soBeginning
                                : origin == os::soCurrent ? soCurrent
                                                          : soEnd);
  }
  std::int64_t Size() override { return FTarget.Size(); }
  bool SetSize(std::int64_t newSize) override {
    FTarget.SetSize(newSize);
    return true;
  }
  // The target is memory, so flushing and range locking have nothing to do and simply report
  // success.
  bool Flush() override { return true; }
  os::TLockResult LockRange(std::uint64_t, std::uint64_t) override { return os::lrLocked; }
  bool UnlockRange(std::uint64_t, std::uint64_t) override { return true; }

 private:
  TBlobStream& FTarget;
};

}  // namespace

// Editing.

void TDbfDataSet::LockCurrentRecord() {
  TRecordBuffer buffer = TDataSet::ActiveBuffer();
  if (buffer == nullptr) DatabaseError(db_messages::SDataSetEmpty);
  // The number is kept for the whole edit, because PostRecord and InternalCancel must unlock this
  // record wherever the cursor stands by then.
  FEditingRecNo = FCursor->GetPhysicalRecno();
  CancelBlobStreams();
  DropReadAhead();
  try {
    FDbfFile->LockRecord(FEditingRecNo, reinterpret_cast<std::uint8_t*>(RecordOf(buffer)));
  } catch (...) {
    // Without this reset a later InternalCancel would take the failed attempt for a held lock and
    // unlock a page that was never locked.
    FEditingRecNo = -1;
    throw;
  }
}

void TDbfDataSet::InternalEdit() { LockCurrentRecord(); }

void TDbfDataSet::PostRecord() {
  // Before the memo blocks are written: a refused record must leave the memo file as it was.
  FDbfFile->CheckCanChange();
  DropReadAhead();
  // The memos and the record are one change: a post cut short leaves neither.
  TTableChange change(*FDbfFile);
  // Must precede both branches below: Commit puts the memo block numbers into the active buffer,
  // and that buffer is what gets written.
  CommitBlobStreams();
  std::uint8_t* record = reinterpret_cast<std::uint8_t*>(RecordOf(TDataSet::ActiveBuffer()));
  if (State() == dsEdit) {
    const std::int32_t recNo = FEditingRecNo;
    // There is no separate write in this branch; the edited buffer goes to the file together with
    // the unlock.
    FDbfFile->UnlockRecord(recNo, record);
    change.Commit();
    // Cleared only after the commit, so that if a step above raises, InternalCancel still knows
    // which record to unlock.
    FEditingRecNo = -1;
    // A changed key moved the record within the order: the cursor follows it.
    RepositionOn(recNo);
  } else if (State() == dsInsert) {
    const std::int32_t recNo = FDbfFile->Insert(record);
    change.Commit();
    RepositionOn(recNo);
  } else {
    change.Commit();
  }
  FPosting = true;
}

void TDbfDataSet::InternalPost() { PostRecord(); }

void TDbfDataSet::InternalAddRecord(TRecordBuffer buffer, bool) {
  DropReadAhead();
  RepositionOn(FDbfFile->Insert(reinterpret_cast<std::uint8_t*>(RecordOf(buffer))));
  FPosting = true;
}

void TDbfDataSet::InternalCancel() {
  CancelBlobStreams();
  // An insert never sets the number, so cancelling one only drops its memo streams.
  if (FEditingRecNo >= 0) {
    FDbfFile->UnlockPage(FEditingRecNo);
    FEditingRecNo = -1;
  }
}

void TDbfDataSet::InternalDelete() {
  LockCurrentRecord();
  // PostRecord picks its branch by state: only dsEdit writes back to the locked record, while
  // dsInsert would add a new one.
  SetState(dsEdit);
  char* record = RecordOf(TDataSet::ActiveBuffer());
  const std::int32_t recNo = FEditingRecNo;
  try {
    TTableChange change(*FDbfFile);
    // The first byte of a record is its deletion flag: '*' for deleted, a space for live.
    record[0] = '*';
    FDbfFile->RecordDeleted(recNo, reinterpret_cast<std::uint8_t*>(record));
    // The inner handler undoes RecordDeleted only once that call has succeeded; if RecordDeleted
    // itself raises, just the outer handler runs.
    try {
      PostRecord();
    } catch (...) {
      FDbfFile->UndoRecordDeleted(recNo, reinterpret_cast<std::uint8_t*>(record));
      throw;
    }
    change.Commit();
  } catch (...) {
    // The record stays as it was, live and unlocked.
    record[0] = ' ';
    InternalCancel();
    SetState(dsBrowse);
    throw;
  }
}

void TDbfDataSet::Undelete() {
  CheckActive();
  if (State() != dsEdit) Edit();
  TRecordBuffer buffer = TDataSet::ActiveBuffer();
  if (State() != dsEdit || buffer == nullptr) return;
  char* record = RecordOf(buffer);
  // A live record needs no recall, so the call ends here without a write.
  if (record[0] != '*') return;
  const std::int32_t recNo = FCursor->GetPhysicalRecno();
  DropReadAhead();
  TTableChange change(*FDbfFile);
  // Called while the buffer still carries '*'. The failure path below puts the '*' back before
  // UndoRecordRecalled, so both calls see the same record.
  FDbfFile->RecordRecalled(recNo, reinterpret_cast<std::uint8_t*>(record));
  record[0] = ' ';
  FDbfFile->WriteRecord(recNo, record);
  if (FDbfFile->WriteError()) {
    FDbfFile->RestoreRecord(recNo);
    record[0] = '*';
    FDbfFile->UndoRecordRecalled(recNo, reinterpret_cast<std::uint8_t*>(record));
    throw EDbfWriteError(kMsgWriteError);
  }
  change.Commit();
  FDbfFile->Flush();
  RepositionOn(recNo);
}

// Locks and exclusive use.

bool TDbfDataSet::LockTable(bool Wait) {
  CheckActive();
  return FDbfFile->LockAllPages(Wait);
}

void TDbfDataSet::UnlockTable() {
  CheckActive();
  FDbfFile->UnlockAllPages();
}

void TDbfDataSet::TryExclusive() {
  // With no open table there is nothing to switch, so only the wish is noted in the flags.
  if (!Active() || !FDbfFile) {
    FExclusive = true;
    FReadOnly = false;
    return;
  }
  FDbfFile->TryExclusive();
  // Read back from the file rather than assumed, since the request may leave the access shared.
  FExclusive = !FDbfFile->IsSharedAccess();
  FReadOnly = FDbfFile->Mode() == pfReadOnly;
}

void TDbfDataSet::EndExclusive() {
  if (!Active() || !FDbfFile) {
    FExclusive = false;
    return;
  }
  FDbfFile->EndExclusive();
  FExclusive = !FDbfFile->IsSharedAccess();
  FReadOnly = FDbfFile->Mode() == pfReadOnly;
}

// Memo streams.

TBlobStreamPtr TDbfDataSet::CreateBlobStream(TField& field, TBlobStreamMode Mode) {
  CheckActive();
  if (Mode != bmRead && State() != dsEdit && State() != dsInsert) DatabaseError(db_messages::SNotEditing);
  const std::int32_t index = field.FieldNo() - 1;
  if (index < 0 || index >= static_cast<std::int32_t>(FBlobStreams.size()))
    DatabaseErrorFmt(db_messages::SFieldTypeMismatch, {field.DisplayLabel()});
  TBlobStreamPtr& slot = FBlobStreams[static_cast<std::size_t>(index)];
  // One stream per field is made on first use and then shared, so a later reader sees content that
  // was written but not yet posted.
  if (!slot) slot.reset(new TDbfBlobStream(this, field));
  auto& stream = static_cast<TDbfBlobStream&>(*slot);
  stream.AddReference();
  TBlobStreamPtr result(&stream);

  std::int32_t blockNo = 0;
  TRecordBuffer current = CurrentBuffer();
  const bool hasBlock =
      current != nullptr &&
      FDbfFile->GetFieldData(index, ftInteger, RecordOf(current), &blockNo, true) && blockNo > 0;
  if (hasBlock) {
    // Writing starts from empty content, but the block number is still kept below so that Commit
    // can hand it to WriteMemo.
    if (Mode == bmWrite) {
      stream.Clear();
      stream.SetReadSize(0);
    } else if (blockNo != stream.MemoRecNo()) {
      stream.Clear();
      TBlobStreamAdapter target(stream);
      if (FDbfFile->MemoFile() != nullptr) FDbfFile->MemoFile()->ReadMemo(blockNo, target);
      stream.SetReadSize(static_cast<std::int32_t>(stream.Size()));
      stream.TranslateContent(false);
    }
    stream.SetMemoRecNo(blockNo);
  } else if (!(stream.Dirty() && Mode != bmWrite)) {
    stream.Clear();
    stream.SetReadSize(0);
    stream.SetMemoRecNo(0);
  }
  stream.SetMode(Mode);
  stream.SetPosition(0);
  return result;
}

void TDbfBlobStream::Commit() {
  if (!FDirty || FDataSet == nullptr) return;
  // Cut after the last write: a reader's position says nothing about the content's end.
  if (FWriteEnd >= 0) SetSize(FWriteEnd);
  TranslateContent(true);
  TDbfFile& file = *FDataSet->FDbfFile;
  std::int32_t blockNo = std::max(FMemoRecNo, 0);
  {
    TBlobStreamAdapter source(*this);
    source.SetPosition(0);
    if (file.MemoFile() != nullptr) {
      file.MemoFile()->WriteMemo(blockNo, FReadSize, source);
    } else if (Size() > 0) {
      DatabaseError("No memo file for field " + FBlobField.FieldName());
    }
  }
  FMemoRecNo = blockNo;
  FReadSize = static_cast<std::int32_t>(Size());
  // Keep the content in the system's code page for readers that come after the post.
  TranslateContent(false);
  TRecordBuffer buffer = FDataSet->TDataSet::ActiveBuffer();
  // Block 0 means no memo, so the field is set to null instead of the number 0.
  file.SetFieldData(FBlobField.FieldNo() - 1, ftInteger, blockNo > 0 ? &blockNo : nullptr,
                    FDataSet->RecordOf(buffer), true);
  // Reset last: an exception in any step above leaves the stream marked dirty.
  FDirty = false;
  FWriteEnd = -1;
}

void TDbfDataSet::CancelBlobStreams() {
  for (TBlobStreamPtr& slot : FBlobStreams)
    if (slot) static_cast<TDbfBlobStream&>(*slot).Cancel();
}

void TDbfDataSet::CommitBlobStreams() {
  for (TBlobStreamPtr& slot : FBlobStreams)
    if (slot) static_cast<TDbfBlobStream&>(*slot).Commit();
}

void TDbfDataSet::FreeBlobStreams() noexcept {
  // Callers may hold references that outlive the slots, so the streams are cut off from the
  // dataset before being let go.
  for (TBlobStreamPtr& slot : FBlobStreams)
    if (slot) static_cast<TDbfBlobStream&>(*slot).DetachDataSet();
  FBlobStreams.clear();
}

void TDbfDataSet::BlobFieldChanged(TField& field) { DataChanged(field); }
