#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace os {

// Characters of the DOS code pages dBase and FoxPro language drivers name that ICU has no table
// for: 620 (Mazovia, Polish), 895 (Kamenický, Czech and Slovak) and 867 (the number dBase gives
// Kamenický). Entry b is the character of byte b; 0x00-0x7F are ASCII.
using TCodePageTable = std::array<char16_t, 256>;

// The table of such a code page; nothing for any other number. Base437 is the table of code
// page 437, from which all three differ only in their letters.
std::optional<TCodePageTable> OwnCodePageTable(std::uint32_t codePage, const TCodePageTable& Base437);

}  // namespace os
