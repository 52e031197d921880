#pragma once

#include <cstdint>

class TDbfGlobals;

// How a table's text relates to the system's ANSI code page.
enum TDbfTranslationMode : std::uint8_t {
  tmNoneAvailable,  // the table's code page is not installed
  tmNoneNeeded,     // it is the ANSI code page
  tmSimple,         // it is the OEM code page
  tmAdvanced,       // it is another installed code page
};

// What to do with a table whose code page is not installed.
enum TDbfLanguageAction : std::uint8_t { laReadOnly, laForceOEM, laForceANSI, laDefault };

// The mode for a table read with UseCodePage.
TDbfTranslationMode TranslationModeFor(int UseCodePage, const TDbfGlobals& Globals);

// The code page and mode after the answer to the language warning.
struct TLanguageActionResult {
  int UseCodePage;
  TDbfTranslationMode Mode;
};
TLanguageActionResult ApplyLanguageAction(TDbfLanguageAction Action, int UseCodePage,
                                          TDbfTranslationMode Mode, const TDbfGlobals& Globals);

// Converts the zero-terminated Src into Dest between the table's code page and the ANSI code
// page (ToOem: towards the table); answers the bytes written, 0 when either pointer is absent.
// Src and Dest may be the same buffer.
int TranslateText(TDbfTranslationMode Mode, int UseCodePage, const char* Src, char* Dest, bool ToOem);
