/*
 * Builds message texts from a format and its arguments and throws them as EDatabaseError.
 */
#include "platform/db/database_error_raise.h"

std::string FormatMessageText(const char* format, const std::vector<std::string>& args) {
  std::string text;
  std::size_t next = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    const char kind = p[1];
    if (kind == '%') {
      text += '%';
      ++p;
    } else if (kind == 's' || kind == 'd' || kind == 'x') {
      // A placeholder with no argument left yields nothing: "%s of %s" with only "A" gives "A of
      // ".
      if (next < args.size()) text += args[next++];
      ++p;
    } else {
      // An unknown letter stays as text after its percent sign; a percent sign at the very end
      // also lands here.
      text += '%';
    }
  }
  return text;
}

void DatabaseError(const std::string& message) { throw EDatabaseError(message); }

void DatabaseErrorFmt(const char* format, const std::vector<std::string>& args) {
  throw EDatabaseError(FormatMessageText(format, args));
}
