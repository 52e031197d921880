#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class TDbfFieldDefs;

std::vector<std::string> SplitText(const std::string& Text, char Delimiter);
// A size, decimals or level given on the command line: up to six digits.
bool ParseCount(const std::string& Text, std::int32_t& Value);
// Adds the field NAME:TYPE[:SIZE[:DECIMALS]] to Defs; false with a message naming Command when
// it is malformed.
bool AddFieldDefinition(const std::string& Definition, TDbfFieldDefs& Defs, const char* Command, std::ostream& Err);
