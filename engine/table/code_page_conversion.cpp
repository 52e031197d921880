/*
 * Converts text between code pages by the cheapest way that fits: a plain copy for equal pages,
 * the system's OEM/ANSI routines for that pair, and a general conversion for the rest. Page 0 is
 * resolved first, so all comparisons work on real page numbers.
 */
#include "engine/table/code_page_conversion.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"

namespace {

std::uint32_t Resolved(int codePage) {
  return codePage == 0 ? os::AnsiCodePage() : static_cast<std::uint32_t>(codePage);
}

}  // namespace

int ConvertCodePage(int FromCodePage, int ToCodePage, const char* Src, int Length, char* Dest) {
  if (Src == nullptr || Dest == nullptr) return 0;
  // Only -1 asks for the terminator to be searched; other negative lengths, like 0, end in the
  // next check with nothing written.
  if (Length == -1) Length = static_cast<int>(std::strlen(Src));
  if (Length <= 0) return 0;
  const auto length = static_cast<std::size_t>(Length);
  const std::uint32_t from = Resolved(FromCodePage);
  const std::uint32_t to = Resolved(ToCodePage);
  if (from == to) {
    // memmove, as the two buffers may overlap.
    if (Src != Dest) std::memmove(Dest, Src, length);
    return Length;
  }
  const std::uint32_t ansi = os::AnsiCodePage();
  const std::uint32_t oem = os::OemCodePage();
  if (from == oem && to == ansi) {
    os::OemToAnsiBuffer(Src, length, Dest);
    return Length;
  }
  if (from == ansi && to == oem) {
    os::AnsiToOemBuffer(Src, length, Dest);
    return Length;
  }
  // The converted text may need more bytes than the source (multi-byte targets); what does not
  // fit into Length bytes is cut, as callers size Dest by the source.
  if (std::optional<std::size_t> written = os::ConvertBuffer(from, to, Src, length, Dest, length))
    return static_cast<int>(*written);
  // Reached when converting straight into Dest gave no result. The text is converted into a string
  // of its own size first, then cut: 7 converted bytes for a Length of 5 keep the first 5.
  std::optional<std::string> converted = os::ConvertText(from, to, std::string_view(Src, length));
  if (!converted) return 0;
  const std::size_t kept = std::min(converted->size(), length);
  std::memcpy(Dest, converted->data(), kept);
  return static_cast<int>(kept);
}
