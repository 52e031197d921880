#pragma once

#include <cstdint>

// How '@' fields hold their value: as the date-time number, or as the milliseconds of a
// time stamp.
enum TDateTimeHandling : std::uint8_t { dtDateTime, dtBDETimeStamp };
