/*
 * Keeps a window of record buffers over a cursor that a derived class drives through the Internal
 * methods and GetRecord. The first FRecordCount buffers are filled, FActiveRecord is the one
 * fields read, and FCurrentRecord is the one the cursor stands on, or -1 when that is not known.
 * Moving fetches into a spare buffer and rotates it into place. Edit, Insert and Append change the
 * state, Post and Cancel bring it back to browsing, and Resync then rebuilds the window around the
 * cursor. Controls hear of all this through DataEvent, which DisableControls holds back.
 */
#include "platform/db/dataset.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error_raise.h"
#include "platform/db/db_messages.h"

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // Concrete datasets close in their own destructor; here only what the base holds is let go.
  // The sources are unbound without calling back: the concrete part is gone already.
  for (TDataSource* source : FDataSources) {
    // Cleared first, so UpdateState finds no dataset and sets the source inactive without asking
    // this object for its state.
    source->FDataSet = nullptr;
    source->UpdateState();
  }
  FDataSources.clear();
  FreeBuffers();
  for (auto& field : FFields) field->FDataSet = nullptr;
}

void TDataSet::Fire(const TDataSetNotifyEvent& event) {
  if (event) event(*this);
}

void TDataSet::CheckActive() const {
  if (FState == dsInactive) DatabaseError(db_messages::SDataSetClosed);
}

void TDataSet::CheckInactive() const {
  // While opening, the concrete dataset may still create what it opens.
  if (FState != dsInactive && FState != dsOpening) DatabaseError(db_messages::SDataSetOpen);
}

void TDataSet::CheckEditing() const {
  if (FState != dsEdit && FState != dsInsert) DatabaseError(db_messages::SNotEditing);
}

void TDataSet::SetActive(bool value) {
  if (value)
    Open();
  else
    Close();
}

void TDataSet::SetState(TDataSetState value) {
  if (FState == value) return;
  FState = value;
  // A new state starts unmodified; CheckBrowseMode later relies on this to choose between posting
  // and cancelling.
  FModified = false;
  DataEvent(deUpdateState, 0);
}

// Changes the state without telling the controls and without touching FModified. Each call needs a
// matching RestoreState, also when an exception passes through.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  const TDataSetState prior = FState;
  FState = value;
  return prior;
}

void TDataSet::RestoreState(TDataSetState value) { FState = value; }

void TDataSet::Open() {
  if (Active()) return;
  Fire(BeforeOpen);
  // Set directly, so the controls hear nothing until the cursor is open.
  FState = dsOpening;
  try {
    OpenCursor();
  } catch (...) {
    FState = dsInactive;
    // An error while cleaning up is swallowed, so the caller gets the one that made opening fail.
    try {
      CloseCursor();
    } catch (...) {
    }
    throw;
  }
  if (!IsCursorOpen()) {
    // The concrete dataset gave up opening without an error.
    FState = dsInactive;
    return;
  }
  FState = dsInactive;
  SetState(dsBrowse);
  // Needs the browse state set above, since its CheckBrowseMode raises an error on an inactive
  // dataset.
  First();
  Fire(AfterOpen);
}

void TDataSet::OpenCursor() {
  InternalOpen();
  if (!IsCursorOpen()) return;
  // Has to follow InternalOpen, because without an open cursor the recount returns at once and no
  // buffers would exist.
  UpdateBufferCount();
  FBOF = true;
}

void TDataSet::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  if (FState == dsEdit || FState == dsInsert) {
    // A failing cancel must not keep the dataset open, so its error is dropped.
    try {
      InternalCancel();
    } catch (...) {
    }
  }
  // The controls learn of the closing while the cursor and the buffers still exist.
  SetState(dsInactive);
  CloseCursor();
  Fire(AfterClose);
}

void TDataSet::CloseCursor() {
  FreeBuffers();
  FBufferCount = 0;
  ClearBuffers();
  InternalClose();
}

void TDataSet::UpdateFieldDefs() {
  if (FFieldDefs.Updated()) return;
  InternalInitFieldDefs();
  FFieldDefs.SetUpdated(true);
}

void TDataSet::RegisterField(TField& field) {
  field.FDataSet = this;
}

