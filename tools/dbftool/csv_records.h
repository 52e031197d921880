#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One record of a CSV file and the line it starts on (1-based).
struct TCsvRecord {
  std::int32_t Line = 0;
  std::vector<std::string> Values;
};

// Splits CSV text (RFC 4180: comma-separated, fields in double quotes may hold commas, quotes
// doubled and line breaks; records end with CRLF or LF) into records. A UTF-8 byte order mark
// at the start is skipped; a last line without line end counts; empty lines are skipped.
// Raises std::runtime_error naming the line for a quote that is never closed or text after a
// closing quote.
std::vector<TCsvRecord> ParseCsvRecords(std::string_view text);
