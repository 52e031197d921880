#include "tools/dbftool/record_walk.h"

#include <filesystem>
#include <fstream>
#include <ostream>

#include "engine/index/index_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/ntx_index_file.h"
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

namespace {

// Hands the record to Visit; a warning when the table does not hold it whole.
void VisitRecord(TDbfFile& Table, std::int32_t RecNo, std::vector<std::uint8_t>& Record, std::ostream& Err,
                 const TRecordVisitor& Visit) {
  if (Table.ReadRecord(RecNo, Record.data()) < Table.RecordSize()) {
    Err << "dbftool: warning: the index names record " << RecNo << ", which the table does not hold whole\n";
    return;
  }
  Visit(RecNo, Record);
}

// The records in the order of an NTX file, from the first key not below From to the last not
// above To.
void WalkNtxOrder(TDbfFile& Table, TNtxIndexFile& File, const TRecordOrder& Order, std::ostream& Err,
                  const TRecordVisitor& Visit) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  ForEachNtxEntry(File, Order.From, Order.To, Table.UseCodePage(),
                  [&](std::int32_t RecNo, const std::uint8_t*) { VisitRecord(Table, RecNo, record, Err, Visit); });
}

}  // namespace

bool ForEachRecordInOrder(TDbfFile& Table, const TRecordOrder& Order, std::ostream& Err, const TRecordVisitor& Visit) {
  if (Order.Name.empty()) {
    ForEachRecord(Table, Err, Visit);
    return true;
  }
  const bool ownFile = Order.Name.find('.') != std::string::npos;
  const std::string name =
      ownFile ? std::filesystem::absolute(Order.Name).lexically_normal().string() : Order.Name;
  TIndexFile* file = ownFile ? OpenIndex(Table, name, "", {}, false) : GetIndexFile(Table, name);
  if (TNtxIndexFile* ntx = file == nullptr ? GetNtxIndexFile(Table, name) : nullptr) {
    WalkNtxOrder(Table, *ntx, Order, Err, Visit);
    return true;
  }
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
  while (cursor.Next()) VisitRecord(Table, cursor.GetPhysicalRecno(), record, Err, Visit);
  return true;
}
