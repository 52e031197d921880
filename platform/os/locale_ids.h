#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Windows locale numbers (LCIDs): language and region in the low 16 bits
// (0x0407 German/Germany, 0x0409 English/US, ...).
inline constexpr std::uint32_t kLcidEnglishUS = 0x0409;

// The LCID of a POSIX or ICU locale name ("de_DE.UTF-8", "de-AT", "fr"); 0 when unknown.
std::uint32_t LcidFromLocaleName(std::string_view name);
// The ICU locale name of an LCID ("de_DE"); empty when unknown.
std::string LocaleNameFromLcid(std::uint32_t lcid);
// The Windows ANSI code page paired with an LCID's language; 1252 when unknown.
std::uint32_t AnsiCodePageForLcid(std::uint32_t lcid);
// The Windows OEM (console) code page paired with an LCID; 437 when unknown.
std::uint32_t OemCodePageForLcid(std::uint32_t lcid);

}  // namespace os
