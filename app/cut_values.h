#pragma once

#include <cstdint>
#include <vector>

class TDataSet;

// A text column that a structure change makes shorter, and how many of the table's values it
// would cut.
struct TColumnCut {
  std::int32_t Column = 0;
  std::int32_t NewLength = 0;
  std::int64_t Values = 0;
};

// Counts, over every record of the table whatever filter is in force (deleted ones are not
// copied and do not count), the values longer than their column's new length. `cuts` names
// the columns and their new lengths; their counts are filled in. The current record stays
// current and the bound controls stay quiet.
void CountCutValues(TDataSet& table, std::vector<TColumnCut>& cuts);