TField& TDataSet::AddField(std::unique_ptr<TField> field) {
  CheckInactive();
  if (FindField(field->FieldName()) != nullptr)
    DatabaseErrorFmt(db_messages::SDuplicateFieldName, {field->FieldName()});
  RegisterField(*field);
  FFields.push_back(std::move(field));
  FDefaultFields = false;
  DataEvent(deFieldListChange, 0);
  return *FFields.back();
}

void TDataSet::CreateFields() {
  for (const auto& def : FFieldDefs) {
    std::unique_ptr<TField> field = def->CreateFieldObject();
    RegisterField(*field);
    FFields.push_back(std::move(field));
  }
}

void TDataSet::DestroyFields() { FFields.clear(); }

// Connects the field objects with the columns of the opened table, or clears their numbers when
// binding is false. Calculated fields have no column: they get number 0 and a place in a separate
// area, each taking its data size plus one byte. Two such fields of 4 and 8 bytes get offsets 0
// and 5, and the area is 14 bytes.
void TDataSet::BindFields(bool binding) {
  FCalcFieldsSize = 0;
  for (auto& field : FFields) {
    if (!binding) {
      field->FFieldNo = 0;
      continue;
    }
    if (field->Calculated()) {
      field->FFieldNo = 0;
      field->FOffset = FCalcFieldsSize;
      FCalcFieldsSize += 1 + std::max(field->DataSize(), 0);
      continue;
    }
    const std::int32_t index = FFieldDefs.IndexOf(field->FieldName());
    if (index < 0) DatabaseErrorFmt(db_messages::SFieldNotFound, {field->FieldName()});
    const TFieldDef& def = FFieldDefs.Items(index);
    field->FFieldNo = def.FieldNo();
    // Types must match exactly, except that one blob type may stand for another.
    if (field->DataType() != def.DataType() &&
        !(IsBlobFieldType(field->DataType()) && IsBlobFieldType(def.DataType())))
      DatabaseErrorFmt(db_messages::SFieldTypeMismatch, {field->FieldName()});
    // The table's definition decides the size, whatever the field object was created with.
    field->FSize = def.Size();
  }
}

TField& TDataSet::Fields(std::int32_t index) const {
  if (index < 0 || index >= FieldCount())
    DatabaseError("List index out of bounds (" + std::to_string(index) + ")");
  return *FFields[static_cast<std::size_t>(index)];
}

// Names are compared without regard to case. A missing name gives null here, while FieldByName
// raises an error.
TField* TDataSet::FindField(const std::string& name) const {
  for (const auto& field : FFields)
    if (strcasecmp(field->FieldName().c_str(), name.c_str()) == 0) return field.get();
  return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) const {
  TField* field = FindField(name);
  if (field == nullptr) DatabaseErrorFmt(db_messages::SFieldNotFound, {name});
  return *field;
}

// Buffers.

void TDataSet::FreeBuffers() noexcept {
  for (auto& buffer : FBuffers)
    if (buffer) FreeRecordBuffer(buffer);
  FBuffers.clear();
}

void TDataSet::SetBufferArray(std::int32_t count) {
  // One buffer more than the window: the spare that fetches go into.
  while (static_cast<std::int32_t>(FBuffers.size()) < count + 1) FBuffers.push_back(AllocRecordBuffer());
  // Buffers are freed from the back, so a caller that shrinks the window must first bring the
  // records it keeps to the front.
  while (static_cast<std::int32_t>(FBuffers.size()) > count + 1) {
    FreeRecordBuffer(FBuffers.back());
    FBuffers.pop_back();
  }
}

void TDataSet::UpdateBufferCount() {
  if (!IsCursorOpen()) return;
  // The link with the largest window decides; without links one record is still buffered.
  std::int32_t count = 1;
  for (TDataSource* source : FDataSources)
    for (TDataLink* link : source->DataLinks()) count = std::max(count, link->BufferCount());
  SetBufferCount(count);
}

