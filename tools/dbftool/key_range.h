#pragma once

#include <cstdint>
#include <string>

class TIndexFile;

// Restricts the current tag of File to the keys from From to To, given as command-line text in
// UTF-8 (text keys in the table's code page CodePage, numbers, dates as YYYY-MM-DD); an empty
// limit leaves that end open. Nothing happens when both are empty.
void SetKeyRangeFromText(TIndexFile& File, const std::string& From, const std::string& To, std::int32_t CodePage);
