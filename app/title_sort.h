#pragma once

#include <string>

class TDataSet;
class TDbfIndexDefs;

// The column an index order sorts by when its key is one bare column, and in which direction.
struct TSortColumn {
  std::string Column;  // the field's name; empty when the key is no single column
  bool Descending = false;
};

// `expression` is the order's key expression.
TSortColumn SortColumnOfKey(const std::string& expression, bool descending, const TDataSet& table);

// The tag of the descending order of `column`: its name shortened to leave room for a "_" and a
// digit where needed, so that it fits the ten characters of a tag name. A tag of that name that
// sorts anything else is never taken; the next candidate is tried. Empty when none is free.
std::string DescendingTagName(const std::string& column, const TDbfIndexDefs& indexes);
