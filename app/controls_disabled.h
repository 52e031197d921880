#pragma once

#include <vector>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"

// Keeps a table's bound controls quiet while a walk runs through it; they catch up at the end.
class TControlsDisabled {
 public:
  explicit TControlsDisabled(TDataSet& table) : FTable(table) { FTable.DisableControls(); }
  ~TControlsDisabled() { FTable.EnableControls(); }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  TDataSet& FTable;
};

// Unbinds a table from every data source while many records are appended, and binds it again
// at the end. Unbound, the table keeps one record buffer instead of a grid's window of them
// (which every append would fill anew from the records before it) and tells no control about
// each record; the controls show the table afresh once it is bound again. Any input pending
// in the controls must have been posted before.
class TDataSourcesDetached {
 public:
  explicit TDataSourcesDetached(TDataSet& table) : FTable(table), FSources(table.DataSources()) {
    for (TDataSource* source : FSources) source->SetDataSet(nullptr);
  }
  ~TDataSourcesDetached() {
    for (TDataSource* source : FSources) {
      try {
        source->SetDataSet(&FTable);
      } catch (...) {
        // A control that cannot show the table now does so at its next change.
      }
    }
  }
  TDataSourcesDetached(const TDataSourcesDetached&) = delete;
  TDataSourcesDetached& operator=(const TDataSourcesDetached&) = delete;

 private:
  TDataSet& FTable;
  std::vector<TDataSource*> FSources;
};
