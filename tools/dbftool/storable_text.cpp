#include "tools/dbftool/storable_text.h"

#include <optional>

#include "platform/db/database_error.h"
#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"
#include "tools/dbftool/message_text.h"

std::string ToAnsi(const std::string& Utf8) {
  std::optional<std::string> text = os::FromUtf8(os::AnsiCodePage(), Utf8);
  if (!text) throw EDatabaseError("the ANSI code page " + std::to_string(os::AnsiCodePage()) + " is not installed");
  return *text;
}

void CheckStorable(const std::string& FieldName, bool Blob, const std::string& Utf8, std::uint32_t TableCodePage,
                   bool ReplaceUnstorable) {
  if (!Blob && Utf8.find('\0') != std::string::npos)
    throw EDatabaseError("field " + FieldName + ": the value " + BytesInMessage(Utf8) + " holds a zero byte (\\0)");
  if (ReplaceUnstorable) return;
  // The text passes through the ANSI code page on its way into the table's.
  for (const std::uint32_t codePage : {os::AnsiCodePage(), TableCodePage}) {
    if (const auto character = os::FirstUnmappableCharacter(codePage, Utf8))
      throw EDatabaseError("field " + FieldName + ": " + CharacterInMessage(*character) +
                           " cannot be stored in code page " + std::to_string(codePage) +
                           " (--replace-unstorable stores a replacement)");
  }
}

std::size_t StoredLength(const std::string& Ansi, std::uint32_t TableCodePage) {
  const std::optional<std::string> stored = os::ConvertText(os::AnsiCodePage(), TableCodePage, Ansi);
  return stored ? stored->size() : Ansi.size();
}
