#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <vector>

class TDbfFile;

// Reads the records of an open table in physical order and hands each image (deletion flag
// first) with its number to Visit. A file cut short ends the walk with a warning on Err that
// says how many of the counted records it holds.
void ForEachRecord(TDbfFile& Table, std::ostream& Err,
                   const std::function<void(std::int32_t RecNo, const std::vector<std::uint8_t>& Record)>& Visit);
