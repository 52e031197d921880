#pragma once

#include <cstdint>

class TDbfFieldDefs;

// What a new level-25 table looks like: FoxPro 2 (versions 0x03 and 0xF5, 10-character memo
// fields) unless a field needs Visual FoxPro (0x30, 0x31 with an auto-increment field, 0x32 with
// a varchar, varbinary or blob field), whose memo fields are 4-byte block numbers and whose
// null and varlength bits live in a "_NullFlags" field behind the others.
namespace foxpro_layout {

// The name Visual FoxPro gives its null flags field (readers compare names case-insensitively).
inline constexpr const char* kNullFlagsStoredName = "_NullFlags";

// A field of these needs a Visual FoxPro table.
bool NeedsVisualFoxPro(const TDbfFieldDefs& Defs);
// Makes Defs what the table will hold: memo fields 4 bytes in a Visual FoxPro table, and the
// null flags field (sized for the bits, at the end) present exactly when a field needs a bit.
void PrepareFields(TDbfFieldDefs& Defs);
// The version byte of a table with these fields.
std::uint8_t VersionByte(const TDbfFieldDefs& Defs);

}  // namespace foxpro_layout
