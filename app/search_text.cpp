#include "app/search_text.h"

#include <algorithm>

#include "engine/table/language_driver_tables.h"
#include "platform/os/case_mapping.h"
#include "platform/os/user_locale.h"

TSearchFolding::TSearchFolding(std::uint32_t lcid) {
  // One look-up per byte while searching instead of a case mapping of every field of every record.
  for (std::size_t byte = 0; byte < FUpper.size(); ++byte) {
    const std::string one(1, static_cast<char>(byte));
    const std::string upper = os::UpperCase(lcid, 0, one);
    FUpper[byte] = upper.size() == 1 ? upper[0] : one[0];
  }
}

std::string TSearchFolding::Fold(std::string_view text) const {
  std::string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), [this](char c) { return Upper(c); });
  return folded;
}

bool TSearchFolding::Contains(std::string_view value, std::string_view foldedSearchText) const {
  if (foldedSearchText.empty()) return true;
  // Folding on the fly avoids a copy of every field of every record while a search is in force.
  const auto found = std::search(value.begin(), value.end(), foldedSearchText.begin(), foldedSearchText.end(),
                                 [this](char fromValue, char fromSearch) { return Upper(fromValue) == fromSearch; });
  return found != value.end();
}

std::uint32_t SearchLocaleOfLanguageDriver(std::uint8_t languageId) {
  const std::uint32_t locale = LanguageDriverLocales[languageId] & 0xFFFF;
  return locale != 0 ? locale : os::UserDefaultLcid();
}
