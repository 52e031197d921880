#pragma once

#include <array>
#include <optional>
#include <string>

// Sets the locale variables for one test and restores them (and the user locale) afterwards.
class TLocaleEnvironment {
 public:
  TLocaleEnvironment();
  ~TLocaleEnvironment();
  TLocaleEnvironment(const TLocaleEnvironment&) = delete;
  TLocaleEnvironment& operator=(const TLocaleEnvironment&) = delete;

  // Sets (or, with nullptr, removes) one variable; the user locale is re-read.
  void Set(const char* variable, const char* value);
  // Clears all locale variables, sets LANG and re-reads.
  void UseLocale(const char* lang);

 private:
  static constexpr std::array<const char*, 4> kVariables = {"LC_ALL", "LC_CTYPE", "LANG", "PELMARIN_CODEPAGES"};
  std::array<std::optional<std::string>, 4> FSaved;
};
