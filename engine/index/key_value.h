#pragma once

#include <string>
#include <variant>

// A key value handed in by the application: none (null), a number or a text in the system's ANSI
// code page. Searches, ranges and locates turn it into the key bytes of the order in force.
using TKeyValue = std::variant<std::monostate, double, std::string>;

inline bool IsNullKey(const TKeyValue& Key) { return std::holds_alternative<std::monostate>(Key); }
