#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TDataSet;

// The text pages that the record printout and the column counts are made of: one line per
// column, "NAME: " padded to 20 characters (a longer name is not cut), a tab, the value.
// All text is 8-bit in the ANSI code page, as the dataset gives it.

std::string PrintPageLine(const std::string& name, const std::string& value);

// The current record's page, one line per column in table order; a value with line breaks
// continues on further lines (CR LF and lone CR become LF).
std::string RecordPageText(const TDataSet& table);

// How many records have a non-empty value (as text) in each column, walking the table from
// its first record to its end, as the filter in force lets it. `step` is told each record.
std::vector<std::int64_t> CountColumnEntries(TDataSet& table, const std::function<void()>& step = {});

// The page of the column counts: one line per column, its name and its count.
std::string ColumnCountsText(const TDataSet& table, const std::vector<std::int64_t>& counts);
