#pragma once

#include <cstdint>

// Kind of an expression value, plus the kinds that mark punctuation words.
enum TExpressionType : std::uint8_t {
  etInteger,
  etString,
  etBoolean,
  etLargeInt,
  etFloat,
  etDateTime,
  etLeftBracket,
  etRightBracket,
  etComma,
  etUnknown
};

// Maps an operand type letter to its kind; lower-case letters are not type letters.
constexpr TExpressionType ExprTypeFromChar(char Letter) {
  switch (Letter) {
    case 'I': return etInteger;
    case 'S': return etString;
    case 'B': return etBoolean;
    case 'L': return etLargeInt;
    case 'F': return etFloat;
    case 'D': return etDateTime;
    default: return etUnknown;
  }
}
