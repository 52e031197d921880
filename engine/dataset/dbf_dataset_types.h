#pragma once

#include <cstdint>

// How a dataset treats a table file that does not exist yet.
enum TDbfOpenMode : std::uint8_t { omNormal, omAutoCreate, omTemporary };

// Where a dataset keeps its table: a disk file, or a stream the caller gives.
enum TDbfStorage : std::uint8_t { stoMemory, stoFile };

// The files of a table, for GetFileNames.
enum TDbfFileName : unsigned { dfDbf = 1, dfMemo = 2, dfIndex = 4 };
using TDbfFileNames = unsigned;
