#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TDbfFile;

// A record's memo pointer that leads nowhere a reader can trust: outside the memo file, into its
// header, to a chain that does not read whole, or into another record's chain (the later of two
// overlapping chains).
struct TMemoPointerDamage {
  std::int32_t RecNo;
  std::int32_t Field;  // index in the table's field definitions
  std::string Text;    // "record 3 field NOTES: ..."
};

// Every such pointer of the table's records, in record order (overlaps after the others). The
// table needs a memo file with a usable block size.
std::vector<TMemoPointerDamage> FindMemoPointerDamage(TDbfFile& Table);
