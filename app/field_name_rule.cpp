/*
 * Checks a column name by plain ASCII comparisons, independent of the locale; an empty name is
 * turned away before its first character is read.
 */
#include "app/field_name_rule.h"

#include <algorithm>

namespace {

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool IsUsableFieldName(std::string_view name) {
  if (name.empty() || name.size() > kMaxFieldNameLength || !IsAsciiLetter(name.front())) return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; });
}
