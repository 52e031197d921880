#include "platform/os/locale_ids.h"

// Placeholder until the ICU implementation lands.
namespace os {

std::uint32_t LcidFromLocaleName(std::string_view) { return 0; }
std::string LocaleNameFromLcid(std::uint32_t) { return {}; }
std::uint32_t AnsiCodePageForLcid(std::uint32_t) { return 1252; }
std::uint32_t OemCodePageForLcid(std::uint32_t) { return 437; }

}  // namespace os
