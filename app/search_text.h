#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The free-text search folds case by the table's language: every letter of the ANSI code page
// that has a capital of its own is compared as that capital, so "müller" finds "Müller",
// "MüLLER" and "MÜLLER" alike. A letter without a one-character capital (ß) stays as it is.
class TSearchFolding {
 public:
  // Folding by the locale `lcid` (a Windows locale number) over the user's ANSI code page.
  explicit TSearchFolding(std::uint32_t lcid);

  std::string Fold(std::string_view text) const;
  // Whether `value` contains `foldedSearchText` (already folded) once `value` is folded the same
  // way; an empty search text is in every value.
  bool Contains(std::string_view value, std::string_view foldedSearchText) const;

 private:
  char Upper(char c) const { return FUpper[static_cast<unsigned char>(c)]; }
  std::array<char, 256> FUpper{};
};

// The locale whose case rules fold a table's text: the one its language driver names, else the
// user's.
std::uint32_t SearchLocaleOfLanguageDriver(std::uint8_t languageId);
