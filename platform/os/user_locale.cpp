/*
 * Works out the user's locale number and code page pair and keeps them in one process-wide state.
 * The first UserLocale call loads it from the environment; the reload and set functions replace
 * it, and the small getters read through UserLocale. Loads run under the state's mutex, while
 * reads of a loaded state skip it.
 */
#include "platform/os/user_locale.h"

#include <unicode/locid.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <mutex>

#include "platform/os/code_pages.h"
#include "platform/os/locale_ids.h"

namespace os {

namespace {

struct TLocaleState {
  std::mutex FMutex;
  // Set once the locale is loaded; asked without the lock, as the code pages are asked for
  // every text that is converted or compared.
  std::atomic<bool> FLoaded = false;
  TUserLocale FLocale;
};

TLocaleState& State() {
  static TLocaleState state;
  return state;
}

std::string EnvironmentLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // A variable set to an empty text counts as unset.
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// "ANSI,OEM" from the override variable; a malformed or uninstalled pair is ignored.
void ApplyCodePageOverride(TUserLocale& locale) {
  const char* value = std::getenv(kCodePagesVariable);
  if (value == nullptr) return;
  const std::string_view text(value);
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return;
  std::uint32_t ansi = 0, oem = 0;
  const auto first = std::from_chars(text.data(), text.data() + comma, ansi);
  const auto second = std::from_chars(text.data() + comma + 1, text.data() + text.size(), oem);
  // Both numbers must use up their whole side of the comma: "1252,850" passes, while "1252,850x"
  // and "1252, 850" are dropped, as from_chars does not skip blanks.
  if (first.ec != std::errc() || first.ptr != text.data() + comma || second.ec != std::errc() ||
      second.ptr != text.data() + text.size())
    return;
  if (ansi == 0 || oem == 0 || !CodePageInstalled(ansi) || !CodePageInstalled(oem)) return;
  locale.FAnsiCodePage = ansi;
  locale.FOemCodePage = oem;
}

// The caller holds FMutex. The override comes after the locale's own code pages so that it wins,
// and FLoaded is set last, so that the first reader to see it finds FLocale filled.
void Load(TLocaleState& state, const std::string& posixName) {
  state.FLocale = UserLocaleFromName(posixName);
  ApplyCodePageOverride(state.FLocale);
  state.FLoaded = true;
}

}  // namespace

TUserLocale UserLocaleFromName(const std::string& posixName) {
  std::uint32_t lcid = LcidFromLocaleName(posixName);
  // The fallback comes before the lookups, so that name, number and code pages describe the same
  // locale.
  if (lcid == 0) lcid = kLcidEnglishUS;
  return TUserLocale{LocaleNameFromLcid(lcid), lcid, AnsiCodePageForLcid(lcid), OemCodePageForLcid(lcid)};
}

const TUserLocale& UserLocale() {
  auto& state = State();
  if (state.FLoaded.load(std::memory_order_acquire)) return state.FLocale;
  std::lock_guard<std::mutex> lock(state.FMutex);
  // Another thread may have loaded it while this one waited for the lock.
  if (!state.FLoaded) Load(state, EnvironmentLocaleName());
  return state.FLocale;
}

void ReloadUserLocale() {
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.FMutex);
  Load(state, EnvironmentLocaleName());
}

void SetUserLocale(const std::string& posixName) {
  auto& state = State();
  std::lock_guard<std::mutex> lock(state.FMutex);
  Load(state, posixName);
}

std::uint32_t AnsiCodePage() { return UserLocale().FAnsiCodePage; }

std::uint32_t OemCodePage() { return UserLocale().FOemCodePage; }

std::uint32_t UserDefaultLcid() { return UserLocale().FLcid; }

std::vector<std::uint32_t> SupportedLcids() {
  std::vector<std::uint32_t> lcids;
  int32_t count = 0;
  const icu::Locale* available = icu::Locale::getAvailableLocales(count);
  for (int32_t i = 0; i < count; ++i) {
    const std::uint32_t lcid = LcidFromLocaleName(available[i].getName());
    if (lcid != 0) lcids.push_back(lcid);
  }
  // std::unique drops only neighbouring duplicates, hence the sort first.
  std::sort(lcids.begin(), lcids.end());
  lcids.erase(std::unique(lcids.begin(), lcids.end()), lcids.end());
  return lcids;
}

}  // namespace os
