/*
 * Checks how a language driver byte, a code page with a locale, or a level-7 name leads to the
 * code page a table is read with. The first tests ask the lookup tables and functions directly;
 * the TableLanguage tests go through LanguageOnOpen and LanguageOnCreate, then through files made
 * by CreateTable. Driver 0 means none, and a file code page of 0 hands over to the default open
 * code page. The defaults of a TDbfGlobals depend on the user locale, so the locale is set before
 * one is made.
 */
#include "engine/table/language_drivers.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/messages/dbf_error.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/lcid_list.h"
#include "engine/table/table_language.h"
#include "platform/os/user_locale.h"
#include "tests/engine/table/table_test_support.h"

namespace {

constexpr std::uint32_t kGerman = 0x0407;
constexpr std::uint32_t kUsEnglish = 0x0409;
constexpr std::uint32_t kSpanish = 0x040A;
constexpr std::uint32_t kNorwegian = 0x0414;
constexpr std::uint32_t kRussian = 0x0419;

TEST(LanguageDriverTables, EntriesAndGroups) {
  EXPECT_EQ(LanguageDriverCodePages[0x57], 1252);
  EXPECT_EQ(LanguageDriverCodePages[0x02], 850);
  EXPECT_EQ(LanguageDriverCodePages[0x2F], 0);
  EXPECT_EQ(LanguageDriverLocales[122], 0x21004u);
  EXPECT_EQ(LanguageDriverSuffixes[0], kLanguageDriverNoName);
  EXPECT_EQ(LanguageDriverSuffixes[142], kLanguageDriverSpecialName);
  // A suffix packs its characters from the lowest byte up: D in bits 0 to 7, E in 8 to 15, 0 in 16
  // to 23, as at the end of DB437DE0. Entry 97 has two characters, as in FOXDEWIN.
  EXPECT_EQ(LanguageDriverSuffixes[15], 'D' | ('E' << 8) | ('0' << 16));
  EXPECT_EQ(LanguageDriverSuffixes[97], 'D' | ('E' << 8));
  EXPECT_EQ(LanguageDriverCodePages[203], 1253);
  EXPECT_TRUE(IsDBaseLanguageDriver(5) && IsDBaseLanguageDriver(93));
  EXPECT_TRUE(IsFoxProLanguageDriver(4) && IsFoxProLanguageDriver(94) && IsFoxProLanguageDriver(255));
  EXPECT_FALSE(IsDBaseLanguageDriver(0) || IsFoxProLanguageDriver(0));
}

TEST(LanguageDrivers, ForLocalePrefersTheGroupAsAsked) {
  struct Case { int codePage; std::uint32_t locale; bool foxPro; int expected; };
  // foxPro is a preference and not a filter: 866 with Russian gives 38 or 101 as asked, but 1252
  // with German gives FoxPro's 97 even to a dBase request. A locale that no driver carries gives
  // 0.
  const Case cases[] = {
      {866, kRussian, false, 38},
      {866, kRussian, true, 101},
      {1252, kGerman, false, 97},    // only FoxPro has 1252 with German
      {1252, kUsEnglish, false, 55}, // no 1252 byte for US English: any code page, last dBase
      {437, kGerman, false, 15},
      {850, 0x10407, false, 16},     // only the low 16 bits count
      {1252, 0x0C04, false, 120},
      {1252, 0x7777, false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LanguageDriverForLocale(c.codePage, c.locale, c.foxPro), c.expected)
        << c.codePage << " " << std::hex << c.locale;
}

TEST(LanguageDrivers, NamesBuiltFromCodePageAndLocale) {
  struct Case { int codePage; std::uint32_t locale; bool foxPro; const char* name; };
  // The names starting with DB put the code page before the suffix (DB, 437, DE0), those starting
  // with FOX put it behind (FOX, NO, WIN), and 1252 is spelled WIN in both. BGDB868 starts with
  // neither.
  const Case cases[] = {
      {437, kGerman, false, "DB437DE0"},
      {1252, kSpanish, false, "DBWINES0"},
      {850, kGerman, false, "DB850DE0"},
      {1252, kNorwegian, true, "FOXNOWIN"},
      {868, 0x0402, false, "BGDB868"},
      {1250, 0x0405, true, "FOXCZ01250"},
      {1252, 0x7777, false, ""},  // no byte, hence no name
  };
  for (const Case& c : cases)
    EXPECT_EQ(LanguageDriverName(c.codePage, c.locale, c.foxPro), c.name) << c.codePage;
}

TEST(LanguageDrivers, BytesFromLevel7Names) {
  struct Case { const char* name; int langId; int codePage; };
  // Byte and code page are looked up apart: DB1252XY matches no driver, hence 0, yet its 1252 can
  // still be used. LanguageOnOpen keeps to this for a name such as DB1252ab.
  const Case cases[] = {
      {"DBWINUS0", 87, 1252}, {"DB437DE0", 15, 437}, {"FOXDEWIN", 97, 1252},
      {"DB850DE0", 16, 850},  {"FOXNO437", 95, 437}, {"DB1252XY", 0, 1252},
      {"DB866RU0", 38, 866},  {"DBREW", 0, 0},        {"FOXCZ852", 0, 852},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LanguageDriverFromName(c.name), c.langId) << c.name;
    EXPECT_EQ(CodePageFromLanguageDriverName(c.name), c.codePage) << c.name;
  }
  EXPECT_EQ(CodePageFromLanguageDriverName("DBHEBREW"), 1255);
  EXPECT_EQ(CodePageFromLanguageDriverName("dbwinus0"), 0);  // letter case matters
}

TEST(LanguageDrivers, NamesWithoutANumberFailWithTheConversionError) {
  // Thirty-two zero bytes are what an unfilled name field holds. LanguageDriverFromName throws for
  // them, while LanguageOnOpen reports the same field through UnknownName, so the table can still
  // be opened.
  for (const std::string& name : {std::string(32, '\0'), std::string("dbHebrew"), std::string("DBXYZUS0")}) {
    EXPECT_THROW(LanguageDriverFromName(name), EDbfError);
  }
  try {
    LanguageDriverFromName("DBxyzUS0");
    FAIL();
  } catch (const EDbfError& error) {
    // The message quotes the code page part alone: DBxyzUS0 without the DB in front and the three
    // suffix characters behind.
    EXPECT_STREQ(error.what(), "'xyz' is not a valid integer value");
  }
}

class TableLanguage : public ::testing::Test {
 protected:
  void SetUp() override { os::SetUserLocale("de_DE.UTF-8"); }
  void TearDown() override { os::ReloadUserLocale(); }
};

TEST_F(TableLanguage, CodePageOnOpen) {
  TDbfGlobals globals;
  // No driver in the cases has code page 1250, so a UseCodePage of 1250 can have come from this
  // default alone. The German default, 1252, would look the same as a driver's own.
  globals.SetDefaultOpenCodePage(1250);
  struct Case { TXBaseVersion version; std::uint8_t byte; const char* name; int langId; int fileCp; int useCp; };
  // At level 7 the name wins over the byte: 0x57 alone would give 1252, but DB437DE0 beside it
  // gives driver 15 and 437. Byte 0x2F is kept as the driver though it has no code page, and the
  // default is used for reading.
  const Case cases[] = {
      {xBaseIV, 0x03, "", 3, 1252, 1252},
      {xBaseIV, 0x57, "", 87, 1252, 1252},
      {xFoxPro, 0x02, "", 2, 850, 850},
      {xBaseIV, 0x2F, "", 0x2F, 0, 1250},
      {xBaseIII, 0, "", 0, 0, 1250},
      {xBaseVII, 0x57, "DB437DE0", 15, 437, 437},
      {xBaseVII, 0, "FOXDEWIN", 97, 1252, 1252},
      {xBaseVII, 0, "DB1252ab", 0, 1252, 1252},
  };
  for (const Case& c : cases) {
    std::string field(c.name);
    field.resize(32, '\0');
    const TTableLanguage language = LanguageOnOpen(c.version, c.byte, field, globals);
    EXPECT_EQ(language.FileLangId, c.langId) << c.name << int(c.byte);
    EXPECT_EQ(language.FileCodePage, c.fileCp) << c.name << int(c.byte);
    EXPECT_EQ(language.UseCodePage, c.useCp) << c.name << int(c.byte);
  }
  // A name that is empty or whose code page part is no number leaves the table without a
  // language driver, in the default code page, and says so.
  for (const char* name : {"", "DBxyzUS0", "Paradox"}) {
    std::string field(name);
    field.resize(32, '\0');
    const TTableLanguage language = LanguageOnOpen(xBaseVII, 0, field, globals);
    EXPECT_TRUE(language.UnknownName) << name;
    EXPECT_EQ(language.FileLangId, 0) << name;
    EXPECT_EQ(language.FileCodePage, 0) << name;
    EXPECT_EQ(language.UseCodePage, 1250) << name;
  }
  EXPECT_FALSE(LanguageOnOpen(xBaseVII, 0, "DB437DE0" + std::string(24, '\0'), globals).UnknownName);
}

TEST_F(TableLanguage, NewTablesGetTheDefaultLanguageDriver) {
  TDbfGlobals globals;
  EXPECT_EQ(globals.DefaultOpenCodePage(), 1252);
  EXPECT_EQ(globals.DefaultCreateLangId(), 97);
  EXPECT_EQ(globals.DefaultCreateCodePage(), 1252);
  EXPECT_TRUE(globals.CurrencyAsBCD());
  EXPECT_LE(globals.UserNameLen(), 16);
  EXPECT_EQ(static_cast<std::size_t>(globals.UserNameLen()), globals.UserName().size());

  const TTableLanguage fallback = LanguageOnCreate(0, globals);
  EXPECT_EQ(fallback.FileLangId, 97);
  EXPECT_EQ(fallback.UseCodePage, 1252);
  EXPECT_EQ(LanguageByteOnCreate(xBaseIV, fallback), 97);
  // Level 3 stores no driver: a byte other than 0 would make the table open as level 4.
  EXPECT_EQ(LanguageByteOnCreate(xBaseIII, fallback), 0);

  const TTableLanguage given = LanguageOnCreate(0x26, globals);
  EXPECT_EQ(given.FileCodePage, 866);
  const std::string name = LanguageNameFieldOnCreate(given);
  ASSERT_EQ(name.size(), 32u);
  EXPECT_EQ(name, std::string("DB866RU0") + std::string(24, '\0'));

  globals.SetDefaultCreateCodePage(850);
  // The driver is looked up again for the new code page and the German locale: 850 gives dBase's
  // 16 in place of 97.
  EXPECT_EQ(globals.DefaultCreateLangId(), 16);
  EXPECT_EQ(globals.DefaultCreateCodePage(), 850);
}

TEST_F(TableLanguage, UsEnglishDefaultsToTheDosDriver) {
  os::SetUserLocale("en_US.UTF-8");
  TDbfGlobals globals;
  // US English finds no driver with 1252, so the search falls back to 55 (0x37), and the create
  // code page follows that driver to 850.
  EXPECT_EQ(globals.DefaultCreateLangId(), 55);
  EXPECT_EQ(globals.DefaultCreateCodePage(), 850);
}

TEST_F(TableLanguage, ALocaleWithoutLanguageDriverGivesNewTablesNone) {
  os::SetUserLocale("id_ID.UTF-8");  // Indonesian: no language driver carries its locale
  TDbfGlobals globals;
  EXPECT_EQ(globals.DefaultCreateLangId(), 0);
  const TTableLanguage language = LanguageOnCreate(0, globals);
  EXPECT_EQ(language.FileLangId, 0);
  // The header byte stays 0, so the table opens again as level 3.
  EXPECT_EQ(LanguageByteOnCreate(xBaseIV, language), 0);
  // A level-7 table gets a name without a code page, and opens again with the default one.
  const std::string name = LanguageNameFieldOnCreate(language);
  // The name is DB, the code page 0 and an empty suffix, then 29 zero bytes to make 32.
  EXPECT_EQ(name, "DB0" + std::string(29, '\0'));
  EXPECT_EQ(LanguageOnOpen(xBaseVII, 0, name, globals).UseCodePage, globals.DefaultOpenCodePage());
}

TEST_F(TableLanguage, TablesOfEveryLevelOpenWithTheLanguageDriverTheyWereCreatedWith) {
  TTempFolder folder;
  struct Case { TXBaseVersion level; std::uint8_t langId; int expectedLangId; int codePage; };
  const Case cases[] = {{xBaseVII, 0x26, 38, 866}, {xBaseVII, 0x57, 87, 1252}, {xBaseIV, 0x10, 16, 850},
                        {xFoxPro, 0x65, 101, 866}, {xBaseIII, 0x10, 0, 0}};
  for (const Case& c : cases) {
    const std::string name = folder.File("lang" + std::to_string(c.level) + "_" + std::to_string(c.langId) + ".dbf");
    CreateTable(name, c.level, {{"A", {ftString, 5}}}, c.langId);
    TDbfFile table;
    table.SetFileName(name);
    table.SetMode(pfReadOnly);
    table.Open();
    EXPECT_EQ(table.FileLangId(), c.expectedLangId) << name;
    // Level 3 keeps no language driver and reads with the engine's default.
    EXPECT_EQ(table.UseCodePage(), c.codePage != 0 ? c.codePage : DbfGlobals().DefaultOpenCodePage()) << name;
  }
}

// FoxPro programs know only their own group's bytes: a FoxPro table gets FoxPro's byte of the
// default driver's code page, the one of its locale where FoxPro has it.
TEST(LanguageDrivers, FoxProBytesForTheCodePageOfADriver) {
  const std::pair<int, int> cases[] = {
      {0x37, 0x02},  // 850 US English: FoxPro's 850 (International)
      {0x57, 0x03},  // 1252: FoxPro's Windows ANSI
      {0x0F, 0x5E},  // 437 German: FOXDE437
      {0x26, 0x65},  // 866 Russian
      {0x13, 0x7B},  // 932 Japanese
      {0x61, 0x61},  // already FoxPro's
      {0x20, 0x20},  // 867: FoxPro has no byte of it
      {0x00, 0x00},
  };
  for (const auto& [dbase, foxPro] : cases)
    EXPECT_EQ(FoxProLanguageDriver(static_cast<std::uint8_t>(dbase)), foxPro) << dbase;
}

TEST_F(TableLanguage, NewFoxProTablesTakeFoxProsByteForTheDefault) {
  os::SetUserLocale("en_US.UTF-8");
  TTempFolder folder;
  const std::string name = folder.File("fox.dbf");
  // DbfGlobals() outlives this test, so its default is put back once both tables exist; otherwise
  // later tests would create tables with 55.
  const std::uint8_t previous = DbfGlobals().DefaultCreateLangId();
  DbfGlobals().SetDefaultCreateLangId(55);
  CreateTable(name, xFoxPro, {{"A", {ftString, 5}}}, 0);
  CreateTable(folder.File("dbase.dbf"), xBaseIV, {{"A", {ftString, 5}}}, 0);
  DbfGlobals().SetDefaultCreateLangId(previous);
  // Byte 29 of the header holds the language driver. The same default 55 becomes FoxPro's 0x02 for
  // 850 in the one table and stays 55 in the other.
  EXPECT_EQ(ReadFileBytes(name)[29], 0x02);
  EXPECT_EQ(ReadFileBytes(folder.File("dbase.dbf"))[29], 55);
}

TEST(LcidList, HoldsTheCommonLocales) {
  TLCIDList list;
  EXPECT_TRUE(list.Contains(0x0407));
  EXPECT_TRUE(list.Contains(0x0409));
  EXPECT_FALSE(list.Contains(0xFFFF));
  const int count = list.Count();
  // The list is already filled before this call, so a second enumeration must not add the locales
  // again.
  list.Enumerate();
  EXPECT_EQ(list.Count(), count);
}

}  // namespace
