#include "platform/os/user_locale.h"

// Placeholder until the ICU implementation lands.
namespace os {

TUserLocale UserLocaleFromName(const std::string&) { return {"en_US", 0x0409, 1252, 437}; }
const TUserLocale& UserLocale() { static TUserLocale l{"en_US", 0x0409, 1252, 437}; return l; }
void ReloadUserLocale() {}
void SetUserLocale(const std::string&) {}
std::uint32_t AnsiCodePage() { return UserLocale().FAnsiCodePage; }
std::uint32_t OemCodePage() { return UserLocale().FOemCodePage; }
std::uint32_t UserDefaultLcid() { return UserLocale().FLcid; }
std::vector<std::uint32_t> SupportedLcids() { return {0x0409}; }

}  // namespace os
