#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Conversions between field values and their text forms, shared by the field kinds.
// Numbers use '.' as decimal point whatever the locale, as the table files do.
std::optional<std::int64_t> ParseIntegerText(const std::string& text);
std::optional<double> ParseFloatText(const std::string& text);
// The shortest text that reads back as the same number.
std::string FloatToText(double value);
// Reads "True"/"False" and the usual abbreviations; nothing for other texts.
std::optional<bool> ParseBooleanText(const std::string& text);
// Whether the text is empty or blanks only.
bool IsBlankText(const std::string& text);
