#pragma once

#include <optional>
#include <string>
#include <string_view>

// The code page of a table whose header names none (language driver byte 0, as dBase III,
// Clipper and shapefile tables have, or a byte of no known code page): what the caller names,
// else what the files beside it say, else the default for opening.

enum TCodePageSource {
  csLanguageDriver,  // the header's language driver (byte or level-7 name)
  csNamed,           // the caller named it for such tables (TDbfGlobals::NamedOpenCodePage)
  csCpgFile,         // the ".cpg" file beside the table (the shapefile convention)
  csClipperIndex,    // a Clipper index (".ntx") beside the table: a DOS program, the OEM code page
  csDefault,         // nothing says: the default code page for opening
};

struct TCodePageChoice {
  int CodePage = 0;
  TCodePageSource Source = csDefault;
  std::string Evidence;  // the file that said so, or the ".cpg" text
};

// The code page a ".cpg" file's text names ("1252", "CP850", "ANSI 1251", "OEM 866",
// "windows-1250", "ISO-8859-1", "UTF-8" = 65001 ...); nothing when it names none.
std::optional<int> CodePageFromCpgText(std::string_view Text);

// The choice for the table file TableFileName (empty: a table in memory, which has no files
// beside it); Named is the caller's code page (0: none), DefaultCodePage the last resort.
TCodePageChoice CodePageWithoutLanguageDriver(const std::string& TableFileName, int Named, int DefaultCodePage);

// Why the code page is the one it is, for people ("the .cpg file beside the table says
// \"1252\"").
std::string CodePageSourceText(const TCodePageChoice& Choice);
