#include "tools/dbftool/record_walk.h"

#include <ostream>

#include "engine/table/table_file.h"

void ForEachRecord(TDbfFile& Table, std::ostream& Err,
                   const std::function<void(std::int32_t RecNo, const std::vector<std::uint8_t>& Record)>& Visit) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  const std::int32_t count = Table.RecordCount();
  for (std::int32_t recNo = 1; recNo <= count; ++recNo) {
    if (Table.ReadRecord(recNo, record.data()) < Table.RecordSize()) {
      Err << "dbftool: warning: the file holds " << recNo - 1 << " whole records of the " << count
          << " its header counts\n";
      return;
    }
    Visit(recNo, record);
  }
}
