// Table headers and field descriptors from arbitrary bytes: opening must end in a table, a
// request to close it, or EDbfError, and reading every record must stay inside the buffers.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  auto stream = std::make_shared<os::TMemoryStream>(std::vector<std::uint8_t>(Data, Data + Size));
  TDbfFile table;
  table.SetStream(stream);
  table.SetMode(pfMemoryOpen);
  try {
    table.Open();
    if (table.ForceClose()) return 0;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    const std::int32_t count = table.RecordCount();
    for (std::int32_t recNo = 1; recNo <= count && recNo <= 64; ++recNo) table.ReadRecord(recNo, record.data());
    table.InitRecord(record.data());
    table.Close();
  } catch (const EDbfError&) {
  }
  return 0;
}
