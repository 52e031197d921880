#include "platform/os/code_pages.h"

// Placeholder until the ICU implementation lands.
namespace os {

bool CodePageInstalled(std::uint32_t) { return false; }
std::vector<std::uint32_t> InstalledCodePages() { return {}; }
bool IsSingleByteCodePage(std::uint32_t) { return true; }
std::optional<std::size_t> ConvertBuffer(std::uint32_t, std::uint32_t, const char*, std::size_t, char*, std::size_t) { return std::nullopt; }
std::optional<std::string> ConvertText(std::uint32_t, std::uint32_t, std::string_view) { return std::nullopt; }
std::optional<std::string> ToUtf8(std::uint32_t, std::string_view) { return std::nullopt; }
std::optional<std::string> FromUtf8(std::uint32_t, std::string_view) { return std::nullopt; }
void OemToAnsiBuffer(const char*, std::size_t, char*) {}
void AnsiToOemBuffer(const char*, std::size_t, char*) {}

}  // namespace os
