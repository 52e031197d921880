/*
 * Sorts a table's code page into a translation mode, settles page and mode after a language
 * action, and converts text between that page and the system's ANSI page. Nothing is remembered
 * between calls: page and mode travel as arguments and results.
 */
#include "engine/table/translation_mode.h"

#include "engine/table/code_page_conversion.h"
#include "engine/table/dbf_globals.h"
#include "platform/os/user_locale.h"

TDbfTranslationMode TranslationModeFor(int UseCodePage, const TDbfGlobals& Globals) {
  // The order settles ties: where the ANSI and OEM pages are the same, the answer is tmNoneNeeded,
  // not tmSimple.
  if (UseCodePage == static_cast<int>(os::AnsiCodePage())) return tmNoneNeeded;
  if (UseCodePage == static_cast<int>(os::OemCodePage())) return tmSimple;
  if (Globals.CodePageInstalled(UseCodePage)) return tmAdvanced;
  return tmNoneAvailable;
}

TLanguageActionResult ApplyLanguageAction(TDbfLanguageAction Action, int UseCodePage,
                                          TDbfTranslationMode Mode, const TDbfGlobals& Globals) {
  switch (Action) {
    case laForceOEM:
      return {static_cast<int>(os::OemCodePage()), tmSimple};
    case laForceANSI:
      return {static_cast<int>(os::AnsiCodePage()), tmNoneNeeded};
    case laDefault: {
      const int codePage = Globals.DefaultOpenCodePage();
      return {codePage, TranslationModeFor(codePage, Globals)};
    }
    case laReadOnly:
      break;
  }
  return {UseCodePage, Mode};
}

int TranslateText(TDbfTranslationMode Mode, int UseCodePage, const char* Src, char* Dest, bool ToOem) {
  if (Src == nullptr || Dest == nullptr) return 0;
  const int ansi = static_cast<int>(os::AnsiCodePage());
  int from = UseCodePage;
  int to = ansi;
  // Both ends become the ANSI page here, so neither UseCodePage nor ToOem has an effect.
  if (Mode == tmNoneNeeded) {
    from = ansi;
  } else if (ToOem) {
    from = ansi;
    to = UseCodePage;
  }
  return ConvertCodePage(from, to, Src, -1, Dest);
}
