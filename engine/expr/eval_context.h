#pragma once

#include <cstdint>
#include <functional>

#include "engine/expr/date_format.h"

// What an expression may read besides its operands: the record being evaluated, its number and
// the table's record count (for DELETED, RECNO, RECCOUNT), the code page of its texts (0 = ANSI;
// case mapping follows it) and the date format of DTOC and CTOD. Owned by the parser; every
// record of its expression points at it.
struct TEvalContext {
  const std::uint8_t* Record = nullptr;
  std::int32_t RecNo = 0;
  // The count is asked only by RECCOUNT, through CountRecords when it is set (a shared table
  // reads its header for it, too dear for every record a filter looks at).
  std::int32_t RecordCount = 0;
  std::function<std::int32_t()> CountRecords;
  std::uint32_t TextCodePage = 0;
  TDateFormat DateFormat;
};
