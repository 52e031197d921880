#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class TDbfFieldDefs;
class TDbfFile;

std::vector<std::string> SplitText(const std::string& Text, char Delimiter);
// A size, decimals or level given on the command line: up to six digits.
bool ParseCount(const std::string& Text, std::int32_t& Value);
// Adds the field NAME:TYPE[:SIZE[:DECIMALS]] to Defs; false with a message naming Command when
// it is malformed.
bool AddFieldDefinition(const std::string& Definition, TDbfFieldDefs& Defs, const char* Command, std::ostream& Err);
// A field name of the table in UTF-8: its bytes are in the table's code page (the ANSI code
// page when that one is not installed).
std::string FieldNameInUtf8(const TDbfFile& Table, const std::string& Name);
// The index of the table's field whose name, given in UTF-8, matches in any case; -1 for none.
int FieldIndexByUtf8Name(const TDbfFile& Table, const std::string& Name);
