/*
 * Turns one CSV line into decoded values and back. A line's first character picks the parser: a
 * double quote leads to the quoted form, anything else to a split at semicolons, and both pass
 * their raw values through the same escape decoder. Writing runs the other way: the values are
 * examined first to choose a form, then each is escaped and joined. Nothing is remembered between
 * calls; the plain path fills the caller's strings in place, while the quoted path builds a fresh
 * vector.
 */
#include "app/csv_line.h"

#include <cstddef>

namespace {

constexpr char kSeparator = ';';
constexpr char kQuote = '"';
constexpr char kBackslash = '\\';

// Older exports kept column 24 in quotes of its own; such a value is stored with them.
constexpr std::size_t kQuotedColumnIndex = 23;

// Decodes into `value`, whose storage is reused.
void DecodeInto(std::string_view raw, std::string& value);

void ParsePlainLine(std::string_view line, std::vector<std::string>& values) {
  // A final separator ends the last value and opens no further one. The strings of `values`
  // are reused, so a long import allocates nothing per value.
  std::size_t count = 0;
  std::size_t start = 0;
  while (start < line.size()) {
    // Two separators in a row give an empty value: a;;b is read as "a", "" and "b".
    std::size_t separator = line.find(kSeparator, start);
    if (separator == std::string_view::npos) separator = line.size();
    if (count == values.size()) values.emplace_back();
    DecodeInto(line.substr(start, separator - start), values[count++]);
    start = separator + 1;
  }
  // Cuts off values left from a longer line parsed before; the first `count` strings were all
  // overwritten above.
  values.resize(count);
}

std::vector<std::string> ParseQuotedLine(std::string_view line) {
  std::vector<std::string> values;
  std::size_t position = 0;
  while (true) {
    // Looking only for the next quote is what skips separators and stray text between two values.
    const std::size_t opening = line.find(kQuote, position);
    if (opening == std::string_view::npos) break;
    std::string raw;
    bool closed = false;
    std::size_t i = opening + 1;
    while (i < line.size()) {
      if (line[i] != kQuote) {
        raw.push_back(line[i]);
        ++i;
      } else if (i + 1 < line.size() && line[i + 1] == kQuote) {
        // A pair of quotes inside a value is one quote, so "a""b" yields a"b; a single quote ends
        // the value.
        raw.push_back(kQuote);
        i += 2;
      } else {
        closed = true;
        ++i;
        break;
      }
    }
    if (!closed) break;  // an unterminated last value is dropped
    // The size is the index of the value just read, as it has not been added yet. Its doubled
    // quotes are already reduced here, so a value that brings its own quotes is not wrapped twice.
    if (values.size() == kQuotedColumnIndex && !raw.empty() && raw.front() != kQuote) {
      raw.insert(raw.begin(), kQuote);
      raw.push_back(kQuote);
    }
    values.push_back(DecodeCsvValue(raw));
    position = i;
  }
  return values;
}

bool NeedsQuotedForm(const std::vector<std::string>& values) {
  if (values.empty()) return false;
  if (values.size() == 1 && values.front().empty()) return true;  // else an empty, skipped line
  // Only the first value matters here, because the reader picks the quoted form by the line's
  // first character; a quote at the start of a later value is harmless.
  if (!values.front().empty() && values.front().front() == kQuote) return true;
  for (const std::string& value : values) {
    if (value.find(kSeparator) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

namespace {

void DecodeInto(std::string_view raw, std::string& value) {
  value.clear();
  // Most values hold no backslash at all.
  if (raw.find(kBackslash) == std::string_view::npos) {
    value.assign(raw);
    return;
  }
  value.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] != kBackslash) {
      value.push_back(raw[i]);
      ++i;
      continue;
    }
    while (i < raw.size() && raw[i] == kBackslash) ++i;
    // The whole run of backslashes has been passed by now, so only the character after it decides:
    // two backslashes and n give one LF, two backslashes and x give one backslash and x.
    if (i == raw.size()) {
      value.push_back(kBackslash);
    } else if (raw[i] == 'r') {
      value.push_back('\r');
      ++i;
    } else if (raw[i] == 'n') {
      value.push_back('\n');
      ++i;
    } else {
      value.push_back(kBackslash);
      value.push_back(raw[i]);
      ++i;
    }
  }
}

}  // namespace

std::string DecodeCsvValue(std::string_view raw) {
  std::string value;
  DecodeInto(raw, value);
  return value;
}

std::string EncodeCsvValue(std::string_view value) {
  std::string encoded;
  encoded.reserve(value.size());
  for (char c : value) {
    if (c == '\r') {
      encoded += "\\r";
    } else if (c == '\n') {
      encoded += "\\n";
    } else {
      encoded.push_back(c);
    }
  }
  return encoded;
}

void ParseCsvLine(std::string_view line, std::vector<std::string>& values) {
  if (line.empty()) {
    values.clear();
  } else if (line.front() == kQuote) {
    values = ParseQuotedLine(line);
  } else {
    ParsePlainLine(line, values);
  }
}

std::vector<std::string> ParseCsvLine(std::string_view line) {
  std::vector<std::string> values;
  ParseCsvLine(line, values);
  return values;
}

std::string FormatCsvLine(const std::vector<std::string>& values) {
  std::string line;
  if (NeedsQuotedForm(values)) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) line.push_back(kSeparator);
      line.push_back(kQuote);
      // Escaping adds no quotes, so doubling them afterwards touches only quotes of the value
      // itself.
      for (char c : EncodeCsvValue(values[i])) {
        if (c == kQuote) line.push_back(kQuote);
        line.push_back(c);
      }
      line.push_back(kQuote);
    }
    return line;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line.push_back(kSeparator);
    line += EncodeCsvValue(values[i]);
  }
  return line;
}
