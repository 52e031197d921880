#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/db/dataset_types.h"

class TDataSet;
class TDataLink;
class TField;

// Connects bound controls (through their data links) with one dataset.
class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // Controls may put the dataset into edit state when the user types.
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  // The dataset's state, or inactive when there is none or the source is disabled.
  TDataSetState State() const { return FState; }
  // Puts the dataset into edit state when AutoEdit allows it and it is browsing.
  void Edit();
  const std::vector<TDataLink*>& DataLinks() const { return FDataLinks; }

  std::function<void(TDataSource&)> OnStateChange;
  // A field changed (field given) or the record or window changed (none).
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);
  void DataEvent(TDataEvent event, std::intptr_t info);
  void NotifyDataLinks(TDataEvent event, std::intptr_t info);
  void SetState(TDataSetState value);
  void UpdateState();

  TDataSet* FDataSet = nullptr;
  std::vector<TDataLink*> FDataLinks;
  std::uint64_t FLinkChanges = 0;  // links added or removed so far
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = dsInactive;
};
