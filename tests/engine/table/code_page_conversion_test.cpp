/*
 * Checks byte-level text conversion between code pages, and the choice of translation mode and
 * fallback code page built on it. The fixture pins the user locale, because what counts as ANSI or
 * OEM, and so most expected bytes and modes, follows from it. The conversion tests compare
 * returned byte counts as well as contents, since the count is what tells a caller where the
 * output ends.
 */
#include "engine/table/code_page_conversion.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/table/dbf_globals.h"
#include "engine/table/translation_mode.h"
#include "platform/os/user_locale.h"

namespace {

class CodePages : public ::testing::Test {
 protected:
  void SetUp() override { os::SetUserLocale("de_DE.UTF-8"); }  // ANSI 1252, OEM 850
  void TearDown() override { os::ReloadUserLocale(); }
};

TEST_F(CodePages, ConvertsInAllFourWays) {
  struct Case { int from; int to; std::string source; std::string expected; };
  const Case cases[] = {
      {1252, 850, "\xC4pfel", "\x8Epfel"},   // ANSI to OEM
      {850, 1252, "\x8Epfel", "\xC4pfel"},   // OEM to ANSI
      {0, 850, "\xDC", "\x9A"},              // 0 stands for ANSI
      {1252, 1251, "abc", "abc"},            // any other pair
      {1251, 1252, "\xC0", "?"},             // Cyrillic A has no Latin-1 counterpart
      {437, 437, "\x81x", "\x81x"},          // equal code pages copy
      {1252, 1252, "", ""},
  };
  for (const Case& c : cases) {
    // Four spare bytes keep the index read after the conversion inside the string: "\xC4pfel"
    // gives 5 bytes in a buffer of 9, so dest[5] must still be '#'. For the empty source, dest[0]
    // is checked.
    std::string dest(c.source.size() + 4, '#');
    const int written = ConvertCodePage(c.from, c.to, c.source.c_str(),
                                        static_cast<int>(c.source.size()), dest.data());
    EXPECT_EQ(written, static_cast<int>(c.expected.size())) << c.from << "->" << c.to;
    EXPECT_EQ(dest.substr(0, static_cast<std::size_t>(written)), c.expected);
    EXPECT_EQ(dest[static_cast<std::size_t>(written)], '#') << "no terminator is written";
  }
}

TEST_F(CodePages, ConvertsInPlaceAndCountsTheTerminatedSource) {
  char text[] = "M\xFCller";
  // A length of -1 takes the source up to its terminator, which the result leaves out: 6 for the
  // six letters. Source and destination may be the same buffer here, as each byte becomes one
  // byte.
  EXPECT_EQ(ConvertCodePage(1252, 437, text, -1, text), 6);
  EXPECT_EQ(std::string(text), "M\x81ller");
  char cyrillic[] = "\xC0\xC1";
  EXPECT_EQ(ConvertCodePage(1251, 866, cyrillic, -1, cyrillic), 2);
  EXPECT_EQ(std::string(cyrillic), "\x80\x81");
}

TEST_F(CodePages, MissingCodePagesConvertNothingAndLongTextsStayWhole) {
  char dest[8] = "#######";
  EXPECT_EQ(ConvertCodePage(868, 1252, "abc", 3, dest), 0);
  EXPECT_EQ(std::string(dest), "#######");
  const std::string longText(5000, '\xE4');
  std::string converted(longText.size(), '#');
  EXPECT_EQ(ConvertCodePage(1252, 1250, longText.c_str(), 5000, converted.data()), 5000);
  EXPECT_EQ(converted, longText);  // a-umlaut sits at E4 in both
  // A multi-byte target never writes more than the source length.
  std::string narrow(3, '#');
  // The buffer holds exactly 3 bytes, so a larger count would mean a write past its end; what the
  // text becomes is left open.
  const int written = ConvertCodePage(1252, 932, "\xE4\xE4\xE4", 3, narrow.data());
  EXPECT_LE(written, 3);
}

TEST_F(CodePages, TranslationModesAndLanguageWarningAnswers) {
  TDbfGlobals globals;
  // The mode depends on the locale's pair: its ANSI page needs nothing, its OEM page is simple,
  // another convertible page is advanced, and 868 has no conversion.
  EXPECT_EQ(TranslationModeFor(1252, globals), tmNoneNeeded);
  EXPECT_EQ(TranslationModeFor(850, globals), tmSimple);
  EXPECT_EQ(TranslationModeFor(866, globals), tmAdvanced);
  EXPECT_EQ(TranslationModeFor(868, globals), tmNoneAvailable);

  const TLanguageActionResult kept = ApplyLanguageAction(laReadOnly, 868, tmNoneAvailable, globals);
  EXPECT_EQ(kept.UseCodePage, 868);
  EXPECT_EQ(kept.Mode, tmNoneAvailable);
  const TLanguageActionResult ansi = ApplyLanguageAction(laForceANSI, 868, tmNoneAvailable, globals);
  EXPECT_EQ(ansi.UseCodePage, 1252);
  EXPECT_EQ(ansi.Mode, tmNoneNeeded);
  const TLanguageActionResult oem = ApplyLanguageAction(laForceOEM, 868, tmNoneAvailable, globals);
  EXPECT_EQ(oem.UseCodePage, 850);
  EXPECT_EQ(oem.Mode, tmSimple);
  // laDefault reads this setting, so it must be set before the call; the mode then follows the new
  // page 866, not the 868 passed in.
  globals.SetDefaultOpenCodePage(866);
  const TLanguageActionResult byDefault = ApplyLanguageAction(laDefault, 868, tmNoneAvailable, globals);
  EXPECT_EQ(byDefault.UseCodePage, 866);
  EXPECT_EQ(byDefault.Mode, tmAdvanced);
}

TEST_F(CodePages, TranslatesBetweenTableAndAnsi) {
  char text[] = "\xC4rger";
  // True goes from ANSI to the table's page (C4 to 8E), false goes back. The second call works on
  // the first one's output, so their order matters.
  EXPECT_EQ(TranslateText(tmSimple, 850, text, text, true), 5);
  EXPECT_EQ(text[0], '\x8E');
  EXPECT_EQ(TranslateText(tmSimple, 850, text, text, false), 5);
  EXPECT_EQ(text[0], '\xC4');
  char copy[8] = {};
  EXPECT_EQ(TranslateText(tmNoneNeeded, 850, text, copy, true), 5);
  EXPECT_EQ(std::string(copy), text);  // nothing to translate for an ANSI table
  EXPECT_EQ(TranslateText(tmSimple, 850, nullptr, copy, true), 0);
  EXPECT_EQ(TranslateText(tmSimple, 850, text, nullptr, true), 0);
}

}  // namespace
