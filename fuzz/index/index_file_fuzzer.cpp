// MDX and NDX files from arbitrary bytes over a small table: opening, walking every order both
// ways, checking the trees and changing keys must end normally, in EDbfError or in the expression
// compiler's errors for a key expression it refuses, never outside a buffer and never growing a
// file beyond reason. The first byte picks the format; the rest is the index file.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/table_file.h"
#include "fuzz/index/index_file_fuzz_steps.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/table_test_support.h"

namespace {


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  static const std::vector<std::uint8_t> tableImage = index_fuzz::TableImage(0x1B);
  TDbfFile table;
  table.SetStream(std::make_shared<os::TMemoryStream>(tableImage));
  table.SetMode(pfMemoryOpen);
  table.Open();
  index_fuzz::FuzzIndexFile(table, (Data[0] & 1) != 0 ? "fuzz.mdx" : "fuzz.ndx", Data + 1, Size - 1);
  return 0;
}
