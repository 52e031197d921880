#pragma once

#include <cstdint>

#include "platform/db/dataset_types.h"

class TDataSet;
class TDataSource;
class TField;

// The connection of one bound control to a data source. The control derives from it and is
// told about the dataset through the virtual notifications. A link sees a window of
// BufferCount buffered records of the dataset (a grid asks for as many as it shows rows);
// ActiveRecord is the position of the current record inside that window.
class TDataLink {
 public:
  TDataLink();
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  // The dataset behind the data source, or none.
  TDataSet* DataSet() const;
  // Whether the data source is bound to an open dataset.
  bool Active() const { return FActive; }
  // Whether the dataset is in edit or insert state.
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

  // Position of the current record in this link's window.
  std::int32_t ActiveRecord() const;
  // Makes another record of the window the dataset's active buffer, without moving the
  // dataset: a grid does this to read the fields of each row it paints. Put it back after.
  void SetActiveRecord(std::int32_t value);
  std::int32_t BufferCount() const { return FBufferCount; }
  void SetBufferCount(std::int32_t value);
  // Number of records in the window (at most BufferCount).
  std::int32_t RecordCount() const;
  // First record of the window, as a position in the dataset's buffers.
  std::int32_t FirstRecord() const { return FFirstRecord; }

  // Puts the dataset into edit state (when it can be edited); answers whether it is editing.
  bool Edit();
  // Asks this link to write its pending input into the fields (the dataset's UpdateRecord).
  void UpdateRecord();
  // Moves the dataset by the given number of records; answers how far it moved.
  std::int32_t MoveBy(std::int32_t distance);

 protected:
  // The data source became bound to an open dataset, or stopped being so.
  virtual void ActiveChanged() {}
  // The dataset is about to leave its current record or state: write pending input now.
  virtual void CheckBrowseMode() {}
  // Everything may have changed (new window, new record, refresh).
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  // The window scrolled by Distance records (positive: towards the end).
  virtual void DataSetScrolled(std::int32_t distance) { (void)distance; DataSetChanged(); }
  virtual void FocusControl(TField* field) { (void)field; }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  // The values of the current record changed; `field` is the one field, or none for all.
  virtual void RecordChanged(TField* field) { (void)field; }
  // The dataset wants the control's pending input (before a post).
  virtual void UpdateData() {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, std::intptr_t info);
  void UpdateState();
  void SetActive(bool value);
  void SetEditing(bool value);
  void ClampWindow();

  TDataSource* FDataSource = nullptr;
  std::int32_t FFirstRecord = 0;
  std::int32_t FBufferCount = 1;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
};
