/*
 * Saves the process's locale variables when constructed and writes them back when destroyed, with
 * the user locale re-read after a change so that it follows the environment.
 */
#include "tests/platform/os/locale_environment.h"

#include <cstdlib>

#include "platform/os/user_locale.h"

TLocaleEnvironment::TLocaleEnvironment() {
  for (std::size_t i = 0; i < kVariables.size(); ++i) {
    if (const char* value = std::getenv(kVariables[i])) FSaved[i] = value;
  }
}

TLocaleEnvironment::~TLocaleEnvironment() {
  for (std::size_t i = 0; i < kVariables.size(); ++i) {
    // Unset and set to empty are kept apart: a variable that was missing is removed again, not
    // left as an empty string.
    if (FSaved[i]) {
      setenv(kVariables[i], FSaved[i]->c_str(), 1);
    } else {
      unsetenv(kVariables[i]);
    }
  }
  os::ReloadUserLocale();
}

void TLocaleEnvironment::Set(const char* variable, const char* value) {
  if (value != nullptr) {
    setenv(variable, value, 1);
  } else {
    unsetenv(variable);
  }
  os::ReloadUserLocale();
}

void TLocaleEnvironment::UseLocale(const char* lang) {
  // A leftover LC_ALL or LC_CTYPE would outrank LANG. The re-read waits for Set.
  for (const char* variable : kVariables) unsetenv(variable);
  Set("LANG", lang);
}
