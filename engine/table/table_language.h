#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/table/xbase_version.h"

class TDbfGlobals;

// The language driver and code pages of an open table.
struct TTableLanguage {
  std::uint8_t FileLangId = 0;  // the language driver byte
  int FileCodePage = 0;         // the code page it names; 0 when unknown
  int UseCodePage = 0;          // the code page the table's text is read with
  bool UnknownName = false;     // level 7: the name is empty or its code page part no number
};

// On opening, from header byte 29 (levels 3, 4, 25) or the 32-byte name field at offset 32
// (level 7). A level-7 name that names no language driver (empty, or a code page part that is
// not a number) leaves the table without one, in the default code page, and says so.
TTableLanguage LanguageOnOpen(TXBaseVersion Version, std::uint8_t LanguageByte,
                              std::string_view LanguageName, const TDbfGlobals& Globals);

// On creating, from the language driver asked for (0: the engine's default).
TTableLanguage LanguageOnCreate(std::uint8_t LangId, const TDbfGlobals& Globals);

// Header byte 29 of a new table: the language driver, 0 at level 3.
std::uint8_t LanguageByteOnCreate(TXBaseVersion Version, const TTableLanguage& Language);

// The 32 bytes at offset 32 of a new level-7 header: the name (at most 31 characters), then zeros.
std::string LanguageNameFieldOnCreate(const TTableLanguage& Language);
