/*
 * Keeps the process-wide defaults for opening and creating tables, taken from the system once,
 * when DbfGlobals is first called. The default for new tables is held as a language driver id, and
 * its code page is looked up from that id when asked for.
 */
#include "engine/table/dbf_globals.h"

#include <algorithm>

#include "engine/table/language_drivers.h"
#include "platform/os/code_pages.h"
#include "platform/os/host_name.h"
#include "platform/os/user_locale.h"

// FUserNameLen is computed from FUserName, so FUserName must be declared before it in the class:
// members are initialised in declaration order.
TDbfGlobals::TDbfGlobals()
    : FCodePages(os::InstalledCodePages()),
      FDefaultOpenCodePage(static_cast<int>(os::AnsiCodePage())),
      FDefaultCreateLangId(LanguageDriverForLocale(static_cast<int>(os::AnsiCodePage()),
                                                   os::UserDefaultLcid(), false)),
      FUserName(os::ComputerName().substr(0, os::kMaxComputerNameLength)),
      FUserNameLen(static_cast<std::int32_t>(FUserName.size())) {}

bool TDbfGlobals::CodePageInstalled(int ACodePage) const {
  // Zero and negative numbers are refused before the cast, which would turn a negative one into a
  // large unsigned number.
  return ACodePage > 0 && std::find(FCodePages.begin(), FCodePages.end(),
                                    static_cast<std::uint32_t>(ACodePage)) != FCodePages.end();
}

int TDbfGlobals::DefaultCreateCodePage() const {
  return LanguageDriverCodePages[FDefaultCreateLangId];
}

void TDbfGlobals::SetDefaultCreateCodePage(int Value) {
  // Value is not stored itself; it is used with the user's locale to choose a driver.
  FDefaultCreateLangId = LanguageDriverForLocale(Value, os::UserDefaultLcid(), false);
}

TDbfGlobals& DbfGlobals() {
  // Built on the first call, so it is ready even for static objects of other source files.
  static TDbfGlobals globals;
  return globals;
}
