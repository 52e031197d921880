#pragma once

#include <string>

// Texts of the language driver and code page handling.

// A number expected in a level-7 language driver name is not one (%s: the text found).
inline constexpr const char* kMsgInvalidIntegerValue = "'%s' is not a valid integer value";

inline std::string InvalidIntegerValueMessage(const std::string& Text) {
  std::string text = kMsgInvalidIntegerValue;
  return text.replace(text.find("%s"), 2, Text);
}

// A level-7 table whose language driver name is empty or names no code page opens in the
// default code page; this says so (%s: the name, %d: the code page used).
inline std::string UnknownLanguageNameNote(const std::string& Name, int CodePage) {
  return "the language driver name '" + Name + "' names no code page; the table is read in code page " +
         std::to_string(CodePage);
}
