/*
 * Carries a dataset's events to one bound control and keeps that control's window over the
 * dataset's buffers. Events come from the data source into DataEvent, which adjusts the window
 * before it calls the matching virtual notification. FActive and FEditing mirror the source's
 * state and change only through UpdateState, so the control hears of real changes alone.
 * FFirstRecord counts in dataset buffers, and subtracting it turns a dataset position into a
 * window position.
 */
#include "platform/db/data_link.h"

#include <algorithm>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"

TDataLink::TDataLink() = default;

TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == FDataSource) return;
  // RemoveDataLink and AddDataLink set FDataSource themselves, which is why it is not assigned
  // here.
  if (FDataSource != nullptr) FDataSource->RemoveDataLink(this);
  if (source != nullptr) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return FDataSource != nullptr ? FDataSource->DataSet() : nullptr; }

void TDataLink::SetReadOnly(bool value) {
  if (FReadOnly == value) return;
  FReadOnly = value;
  UpdateState();
}

std::int32_t TDataLink::ActiveRecord() const {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return 0;
  // With FFirstRecord 3 and the dataset on buffer 5, the window position is 2.
  return dataSet->FActiveRecord - FFirstRecord;
}

void TDataLink::SetActiveRecord(std::int32_t value) {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return;
  const std::int32_t index = value + FFirstRecord;
  // The max keeps index 0 allowed when the dataset holds no records; other positions outside the
  // buffers are ignored.
  if (index >= 0 && index < std::max(1, dataSet->FRecordCount)) dataSet->FActiveRecord = index;
}

void TDataLink::SetBufferCount(std::int32_t value) {
  value = std::max(1, value);
  if (FBufferCount == value) return;
  FBufferCount = value;
  if (TDataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
  ClampWindow();
}

std::int32_t TDataLink::RecordCount() const {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return 0;
  return std::clamp(dataSet->FRecordCount - FFirstRecord, 0, FBufferCount);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource != nullptr) FDataSource->Edit();
  // A successful edit sends a state event back through the source, and that event has set FEditing
  // by now.
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While the control writes its own input, the field changes this causes must not come back to it
  // as RecordChanged.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

std::int32_t TDataLink::MoveBy(std::int32_t distance) {
  TDataSet* dataSet = DataSet();
  return dataSet != nullptr ? dataSet->MoveBy(distance) : 0;
}

void TDataLink::UpdateState() {
  const bool active = FDataSource != nullptr && FDataSource->State() != dsInactive;
  SetActive(active);
  const TDataSetState state = FDataSource != nullptr ? FDataSource->State() : dsInactive;
  SetEditing(!FReadOnly && (state == dsEdit || state == dsInsert || state == dsSetKey));
}

void TDataLink::SetActive(bool value) {
  if (FActive == value) return;
  FActive = value;
  FFirstRecord = 0;
  if (value) ClampWindow();
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (FEditing == value) return;
  FEditing = value;
  EditingChanged();
}

// Keeps the dataset's active record inside this link's window.
void TDataLink::ClampWindow() {
  TDataSet* dataSet = DataSet();
  if (!FActive || dataSet == nullptr) return;
  const std::int32_t active = dataSet->FActiveRecord;
  // With a window of 5 starting at 0 and the active record at 7, the window moves to start at 3,
  // so 7 is its last row.
  if (active > FFirstRecord + FBufferCount - 1) FFirstRecord = active - FBufferCount + 1;
  if (active < FFirstRecord) FFirstRecord = active;
  FFirstRecord = std::clamp(FFirstRecord, 0, std::max(0, dataSet->FBufferCount - FBufferCount));
}

void TDataLink::DataEvent(TDataEvent event, std::intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      std::int32_t count = 0;
      TDataSet* dataSet = DataSet();
      if (dataSet != nullptr && FDataSource->State() != dsSetKey) {
        // `info` is how far the buffers moved under the window during a scroll.
        const std::int32_t active = dataSet->FActiveRecord;
        // The window first follows its old records, then moves on to the active one. With first 2,
        // 3 rows, info -1 and active 4, it goes to 1, its last row is 3, count becomes 1 and the
        // window starts at 2 again, scrolled by one record.
        const std::int32_t first = FFirstRecord + static_cast<std::int32_t>(event == deDataSetScroll ? info : 0);
        const std::int32_t last = first + FBufferCount - 1;
        if (active > last)
          count = active - last;
        else if (active < first)
          count = active - first;
        FFirstRecord = first + count;
        const std::int32_t oldFirst = FFirstRecord;
        ClampWindow();
        count += FFirstRecord - oldFirst;
      }
      if (event == deDataSetChange)
        DataSetChanged();
      else if (event == deDataSetScroll)
        DataSetScrolled(count);
      else
        LayoutChanged();
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}
