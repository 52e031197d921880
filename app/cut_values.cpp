/*
 * Walks the whole table once and counts, per listed column, the values that exceed the planned
 * length. The filter is lifted for the walk and put back on the normal and the error path alike.
 */
#include "app/cut_values.h"

#include "app/controls_disabled.h"
#include "app/current_record_kept.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

void CountCutValues(TDataSet& table, std::vector<TColumnCut>& cuts) {
  for (TColumnCut& cut : cuts) cut.Values = 0;
  if (cuts.empty()) return;
  table.CheckBrowseMode();
  const bool filtered = table.Filtered();
  TControlsDisabled quiet(table);
  TCurrentRecordKept keep(table);
  if (filtered) table.SetFiltered(false);
  try {
    table.First();
    while (!table.Eof()) {
      for (TColumnCut& cut : cuts) {
        // Text values read without their padding blanks, which a shorter column drops anyway.
        if (table.Fields(cut.Column).AsString().size() > static_cast<std::size_t>(cut.NewLength)) ++cut.Values;
      }
      table.Next();
    }
  } catch (...) {
    if (filtered) table.SetFiltered(true);
    throw;
  }
  // Comes before `keep` is destroyed, so the return to the former record happens with the filter
  // in force again.
  if (filtered) table.SetFiltered(true);
}
