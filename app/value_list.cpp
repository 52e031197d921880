#include "app/value_list.h"

void TValueList::Add(std::string_view value) {
  auto [position, inserted] = FSeen.emplace(value);
  if (inserted) FValues.push_back(*position);
}

void TValueList::Clear() {
  FSeen.clear();
  FValues.clear();
}
