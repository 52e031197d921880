/*
 * Settles which language driver and code pages a table uses, and produces the header values that
 * record them. Opening starts from the header's byte or name, creating starts from a requested
 * driver, and both fill a TTableLanguage that the two header functions take when a new table is
 * written.
 */
#include "engine/table/table_language.h"

#include "engine/messages/dbf_error.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/language_drivers.h"

namespace {
constexpr std::size_t kLanguageNameFieldSize = 32;
}

TTableLanguage LanguageOnOpen(TXBaseVersion Version, std::uint8_t LanguageByte,
                              std::string_view LanguageName, const TDbfGlobals& Globals) {
  TTableLanguage language;
  if (Version == xBaseVII) {
    // The name is the text up to the first zero byte of the field.
    const std::string_view name = LanguageName.substr(0, LanguageName.find('\0'));
    try {
      language.FileLangId = LanguageDriverFromName(name);
      language.FileCodePage = CodePageFromLanguageDriverName(name);
    } catch (const EDbfError&) {
      // Other programs leave the name empty or write one of their own: the table still opens.
      language.UnknownName = true;
    }
  } else {
    language.FileLangId = LanguageByte;
    language.FileCodePage = LanguageDriverCodePages[LanguageByte];
  }
  // FileCodePage stays 0 when the file names no known page, so callers can still tell that
  // UseCodePage is only the default.
  language.UseCodePage =
      language.FileCodePage != 0 ? language.FileCodePage : Globals.DefaultOpenCodePage();
  return language;
}

TTableLanguage LanguageOnCreate(std::uint8_t LangId, const TDbfGlobals& Globals) {
  TTableLanguage language;
  language.FileLangId = LangId != 0 ? LangId : Globals.DefaultCreateLangId();
  language.FileCodePage = LanguageDriverCodePages[language.FileLangId];
  language.UseCodePage = language.FileCodePage;
  return language;
}

std::uint8_t LanguageByteOnCreate(TXBaseVersion Version, const TTableLanguage& Language) {
  // VersionFromByte reads a level-3 version byte with a nonzero language byte as level 4, so a
  // level-3 table has to carry 0.
  return Version == xBaseIII ? 0 : Language.FileLangId;
}

std::string LanguageNameFieldOnCreate(const TTableLanguage& Language) {
  std::string name = LanguageDriverName(Language.FileCodePage,
                                        LanguageDriverLocales[Language.FileLangId], false);
  // Cutting or padding to 31 first guarantees that the last byte is zero: an 8-character name is
  // followed by 24 zeros.
  name.resize(kLanguageNameFieldSize - 1);
  name.resize(kLanguageNameFieldSize, '\0');
  return name;
}
