#pragma once

#include <string_view>

// A column name every dBase program and expression can use: letters A to Z (either case),
// digits and the underscore, beginning with a letter, at most ten characters. "E-Mail" or
// "Straße" would be stored, but no key or filter expression could name them.
bool IsUsableFieldName(std::string_view name);

inline constexpr int kMaxFieldNameLength = 10;
