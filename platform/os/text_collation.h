#pragma once

#include <cstdint>
#include <string_view>

namespace os {

// Compares two 8-bit texts of the user's ANSI code page with the collation of the user's
// locale: <0, 0 or >0. Every byte counts (no terminator, trailing blanks included).
int CompareAnsi(std::string_view left, std::string_view right, bool ignoreCase);
// The same for texts of a given code page (0 = ANSI) ordered by a given locale (LCID). Most
// pairs are decided by the collation's order of the bytes where they first differ; the
// collator decides the rest.
int CompareText(std::uint32_t lcid, std::uint32_t codePage, std::string_view left,
                std::string_view right, bool ignoreCase);
// The collator's answer for every pair, never decided by the bytes: the measure CompareText is
// held to.
int CollateText(std::uint32_t lcid, std::uint32_t codePage, std::string_view left,
                std::string_view right, bool ignoreCase);

// Whether CompareAnsi / CompareText would answer 0, found faster: texts of plain ASCII letters,
// digits and blanks are told apart by their bytes where the locale's collation allows it.
bool EqualAnsi(std::string_view left, std::string_view right, bool ignoreCase);
bool EqualText(std::uint32_t lcid, std::uint32_t codePage, std::string_view left, std::string_view right,
               bool ignoreCase);

}  // namespace os
