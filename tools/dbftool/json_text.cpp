/*
 * Appends to the caller's buffer byte by byte, so a whole line can be assembled in one string.
 */
#include "tools/dbftool/json_text.h"

void AppendJsonString(std::string& Out, std::string_view Utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  Out += '"';
  for (const char c : Utf8) {
    // Bytes of multibyte UTF-8 characters may be negative as char and would pass for control
    // characters below; unsigned, they are 0x80 or more and are copied unchanged.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': Out += "\\\""; break;
      case '\\': Out += "\\\\"; break;
      case '\n': Out += "\\n"; break;
      case '\r': Out += "\\r"; break;
      case '\t': Out += "\\t"; break;
      default:
        if (byte < 0x20) {
          Out += "\\u00";
          Out += kHex[byte >> 4];
          Out += kHex[byte & 0x0F];
        } else {
          Out += c;
        }
    }
  }
  Out += '"';
}
