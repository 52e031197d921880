#include "platform/os/case_mapping.h"

// Placeholder until the ICU implementation lands.
namespace os {

std::string AnsiUpper(std::string_view text) { return std::string(text); }
std::string AnsiLower(std::string_view text) { return std::string(text); }
void AnsiUpperBuffer(char*, std::size_t) {}
void AnsiLowerBuffer(char*, std::size_t) {}
std::string UpperCase(std::uint32_t, std::uint32_t, std::string_view text) { return std::string(text); }
std::string LowerCase(std::uint32_t, std::uint32_t, std::string_view text) { return std::string(text); }

}  // namespace os
