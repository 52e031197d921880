// Table headers and field descriptors from arbitrary bytes: opening must end in a table, a
// request to close it, or EDbfError, and reading every record and every field must stay inside
// the buffers.
#include <algorithm>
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
    // Every field read as its own type and as text, from records of the file and a new one.
    auto readFields = [&] {
      for (int i = 0; i < table.FieldDefs().Count(); ++i) {
        const TDbfFieldDef* field = table.FieldDefs().GetItem(i);
        std::vector<char> value(static_cast<std::size_t>(std::max(field->Size(), field->StoredSize())) + 16);
        table.GetFieldData(i, field->FieldType(), record.data(), value.data(), false);
        table.GetFieldData(i, ftString, record.data(), value.data(), true);
        table.GetFieldData(i, field->FieldType(), record.data(), nullptr, false);
      }
    };
    for (std::int32_t recNo = 1; recNo <= count && recNo <= 64; ++recNo) {
      if (table.ReadRecord(recNo, record.data()) == table.RecordSize()) readFields();
    }
    table.InitRecord(record.data());
    readFields();
    // Writing no value and then the text read back stays inside the record as well.
    for (int i = 0; i < table.FieldDefs().Count(); ++i) {
      const TDbfFieldDef* field = table.FieldDefs().GetItem(i);
      std::vector<char> value(static_cast<std::size_t>(std::max(field->Size(), field->StoredSize())) + 16, 0);
      table.GetFieldData(i, ftString, record.data(), value.data(), true);
      table.SetFieldData(i, field->FieldType(), nullptr, record.data(), true);
      if (field->FieldType() == ftString) table.SetFieldData(i, ftString, value.data(), record.data(), true);
    }
    table.Close();
  } catch (const EDbfError&) {
  }
  return 0;
}