void TDataSet::SetBufferCount(std::int32_t value) {
  if (value == FBufferCount && static_cast<std::int32_t>(FBuffers.size()) == value + 1) return;
  const bool browsing = FState == dsBrowse && FRecordCount > 0;
  if (value < FBufferCount && FState != dsBrowse && FState != dsInactive && FState != dsOpening &&
      FRecordCount > value) {
    // Shrinking would drop a record being edited: keep the window until browsing again.
    return;
  }
  // Puts the cursor on the active record before the buffers change places, so fetching can go on
  // from there.
  if (browsing) UpdateCursorPos();
  if (value < FRecordCount) {
    // Keep the active record: drop buffers in front of it first, then behind it.
    while (FRecordCount > value && FActiveRecord > 0) {
      // Shrinking to 2 with 5 records and position 3 active drops three in front, leaving the
      // active record at position 0. With position 1 active, one goes in front and the line after
      // the loop cuts two behind.
      MoveBuffer(0, FRecordCount);
      --FRecordCount;
      --FActiveRecord;
    }
    FRecordCount = std::min(FRecordCount, value);
    FCurrentRecord = -1;
  }
  SetBufferArray(value);
  FBufferCount = value;
  if (browsing) {
    FCurrentRecord = -1;
    UpdateCursorPos();
    if (FRecordCount < FBufferCount) {
      // The new room is filled with records behind the window first, then with those before it.
      GetNextRecords();
      GetPriorRecords();
    }
    DataEvent(deDataSetChange, 0);
  }
}

// Takes one buffer out and puts it back at newIndex, shifting those between by one. With A B C D,
// moving 0 to 3 gives B C D A, and moving 3 to 0 gives D A B C. The counters are not adjusted;
// that is left to the caller.
void TDataSet::MoveBuffer(std::int32_t curIndex, std::int32_t newIndex) {
  if (curIndex == newIndex) return;
  auto begin = FBuffers.begin();
  if (curIndex < newIndex)
    std::rotate(begin + curIndex, begin + curIndex + 1, begin + newIndex + 1);
  else
    std::rotate(begin + newIndex, begin + curIndex, begin + curIndex + 1);
}

// Empties the window but keeps the buffers allocated. Both end flags set together are what IsEmpty
// takes as no records.
void TDataSet::ClearBuffers() {
  FRecordCount = 0;
  FActiveRecord = 0;
  FCurrentRecord = -1;
  FBOF = true;
  FEOF = true;
}

// Declares the buffer at position 0 the only record. Both end flags go off, since whether it has
// neighbours is not known yet.
void TDataSet::ActivateBuffers() {
  FRecordCount = 1;
  FActiveRecord = 0;
  FCurrentRecord = 0;
  FBOF = false;
  FEOF = false;
}

// Moves the cursor to the record of a window position, and does nothing if it is already there. A
// buffer flagged bfBOF or bfEOF has no record of its own to go to, so the cursor goes to that end
// of the table.
void TDataSet::SetCurrentRecord(std::int32_t index) {
  if (FCurrentRecord == index) return;
  TRecordBuffer buffer = FBuffers[static_cast<std::size_t>(index)].get();
  switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
      InternalSetToRecord(buffer);
      break;
    case bfBOF:
      InternalFirst();
      break;
    case bfEOF:
      InternalLast();
      break;
  }
  FCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
  if (FRecordCount > 0) SetCurrentRecord(FActiveRecord);
}

