#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TCsvFileReader;
class TDataSet;

// Adds one record per non-empty line of the reader to the table, filling its columns in table
// order with the line's values. A line whose record cannot be posted is left out entirely.
// `progress` is told the bytes read after each line; an error it raises stops the import
// between two lines, keeping the records added so far. The table's bound controls stay quiet
// until the import ends. Answers the records added.
std::int64_t ImportCsvRecords(TDataSet& table, TCsvFileReader& reader,
                              const std::function<void(std::uint64_t)>& progress = {});

// Writes one line (without line end) per record the table shows, in its order, from the first
// to the last, every column's value as text. The current record stays current.
// `step` is told each record.
void ExportCsvRecords(TDataSet& table, const std::function<void(std::string_view line)>& writeLine,
                      const std::function<void()>& step = {});
