#pragma once

#include <cstdint>

#include "platform/db/field_type.h"

// One column of a new customer table.
struct TDefaultColumn {
  const char* Name;
  TFieldType Kind;
  std::int32_t Length;
};

// The columns of a new customer table, in table order. Plain C++ so that tests and benchmarks
// build the same table as the application.
inline constexpr TDefaultColumn DefaultColumns[] = {
    {"Firma", ftString, 45},    {"Name", ftString, 45},    {"Vorname", ftString, 45}, {"Anrede", ftString, 45},
    {"StrasseNr", ftString, 45}, {"PLZ", ftString, 10},     {"Ort", ftString, 45},     {"Land", ftString, 45},
    {"Telefon", ftString, 45},  {"Fax", ftString, 45},     {"Handy", ftString, 45},   {"Email", ftString, 45},
    {"Mehr", ftMemo, 0},        {"Kundennr", ftString, 45},
};
