#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace os {

// Case mapping of 8-bit text through Unicode: a character whose mapping is not exactly one
// character of the same code page (such as ß, which has no capital) stays as it is.

// Upper case of text in the user's ANSI code page, by the user's locale.
std::string AnsiUpper(std::string_view text);
// Lower case of text in the user's ANSI code page, by the user's locale.
std::string AnsiLower(std::string_view text);
// Upper case of length bytes in place.
void AnsiUpperBuffer(char* text, std::size_t length);
// Lower case of length bytes in place.
void AnsiLowerBuffer(char* text, std::size_t length);
// Upper case of length bytes in place in a code page (0 = ANSI) by the rules of no particular
// language, so that the result does not depend on the user (index keys, expressions).
void CodePageUpperBuffer(std::uint32_t codePage, char* text, std::size_t length);
// Lower case of length bytes in place in a code page (0 = ANSI), language-neutral.
void CodePageLowerBuffer(std::uint32_t codePage, char* text, std::size_t length);
// Upper case of text in a given code page (0 = ANSI) by a given locale (LCID).
std::string UpperCase(std::uint32_t lcid, std::uint32_t codePage, std::string_view text);
// Lower case of text in a given code page (0 = ANSI) by a given locale (LCID).
std::string LowerCase(std::uint32_t lcid, std::uint32_t codePage, std::string_view text);

}  // namespace os
