#include "app/search_text.h"

#include <algorithm>

namespace {

char UpperAsciiLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

}  // namespace

std::string UpperCaseAsciiLetters(std::string_view text) {
  std::string upper(text);
  std::transform(upper.begin(), upper.end(), upper.begin(), UpperAsciiLetter);
  return upper;
}

bool ContainsSearchText(std::string_view value, std::string_view upperSearchText) {
  if (upperSearchText.empty()) return true;
  // Folding on the fly avoids a copy of every field of every record while a search is in force.
  const auto found = std::search(value.begin(), value.end(), upperSearchText.begin(), upperSearchText.end(),
                                 [](char fromValue, char fromSearch) { return UpperAsciiLetter(fromValue) == fromSearch; });
  return found != value.end();
}
