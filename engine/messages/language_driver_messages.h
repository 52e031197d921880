#pragma once

#include <string>

// Texts of the language driver and code page handling.

// A number expected in a level-7 language driver name is not one (%s: the text found).
inline constexpr const char* kMsgInvalidIntegerValue = "'%s' is not a valid integer value";

inline std::string InvalidIntegerValueMessage(const std::string& Text) {
  std::string text = kMsgInvalidIntegerValue;
  return text.replace(text.find("%s"), 2, Text);
}
