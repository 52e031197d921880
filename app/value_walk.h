#pragma once

#include <cstdint>
#include <vector>

#include "app/value_list.h"

class TDbfDataSet;
class TField;

// What one walk over the records shown gives: the distinct values of each field in the order of
// their first appearance in the order in force, and the records met in that order.
struct TValueWalk {
  std::vector<TValueList> Lists;     // one per field asked for (empty when values are not collected)
  std::vector<std::int32_t> RecNos;  // physical record numbers in the order shown
};

// Walks the records the table shows (order, search and deleted records as in force) and leaves
// it on its last record, at its end. The caller disables the controls around it.
TValueWalk WalkValues(TDbfDataSet& table, const std::vector<TField*>& fields, bool collectValues);
