#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

// The user's locale as the engine sees it: LCID and the Windows ANSI/OEM code page pair.
struct TUserLocale {
  std::string FName;            // ICU locale name, e.g. "de_DE"
  std::uint32_t FLcid;          // e.g. 0x0407
  std::uint32_t FAnsiCodePage;  // e.g. 1252
  std::uint32_t FOemCodePage;   // e.g. 850
};

// Environment variable overriding both code pages: "ANSI,OEM", e.g. "1252,850".
inline constexpr const char* kCodePagesVariable = "PELMARIN_CODEPAGES";

// The locale a POSIX locale name stands for; C, POSIX, empty and unknown names act as en_US.
TUserLocale UserLocaleFromName(const std::string& posixName);
// The user's locale (from LC_ALL, LC_CTYPE, LANG in that order, and the override); cached.
const TUserLocale& UserLocale();
// Reads the environment again (tests change it), dropping cached collators and tables.
void ReloadUserLocale();
// Sets the user's locale explicitly from a POSIX name (the override variable still applies).
void SetUserLocale(const std::string& posixName);

// The user's ANSI code page.
std::uint32_t AnsiCodePage();
// The user's OEM code page.
std::uint32_t OemCodePage();
// The user's default locale number.
std::uint32_t UserDefaultLcid();
// The locale numbers the system supports (ICU's available locales mapped), ascending, unique.
std::vector<std::uint32_t> SupportedLcids();

}  // namespace os
