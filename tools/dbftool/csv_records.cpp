/*
 * Splits CSV text in one forward pass with a single position and a line counter. Each turn of the
 * outer loop builds one record and each turn of the inner loop one value; malformed quoting ends
 * the whole parse with an exception.
 */
#include "tools/dbftool/csv_records.h"

#include <stdexcept>

namespace {

[[noreturn]] void Malformed(std::int32_t line, const char* what) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<TCsvRecord> ParseCsvRecords(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<TCsvRecord> records;
  std::size_t pos = 0;
  std::int32_t line = 1;
  while (pos < text.size()) {
    TCsvRecord record;
    record.Line = line;
    bool endOfRecord = false;
    bool quoted = false;
    while (!endOfRecord) {
      std::string value;
      if (pos < text.size() && text[pos] == '"') {
        quoted = true;
        // Remembers where the quote opened, because the line counter moves on with each line break
        // inside the value.
        const std::int32_t quoteLine = line;
        ++pos;
        for (;;) {
          if (pos >= text.size()) Malformed(quoteLine, "quoted value is not closed");
          const char c = text[pos++];
          if (c == '"') {
            if (pos < text.size() && text[pos] == '"') {
              value += '"';
              ++pos;
              continue;
            }
            break;
          }
          if (c == '\n') ++line;
          value += c;
        }
        if (pos < text.size() && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r')
          Malformed(line, "text after a closing quote");
      } else {
        while (pos < text.size() && text[pos] != ',' && text[pos] != '\n' && text[pos] != '\r') {
          if (text[pos] == '"') Malformed(line, "quote inside an unquoted value");
          value += text[pos++];
        }
      }
      record.Values.push_back(std::move(value));
      if (pos >= text.size()) {
        endOfRecord = true;
      } else if (text[pos] == ',') {
        // The record stays open after a comma, so "a," at the end of the text gives two values,
        // "a" and an empty one.
        ++pos;
      } else {
        if (text[pos] == '\r') ++pos;
        if (pos < text.size() && text[pos] == '\n') ++pos;
        ++line;
        endOfRecord = true;
      }
    }
    // A line holding only "" also has one empty value, but the quotes make it a record.
    const bool emptyLine = !quoted && record.Values.size() == 1 && record.Values[0].empty();
    if (!emptyLine) records.push_back(std::move(record));
  }
  return records;
}
