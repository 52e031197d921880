#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/table/language_driver_tables.h"

// The byte whose code page equals CodePage (any, when 0) and whose entry in Table equals Key: the
// last such byte of the dBase group, unless FoxPro is preferred and the FoxPro group has one;
// otherwise the last of the FoxPro group; 0 when none matches.
std::uint8_t SearchLanguageDriver(int CodePage, std::uint32_t Key, const TLanguageDriverTable& Table,
                                  bool PreferFoxPro);

// The byte for a code page and a locale (its low 16 bits); falls back to any code page.
std::uint8_t LanguageDriverForLocale(int CodePage, std::uint32_t Locale, bool PreferFoxPro);

// The FoxPro group's byte for the code page of LangId: the one of LangId's locale when FoxPro
// has it, else the first with that code page; LangId itself when it is FoxPro's or FoxPro has no
// byte of its code page.
std::uint8_t FoxProLanguageDriver(std::uint8_t LangId);

// The level-7 language driver name for a code page and locale, such as "DB437DE0"; may be empty.
std::string LanguageDriverName(int CodePage, std::uint32_t Locale, bool PreferFoxPro);

// The byte a level-7 name stands for, or 0. A code page part that is not a number raises EDbfError.
std::uint8_t LanguageDriverFromName(std::string_view Name);

// The code page a level-7 name stands for ("DBWINUS0" 1252, "DB1252.." 1252), 0 when unknown.
int CodePageFromLanguageDriverName(std::string_view Name);
