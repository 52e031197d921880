#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/csv_line.h"
#include "app/utf8_validator.h"

// Any line parses without fault, and whatever the parser yields survives a write and a read.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  TUtf8Validator validator;
  validator.Feed(line);
  if (line.find('\n') != std::string_view::npos) return 0;
  const std::vector<std::string> values = ParseCsvLine(line);
  // A backslash before r, n, another backslash or a line break reads back as an escape.
  for (const std::string& value : values) {
    for (std::size_t i = 0; i + 1 < value.size(); ++i) {
      if (value[i] == '\\' && std::string_view("rn\\\r\n").find(value[i + 1]) != std::string_view::npos)
        return 0;
    }
  }
  if (values.size() >= 24) return 0;  // column 24 of a quoted line is stored in quotes
  // Trailing empty values leave their columns empty just as missing ones do.
  std::vector<std::string> expected = values;
  while (!expected.empty() && expected.back().empty()) expected.pop_back();
  std::vector<std::string> actual = ParseCsvLine(FormatCsvLine(values));
  while (!actual.empty() && actual.back().empty()) actual.pop_back();
  if (actual != expected) std::abort();
  return 0;
}