bool TDataSet::GetNextRecord() {
  TGetMode mode = gmNext;
  if (FRecordCount > 0) {
    SetCurrentRecord(FRecordCount - 1);
    if (FState == dsInsert && FCurrentRecord == FActiveRecord &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = gmCurrent;
  }
  // The position just behind the filled ones exists even when the window is full, thanks to the
  // spare buffer.
  const bool ok = GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)].get(), mode, true) == grOK;
  if (ok) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      // While there is room the window grows. When full, the first record leaves and its buffer
      // becomes the spare: A B C with D fetched becomes B C D. FActiveRecord stays as it was, so
      // the caller must correct it.
      if (FRecordCount < FBufferCount)
        ++FRecordCount;
      else
        MoveBuffer(0, FRecordCount);
    }
    FCurrentRecord = FRecordCount - 1;
  } else {
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  if (FRecordCount > 0) SetCurrentRecord(0);
  const bool ok = GetRecord(FBuffers[static_cast<std::size_t>(FRecordCount)].get(), gmPrior, true) == grOK;
  if (ok) {
    if (FRecordCount == 0) {
      ActivateBuffers();
    } else {
      // The fetched record goes to the front. If the window grows, FActiveRecord moves up with it
      // and still means the same record; if it is full, the last record falls into the spare
      // position.
      MoveBuffer(FRecordCount, 0);
      if (FRecordCount < FBufferCount) {
        ++FRecordCount;
        ++FActiveRecord;
      }
    }
    FCurrentRecord = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

std::int32_t TDataSet::GetNextRecords() {
  std::int32_t count = 0;
  while (FRecordCount < FBufferCount && GetNextRecord()) ++count;
  return count;
}

std::int32_t TDataSet::GetPriorRecords() {
  std::int32_t count = 0;
  while (FRecordCount < FBufferCount && GetPriorRecord()) ++count;
  return count;
}

// During calculation this is the buffer being calculated, not the one at FActiveRecord. It is null
// when the window holds no record, which callers must allow for.
TRecordBuffer TDataSet::ActiveBuffer() const {
  if (FState == dsCalcFields || FState == dsInternalCalc) return FCalcBuffer;
  if (FActiveRecord >= FRecordCount || FActiveRecord >= static_cast<std::int32_t>(FBuffers.size()))
    return nullptr;
  return FBuffers[static_cast<std::size_t>(FActiveRecord)].get();
}

bool TDataSet::IsEmpty() const { return !Active() || (FBOF && FEOF); }

// Navigation.

void TDataSet::DoBeforeScroll() { Fire(BeforeScroll); }
void TDataSet::DoAfterScroll() { Fire(AfterScroll); }

void TDataSet::First() { MoveToEnd(true); }
void TDataSet::Last() { MoveToEnd(false); }

// The end flag is set even when filling the window fails, so bound controls see a consistent end.
void TDataSet::MoveToEnd(bool first) {
  CheckBrowseMode();
  DoBeforeScroll();
  // Leaves both end flags set; the first record fetched clears them, so they stay set for an empty
  // table.
  ClearBuffers();
  bool& endFlag = first ? FBOF : FEOF;
  try {
    if (first) {
      InternalFirst();
      GetNextRecords();
    } else {
      InternalLast();
      // Each record fetched in front raises FActiveRecord, so the last record ends up active.
      GetPriorRecords();
    }
  } catch (...) {
    endFlag = true;
    DataEvent(deDataSetChange, 0);
    throw;
  }
  // Must follow the fetching, which clears both flags with its first record. The opposite flag
  // stays off even if the whole table fits the window; MoveBy finds that end when it fails to go
  // further.
  endFlag = true;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

// Answers the signed distance really covered, which is shorter when an end is reached. In a full
// window A B C with C active and only D behind, a move by 2 gives B C D, answers 1 and sets FEOF.
// The scroll events fire even when nothing moves.
std::int32_t TDataSet::MoveBy(std::int32_t distance) {
  CheckBrowseMode();
  std::int32_t moved = 0;
  DoBeforeScroll();
  if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
    FBOF = false;
    FEOF = false;
    const std::int32_t oldRecordCount = FRecordCount;
    std::int32_t scrollCount = 0;
    try {
      while (distance > 0) {
        if (FActiveRecord < FRecordCount - 1) {
          ++FActiveRecord;
        } else {
          // A full window rotates: the links' windows move up by one buffer.
          const std::int32_t shift = FRecordCount < FBufferCount ? 0 : -1;
          if (!GetNextRecord()) {
            FEOF = true;
            break;
          }
          // The shift was worked out before the fetch, because the fetch itself may fill the
          // window.
          scrollCount += shift;
          FActiveRecord = FRecordCount - 1;
        }
        --distance;
        ++moved;
      }
      while (distance < 0) {
        if (FActiveRecord > 0) {
          --FActiveRecord;
        } else {
          const std::int32_t shift = FRecordCount < FBufferCount ? 0 : 1;
          if (!GetPriorRecord()) {
            FBOF = true;
            break;
          }
          scrollCount += shift;
          // A growing window has raised FActiveRecord, so it is put back on the record just
          // fetched.
          FActiveRecord = 0;
        }
        ++distance;
        --moved;
      }
    } catch (...) {
      DataEvent(deDataSetChange, 0);
      throw;
    }
    // If the window grew, a scroll distance does not describe the change, so the controls are told
    // to read everything again.
    if (FRecordCount != oldRecordCount)
      DataEvent(deDataSetChange, 0);
    else
      DataEvent(deDataSetScroll, scrollCount);
  }
  DoAfterScroll();
  return moved;
}

// Rebuilds the window around the record the cursor stands on, so callers must place the cursor
// first. With rmExact a record that cannot be read is an error. Otherwise the next one takes its
// place, then the prior one, and if neither exists the window becomes empty.
void TDataSet::Resync(TResyncMode mode) {
  TRecordBuffer spare = FBuffers[static_cast<std::size_t>(FRecordCount)].get();
  if ((mode & rmExact) != 0) {
    CursorPosChanged();
    if (GetRecord(spare, gmCurrent, true) != grOK) DatabaseError(db_messages::SRecordNotFound);
  } else if (GetRecord(spare, gmCurrent, false) != grOK && GetRecord(spare, gmNext, false) != grOK &&
             GetRecord(spare, gmPrior, false) != grOK) {
    ClearBuffers();
    DataEvent(deDataSetChange, 0);
    return;
  }
  // The number of records wanted above the active one: 2 for a centred window of 5, otherwise as
  // many as before, so the record keeps its row.
  std::int32_t count = (mode & rmCenter) != 0 ? (FBufferCount - 1) / 2 : FActiveRecord;
  MoveBuffer(FRecordCount, 0);
  ActivateBuffers();
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Near the end of the table the window may still have room, which records from further up
    // fill.
    GetPriorRecords();
  } catch (...) {
    DataEvent(deDataSetChange, 0);
    throw;
  }
  DataEvent(deDataSetChange, 0);
}


// Bookmarks.

TBookmark TDataSet::GetBookmark() const {
  // Gives an empty bookmark when there is no stored record to return to, which includes a new
  // record not yet posted.
  if (!Active() || FRecordCount == 0 || FBookmarkSize <= 0) return {};
  TRecordBuffer buffer = const_cast<TDataSet*>(this)->ActiveBuffer();
  if (buffer == nullptr || GetBookmarkFlag(buffer) != bfCurrent) return {};
  TBookmark bookmark(static_cast<std::size_t>(FBookmarkSize));
  GetBookmarkData(buffer, bookmark.data());
  return bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  // A bookmark of another length cannot belong to this dataset and is refused before anything
  // moves.
  if (static_cast<std::int32_t>(bookmark.size()) != FBookmarkSize) DatabaseError(db_messages::SInvalidBookmark);
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync(rmExact | rmCenter);
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
  return Active() && static_cast<std::int32_t>(bookmark.size()) == FBookmarkSize && FBookmarkSize > 0;
}

std::int32_t TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) const {
  if (a.empty() && b.empty()) return 0;
  if (a.empty()) return -1;
  if (b.empty()) return 1;
  // This is the order of the bytes, over the shorter length only. An empty bookmark sorts before
  // any other.
  const int result = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
  return result < 0 ? -1 : result > 0 ? 1 : 0;
}

