#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"

// Expressions are tried against a level-4 table held in memory, so no file is left behind.
inline void CreateMemoryTable(TDbfFile& Table, const std::function<void(TDbfFieldDefs&)>& DefineFields) {
  Table.SetMode(pfMemoryCreate);
  Table.SetDbfVersion(xBaseIV);
  Table.Open();
  TDbfFieldDefs defs;
  defs.SetDbfVersion(xBaseIV);
  DefineFields(defs);
  Table.FinishCreate(defs, 512);
}

// A record image of the table with every field empty.
inline std::vector<std::uint8_t> EmptyRecord(TDbfFile& Table) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
  Table.InitRecord(record.data());
  return record;
}
