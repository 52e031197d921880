#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/csv_file_reader.h"

class TDataSet;

// A line the import left out, and why: a character the table cannot hold (Problem) or the
// error that refused its record (Error).
struct TCsvRefusedLine {
  std::int64_t Line = 0;
  TCsvLineProblem Problem;
  std::exception_ptr Error;
};

// What an import did, as far as it went.
struct TCsvImportResult {
  static constexpr std::size_t kRefusedKept = 10;
  std::int64_t Added = 0;
  std::int64_t RefusedCount = 0;
  std::vector<TCsvRefusedLine> Refused;  // the first kRefusedKept of them
};

// Adds one record per non-empty line of the reader to the table, filling its columns in table
// order with the line's values. A line with text the table cannot hold as it stands, or whose
// record cannot be posted, is left out entirely and counted in `result`. `progress` is told
// the bytes read after each line; an error it raises stops the import between two lines,
// keeping the records added so far (and `result` says so). The table's bound controls stay
// quiet until the import ends.
void ImportCsvRecords(TDataSet& table, TCsvFileReader& reader, TCsvImportResult& result,
                      const std::function<void(std::uint64_t)>& progress = {});

// Writes one line (without line end) per record the table shows, in its order, from the first
// to the last, every column's value as text. The current record stays current.
// `step` is told each record.
void ExportCsvRecords(TDataSet& table, const std::function<void(std::string_view line)>& writeLine,
                      const std::function<void()>& step = {});
