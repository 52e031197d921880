/*
 * Links index orders to single columns: one function reads the sort column out of an order's key,
 * the other finds a tag name for a column's descending order.
 */
#include "app/title_sort.h"

#include <strings.h>

#include "engine/dataset/dbf_index_defs.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace {

constexpr std::size_t kTagNameLength = 10;

bool SameName(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

}  // namespace

TSortColumn SortColumnOfKey(const std::string& expression, bool descending, const TDataSet& table) {
  std::string name = expression;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  while (!name.empty() && name.front() == ' ') name.erase(name.begin());
  // An expression that names no field, such as a function call, gives an empty column; otherwise
  // the field's own spelling is returned.
  const TField* field = name.empty() ? nullptr : table.FindField(name);
  if (field == nullptr) return {};
  return {field->FieldName(), descending};
}

std::string DescendingTagName(const std::string& column, const TDbfIndexDefs& indexes) {
  for (int attempt = 0; attempt <= 9; ++attempt) {
    const std::string suffix = attempt == 0 ? std::string("_") : "_" + std::to_string(attempt);
    // For "CUSTOMERNAME" the first candidate is "CUSTOMERN_", the next "CUSTOMER_1": the suffix
    // takes its room from the column name.
    std::string name = column.substr(0, kTagNameLength - suffix.size()) + suffix;
    // The engine keeps tag names in upper case.
    for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
    const TDbfIndexDef* existing = indexes.GetIndexByName(name);
    if (existing == nullptr) return name;
    // This column's existing descending tag is reused.
    if (SameName(existing->Expression(), column) && existing->Options().Contains(ixDescending)) return name;
  }
  return {};
}
