#pragma once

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
