#pragma once

#include <string>
#include <string_view>

// How a character of UTF-8 input shows in a message: itself in quotes with its code point
// ("€" (U+20AC)), or the words "a byte sequence that is not UTF-8".
std::string CharacterInMessage(char32_t Character);

// Bytes shown in a message in quotes: NUL as \0 and other control bytes as \xNN, so that the
// message is never cut short and the terminal never acts on them.
std::string BytesInMessage(std::string_view Bytes);
