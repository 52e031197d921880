#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

// The distinct values of one column in the order of their first appearance. Membership is a hash
// look-up, so filling the list from a large table stays linear.
class TValueList {
 public:
  // Adds `value` unless the list already holds exactly this text (case-sensitive).
  void Add(std::string_view value);
  void Clear();
  const std::vector<std::string>& Values() const { return FValues; }

 private:
  std::unordered_set<std::string> FSeen;
  std::vector<std::string> FValues;
};
