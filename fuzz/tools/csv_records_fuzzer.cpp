// dbftool append reads CSV files of any origin: the record splitter must never crash or hang.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "tools/dbftool/csv_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const std::vector<TCsvRecord> records =
        ParseCsvRecords(std::string_view(reinterpret_cast<const char*>(data), size));
    std::int32_t lastLine = 0;
    for (const TCsvRecord& record : records) {
      // Lines only grow, and every record has at least one value.
      if (record.Line <= lastLine || record.Values.empty()) __builtin_trap();
      lastLine = record.Line;
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