// Editing.

void TDataSet::Edit() {
  if (FState == dsEdit || FState == dsInsert) return;
  // Without a record to change, editing starts a new one instead.
  if (FRecordCount == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(db_messages::SDataSetReadOnly);
  Fire(BeforeEdit);
  // InternalEdit works on the cursor's record, which fetching may have left elsewhere in the
  // window.
  UpdateCursorPos();
  try {
    InternalEdit();
  } catch (...) {
    InternalHandleException();
    throw;
  }
  GetCalcFields(ActiveBuffer());
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(db_messages::SDataSetReadOnly);
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(dsInsert);
  try {
    Fire(OnNewRecord);
  } catch (...) {
    // A failing OnNewRecord undoes the insert completely, so the dataset is browsing again when
    // the caller sees the error.
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    throw;
  }
  // Values set by OnNewRecord do not count as input, so leaving the record untouched cancels it
  // rather than posting it.
  FModified = false;
  DataEvent(deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::Insert() {
  BeginInsertAppend();
  // The cursor stays on the record the new one goes before, so a cancel finds it again.
  UpdateCursorPos();
  // Taken before the buffers move, while the active position still holds the old record.
  const TBookmark current = GetBookmark();
  // The spare buffer goes in at the active position. With A B C full and B active the window
  // becomes A N B, and C falls into the spare position.
  MoveBuffer(FRecordCount, FActiveRecord);
  TRecordBuffer buffer = FBuffers[static_cast<std::size_t>(FActiveRecord)].get();
  InitRecord(buffer);
  if (FRecordCount == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else if (!current.empty())
    SetBookmarkData(buffer, current.data());
  if (FRecordCount == 0) {
    FBOF = false;
    FEOF = false;
  }
  if (FRecordCount < FBufferCount) ++FRecordCount;
  // Buffer positions moved; the cursor still stands on the former active record.
  FCurrentRecord = FActiveRecord + 1 < FRecordCount ? FActiveRecord + 1 : -1;
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = FBuffers[0].get();
  InitRecord(buffer);
  // With this flag GetPriorRecords starts from the end of the table and fills the window with the
  // last records above the new one.
  SetBookmarkFlag(buffer, bfEOF);
  FRecordCount = 1;
  FBOF = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::InsertRecord(const std::vector<std::string>& values) {
  Insert();
  try {
    // Values go to the fields by position. Surplus values are ignored and fields without a value
    // keep what the new record began with.
    for (std::size_t i = 0; i < values.size() && i < FFields.size(); ++i)
      FFields[i]->SetAsString(values[i]);
    Post();
  } catch (...) {
    // Does nothing if the record was already posted and a later step failed, since the state is
    // then browsing.
    Cancel();
    throw;
  }
}

void TDataSet::AppendRecord(const std::vector<std::string>& values) {
  Append();
  try {
    for (std::size_t i = 0; i < values.size() && i < FFields.size(); ++i)
      FFields[i]->SetAsString(values[i]);
    Post();
  } catch (...) {
    Cancel();
    throw;
  }
}

// Raises an error for the first required field left empty. Read-only and non-data fields are
// passed over.
void TDataSet::CheckRequiredFields() {
  for (const auto& field : FFields)
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull())
      DatabaseErrorFmt(db_messages::SFieldRequired, {field->DisplayLabel()});
}

void TDataSet::UpdateRecord() {
  if (FState != dsEdit && FState != dsInsert && FState != dsSetKey) DatabaseError(db_messages::SNotEditing);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Post() {
  UpdateRecord();
  // UpdateRecord also accepts dsSetKey, but there is no record to post in that state.
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforePost);
  // Runs after BeforePost, so that handler can still fill in required fields.
  CheckRequiredFields();
  UpdateCursorPos();
  try {
    InternalPost();
  } catch (...) {
    // The state stays edit or insert after a failure, so the input can be corrected and posted
    // again.
    InternalHandleException();
    throw;
  }
  SetState(dsBrowse);
  // The record is read again. If it can no longer be read, a neighbour becomes active instead of
  // raising an error.
  Resync(0);
  Fire(AfterPost);
}

void TDataSet::Cancel() {
  if (FState != dsEdit && FState != dsInsert) return;
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync(0);
  Fire(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // A new record is not stored yet, so deleting it only cancels it, and the delete events do not
  // fire.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  if (FRecordCount == 0) DatabaseError(db_messages::SDataSetEmpty);
  if (!CanModify()) DatabaseError(db_messages::SDataSetReadOnly);
  DataEvent(deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  UpdateCursorPos();
  try {
    InternalDelete();
  } catch (...) {
    InternalHandleException();
    throw;
  }
  SetState(dsBrowse);
  // The cursor's record is gone, so this normally lands on the next one, or on the prior one at
  // the end of the table.
  Resync(0);
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  UpdateCursorPos();
  InternalRefresh();
  Resync(0);
  Fire(AfterRefresh);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // A walk with the controls disabled moves in browse state, where no control holds input:
  // telling every control at each step costs more than reading the record.
  if (FState != dsBrowse || FDisableCount == 0) DataEvent(deCheckBrowseMode, 0);
  if (FState == dsEdit || FState == dsInsert) {
    UpdateRecord();
    // Checked after UpdateRecord, because controls that write their input now set FModified
    // through DataChanged. An untouched edit is cancelled rather than written.
    if (FModified)
      Post();
    else
      Cancel();
  }
}

// Fields of the current buffer.

void TDataSet::DataChanged(TField& field) {
  if (FState == dsEdit || FState == dsInsert) FModified = true;
  // Changes made in these states are internal to a calculation or a filter, so no control hears of
  // them.
  if (FState == dsCalcFields || FState == dsFilter || FState == dsNewValue || FState == dsInternalCalc) return;
  // Calculated fields follow the data they are computed from.
  if (field.FieldKind() == fkData && FCalcFieldsSize > 0) GetCalcFields(ActiveBuffer());
  DataEvent(deFieldChange, reinterpret_cast<std::intptr_t>(&field));
}

void TDataSet::ClearCalcFields(TRecordBuffer) {}

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
  if (FCalcFieldsSize <= 0 || buffer == nullptr) return;
  // In this state ActiveBuffer answers the buffer given here, so OnCalcFields works on that record
  // even if it is not the active one.
  const TDataSetState prior = SetTempState(dsCalcFields);
  FCalcBuffer = buffer;
  try {
    CalculateFields(buffer);
  } catch (...) {
    RestoreState(prior);
    throw;
  }
  RestoreState(prior);
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
  // Has to come before the handler, or it would wipe the results.
  ClearCalcFields(buffer);
  Fire(OnCalcFields);
}

// The base has no blob storage, so a dataset with blob columns must override this.
TBlobStreamPtr TDataSet::CreateBlobStream(TField& field, TBlobStreamMode) {
  DatabaseErrorFmt(db_messages::SFieldTypeMismatch, {field.DisplayLabel()});
}

std::int32_t TDataSet::Translate(const char* source, char* dest, bool) const {
  // The source must end with a zero byte. The text is copied unchanged, the areas may overlap, and
  // the length answered leaves out the terminator.
  const std::size_t length = std::strlen(source);
  if (source != dest) std::memmove(dest, source, length + 1);
  return static_cast<std::int32_t>(length);
}

bool TDataSet::ReadTextDirectly(const TField&, std::string&) const { return false; }

// Filtering.

void TDataSet::SetFilteredValue(bool value) { FFiltered = value; }

void TDataSet::SetFilterText(const std::string& text) { FFilterText = text; }

void TDataSet::SetFilterOptionsValue(TFilterOptions options) { FFilterOptions = options; }

// Data sources and controls.

void TDataSet::AddDataSource(TDataSource* source) {
  // Listed before the recount, so the windows of its links are taken into account.
  FDataSources.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source), FDataSources.end());
  UpdateBufferCount();
}

void TDataSet::DisableControls() {
  // Calls nest. Only the outermost one notes the state that EnableControls compares with later.
  if (FDisableCount == 0) {
    FDisableState = FState;
    FEnableEventPending = false;
    FEnableEvent = deDataSetChange;
  }
  ++FDisableCount;
}

void TDataSet::EnableControls() {
  if (FDisableCount == 0) return;
  if (--FDisableCount != 0) return;
  // State events were held back meanwhile, so a difference is reported once, ahead of the data
  // change. A dataset closed and opened again in between shows no difference here.
  if (FDisableState != FState) DataEvent(deUpdateState, 0);
  if (FDisableState != dsInactive && FState != dsInactive && FEnableEventPending)
    DataEvent(FEnableEvent, 0);
}

void TDataSet::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deFieldChange) {
    TField* field = reinterpret_cast<TField*>(info);
    // The field's own handler runs even while the controls are disabled.
    if (field != nullptr && field->OnChange) field->OnChange(*field);
  }
  if (FDisableCount != 0) {
    // Remember the strongest change for EnableControls; the rest is covered by it.
    if (event == deLayoutChange || event == deFieldListChange) {
      // Nothing later replaces this until controls are enabled: other changes only mark an event
      // as pending.
      FEnableEvent = deLayoutChange;
      FEnableEventPending = true;
    } else if (event != deUpdateState && event != deCheckBrowseMode && event != deUpdateRecord &&
               event != deFocusControl) {
      FEnableEventPending = true;
    }
    // These two still go through, so input waiting in a control is not lost while the others are
    // held back.
    if (event != deUpdateRecord && event != deCheckBrowseMode) return;
  }
  if (event == deFieldListChange) event = deLayoutChange;
  // A source may leave while it is told: walk a copy, skip sources that left. One source is
  // the usual case and needs no copy.
  if (FDataSources.size() == 1) {
    FDataSources.front()->DataEvent(event, info);
    return;
  }
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources)
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(event, info);
}
