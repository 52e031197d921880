#include "tools/dbftool/record_walk.h"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "engine/index/index_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/key_range.h"

void ForEachRecord(TDbfFile& Table, std::ostream& Err, const TRecordVisitor& Visit) {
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
    // A walk takes what the file held moments ago, read in blocks rather than record by record.
    if (Table.ReadRecentRecord(recNo, record.data()) < Table.RecordSize()) break;
    whole = recNo;
    Visit(recNo, record);
  }
  if (whole < counted)
    Err << "dbftool: warning: the file holds " << whole << " whole records of the " << counted
        << " its header counts\n";
}

bool ForEachRecordInOrder(TDbfFile& Table, const TRecordOrder& Order, std::ostream& Err, const TRecordVisitor& Visit) {
  if (Order.Name.empty()) {
    ForEachRecord(Table, Err, Visit);
    return true;
  }
  const bool ownFile = Order.Name.find('.') != std::string::npos;
  const std::string name =
      ownFile ? std::filesystem::absolute(Order.Name).lexically_normal().string() : Order.Name;
  TIndexFile* file = ownFile ? OpenIndex(Table, name, "", {}, false) : GetIndexFile(Table, name);
  // A file of tags (MDX) named by its path is no order of its own.
  if (file != nullptr) file->SetIndexName(name);
  if (file == nullptr || file->SelectedIndex() < 0) {
    Err << "dbftool: the table has no index order \"" << Order.Name << "\"\n";
    return false;
  }
  TIndexCursor cursor(file);
  SetKeyRangeFromText(*file, Order.From, Order.To, Table.UseCodePage());
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  cursor.First();
  while (cursor.Next()) {
    const std::int32_t recNo = cursor.GetPhysicalRecno();
    if (Table.ReadRecord(recNo, record.data()) < Table.RecordSize()) {
      Err << "dbftool: warning: the index names record " << recNo << ", which the table does not hold whole\n";
      continue;
    }
    Visit(recNo, record);
  }
  return true;
}
