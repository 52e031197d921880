#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

class TDbfFile;

// Hands a record image (deletion flag first) with its number to a walk's caller.
using TRecordVisitor = std::function<void(std::int32_t RecNo, const std::vector<std::uint8_t>& Record)>;

// Reads the records of an open table in physical order and hands each image to Visit. A file
// cut short ends the walk with a warning on Err that says how many of the counted records it
// holds.
void ForEachRecord(TDbfFile& Table, std::ostream& Err, const TRecordVisitor& Visit);

// An order to walk the records in: a tag of the production index or an index file (a name with
// a dot), and a key range in it (empty ends are open). An empty Name is physical order.
struct TRecordOrder {
  std::string Name;
  std::string From, To;
};

// Hands the records to Visit in Order (within its key range). False, with a message on Err,
// when the order cannot be used. The table must have been opened with the index engine's
// production index opener for a tag to be found.
bool ForEachRecordInOrder(TDbfFile& Table, const TRecordOrder& Order, std::ostream& Err, const TRecordVisitor& Visit);
