/*
 * Makes characters and raw bytes from input presentable inside messages.
 */
#include "tools/dbftool/message_text.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

#include "platform/os/code_pages.h"

std::string CharacterInMessage(char32_t Character) {
  // Has to come first: U8_APPEND_UNSAFE does no checking, and up to 0x10FFFF four bytes are
  // enough.
  if (Character == os::kInvalidUtf8 || Character > 0x10FFFF) return "a byte sequence that is not UTF-8";
  char utf8[4];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(utf8, length, static_cast<UChar32>(Character));
  // At least four digits are written: U+0041, but U+1F600.
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(Character));
  return "\"" + std::string(utf8, static_cast<std::size_t>(length)) + "\" (" + code + ")";
}

std::string BytesInMessage(std::string_view Bytes) {
  std::string shown = "\"";
  for (const char c : Bytes) {
    // Where char is signed, a byte such as 0xE9 would otherwise be negative and pass the test for
    // control bytes.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0) {
      shown += "\\0";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown + "\"";
}
