#include "tools/dbftool/record_walk.h"

#include <fstream>
#include <ostream>

#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"

void ForEachRecord(TDbfFile& Table, std::ostream& Err,
                   const std::function<void(std::int32_t RecNo, const std::vector<std::uint8_t>& Record)>& Visit) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  // Opening counts only the records the file holds and corrects its header image; the count as
  // stored in the file may be higher.
  std::int64_t counted = 0;
  std::uint8_t header[8] = {};
  std::ifstream file(Table.FileName(), std::ios::binary);
  if (file.read(reinterpret_cast<char*>(header), sizeof header)) counted = ReadLE32(header + 4);
  const std::int32_t count = Table.RecordCount();
  std::int32_t whole = 0;
  for (std::int32_t recNo = 1; recNo <= count; ++recNo) {
    if (Table.ReadRecord(recNo, record.data()) < Table.RecordSize()) break;
    whole = recNo;
    Visit(recNo, record);
  }
  if (whole < counted)
    Err << "dbftool: warning: the file holds " << whole << " whole records of the " << counted
        << " its header counts\n";
}
