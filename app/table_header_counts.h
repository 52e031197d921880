#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What a table file's header claims and what the file really holds, read before the table is
// opened: opening a file cut in the middle of its records sets its count to the records that
// are whole, and the user must hear of the ones that are gone.
struct TTableHeaderCounts {
  std::int64_t Claimed = 0;  // record count in the header
  std::int64_t Whole = 0;    // records that fit completely between header and end of file
};

// Both counts, or none when the file is missing or its header cannot be read.
std::optional<TTableHeaderCounts> ReadTableHeaderCounts(const QString& fileName);
