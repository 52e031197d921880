#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TIndexFile;
class TNtxIndexFile;

// Restricts the current tag of File to the keys from From to To, given as command-line text in
// UTF-8 (text keys in the table's code page CodePage, numbers, dates as YYYY-MM-DD); an empty
// limit leaves that end open. Nothing happens when both are empty.
void SetKeyRangeFromText(TIndexFile& File, const std::string& From, const std::string& To, std::int32_t CodePage);

// The key of an NTX order for command-line text as above.
std::vector<std::uint8_t> NtxKeyFromText(const TNtxIndexFile& File, const std::string& Text, std::int32_t CodePage);
// Every entry (record, key) of an NTX order from the first key not below From to the last not
// above To, command-line text as above; an empty limit leaves that end open.
void ForEachNtxEntry(TNtxIndexFile& File, const std::string& From, const std::string& To, std::int32_t CodePage,
                     const std::function<void(std::int32_t, const std::uint8_t*)>& Visit);
