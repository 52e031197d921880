#pragma once

#include <string>
#include <string_view>
#include <vector>

// One line of a customer CSV file, in 8-bit text of the ANSI code page.
//
// Two line forms are read: plain values separated by ";", and (when the line starts with a
// double quote) values each enclosed in double quotes, where a doubled quote inside a value
// stands for one quote. Inside values of both forms "\r" and "\n" stand for line breaks, so a
// note with several lines fits on one line of the file.

// The value the escapes of the file stand for: "\r" and "\n" become CR and LF, a run of
// backslashes counts as one, a backslash before any other character or at the end stays.
std::string DecodeCsvValue(std::string_view raw);

// Escapes line breaks for the file: CR becomes "\r", LF becomes "\n"; all else stays.
std::string EncodeCsvValue(std::string_view value);

// The decoded values of one line (without its line end), in order. An empty line has none.
// In a quoted line an unterminated last value is dropped, text outside the quotes is skipped,
// and the 24th value, when not empty and not starting with a quote, is kept in quotes.
std::vector<std::string> ParseCsvLine(std::string_view line);
// The same into `values`, whose strings are reused.
void ParseCsvLine(std::string_view line, std::vector<std::string>& values);

// One line (without line end) that ParseCsvLine reads back as the given values. The plain form
// is used unless a value holds ";" or the first value starts with a double quote; then the
// line is written in the quoted form.
std::string FormatCsvLine(const std::vector<std::string>& values);
