#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/expr/expression_type.h"

// A result as tests compare it: integers in decimal, floats and dates with FloatDigits significant
// digits, Booleans T/F, strings of Length bytes (up to their zero byte when Length is negative).
inline std::string ExpressionResultText(TExpressionType Type, const char* Result, std::int32_t Length,
                                        int FloatDigits) {
  switch (Type) {
    case etString:
      return Length >= 0 ? std::string(Result, static_cast<std::size_t>(Length)) : std::string(Result);
    case etInteger: {
      std::int32_t value;
      std::memcpy(&value, Result, sizeof value);
      return std::to_string(value);
    }
    case etLargeInt: {
      std::int64_t value;
      std::memcpy(&value, Result, sizeof value);
      return std::to_string(value);
    }
    case etFloat:
    case etDateTime: {
      double value;
      std::memcpy(&value, Result, sizeof value);
      char text[40];
      std::snprintf(text, sizeof text, "%.*g", FloatDigits, value);
      return text;
    }
    case etBoolean: return *Result != 0 ? "T" : "F";
    default: return "?";
  }
}
