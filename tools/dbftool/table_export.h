#pragma once

// dbftool export's writers: the records of an open table into a SQLite table or a JSON Lines
// file. Both read values through TFieldValueReader and walk the records through
// ForEachRecordInOrder.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

#include "tools/dbftool/record_walk.h"

class TDbfFile;

struct TExportRequest {
  TDbfFile* Table = nullptr;
  TRecordOrder Order;
  // Deleted records too, with a column "_deleted" that says which.
  bool WithDeleted = false;
  std::string OutFile;
  // The SQLite table to create.
  std::string TableName;
};

// The number of records written, or nothing when the order cannot be used (reported on Err).
// Raises std::runtime_error when writing fails; nothing of the export is left behind then (a
// database that existed before keeps what it had, a JSON Lines file that existed stays as it was).
std::optional<std::int64_t> ExportToSqlite(const TExportRequest& Request, std::ostream& Err);
std::optional<std::int64_t> ExportToJsonLines(const TExportRequest& Request, std::ostream& Err);
