/*
 * Checks how a locale name becomes the user's locale number, ANSI code page and OEM code page, and
 * how the environment picks that name. The first test hands names straight to the parser; the next
 * three work on the process-wide user locale through a TLocaleEnvironment, whose setters re-read
 * it before the next expectation and whose destructor puts it back. The last test needs no
 * environment, since it only asks the tables that link names, numbers and code pages.
 */
#include "platform/os/user_locale.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/locale_ids.h"
#include "tests/platform/os/locale_environment.h"

namespace {

// The encoding suffix has no say in the result: ru_RU.KOI8-R still gives 1251 and 866, and
// ja_JP.eucJP gives 932 for both.
TEST(UserLocale, PairsCodePagesAndLocaleNumbersTheWindowsWay) {
  struct TCase {
    const char* FName;
    std::uint32_t FAnsi, FOem, FLcid;
  };
  // The region can change the OEM page while the ANSI page stays: fr_FR has 850 but fr_CA 863,
  // en_GB 850 but en_US 437. Names without a known language end at US English.
  const TCase cases[] = {
      {"de_DE.UTF-8", 1252, 850, 0x0407}, {"de_AT.UTF-8", 1252, 850, 0x0C07},
      {"en_US.UTF-8", 1252, 437, 0x0409}, {"en_GB", 1252, 850, 0x0809},
      {"fr_FR.UTF-8@euro", 1252, 850, 0x040C}, {"fr_CA", 1252, 863, 0x0C0C},
      {"ru_RU.KOI8-R", 1251, 866, 0x0419}, {"pl_PL", 1250, 852, 0x0415},
      {"cs_CZ.UTF-8", 1250, 852, 0x0405}, {"ja_JP.eucJP", 932, 932, 0x0411},
      {"tr_TR", 1254, 857, 0x041F},       {"el_GR", 1253, 737, 0x0408},
      {"de", 1252, 850, 0x0407},          {"de_XX", 1252, 850, 0x0407},  // unknown region: the language
      {"nb_NO", 1252, 850, 0x0414},       {"no_NO", 1252, 850, 0x0414},
      {"C", 1252, 437, 0x0409},           {"POSIX", 1252, 437, 0x0409},
      {"C.UTF-8", 1252, 437, 0x0409},     {"", 1252, 437, 0x0409},
      {"xx_YY", 1252, 437, 0x0409},
  };
  for (const auto& c : cases) {
    const os::TUserLocale locale = os::UserLocaleFromName(c.FName);
    EXPECT_EQ(locale.FAnsiCodePage, c.FAnsi) << c.FName;
    EXPECT_EQ(locale.FOemCodePage, c.FOem) << c.FName;
    EXPECT_EQ(locale.FLcid, c.FLcid) << c.FName;
  }
}

TEST(UserLocale, ReadsLcAllThenLcCtypeThenLang) {
  TLocaleEnvironment environment;
  environment.UseLocale("ru_RU.UTF-8");
  EXPECT_EQ(os::UserDefaultLcid(), 0x0419u);
  EXPECT_EQ(os::AnsiCodePage(), 1251u);
  environment.Set("LC_CTYPE", "de_DE.UTF-8");
  EXPECT_EQ(os::UserDefaultLcid(), 0x0407u);
  EXPECT_EQ(os::OemCodePage(), 850u);
  environment.Set("LC_ALL", "en_US.UTF-8");
  EXPECT_EQ(os::UserDefaultLcid(), 0x0409u);
  EXPECT_EQ(os::OemCodePage(), 437u);
  environment.Set("LC_ALL", "");  // empty counts as unset
  // The LC_CTYPE value set earlier decides again, so German returns without being set anew.
  EXPECT_EQ(os::UserDefaultLcid(), 0x0407u);
  // Unlike an empty value, "C" counts as set: it hides the German LC_CTYPE and gives US English.
  environment.Set("LC_ALL", "C");
  EXPECT_EQ(os::UserDefaultLcid(), 0x0409u);
  EXPECT_EQ(os::UserLocale().FName, "en_US");
}

TEST(UserLocale, EnvironmentOverridesBothCodePagesWhenValid) {
  TLocaleEnvironment environment;
  environment.UseLocale("de_DE.UTF-8");
  environment.Set(os::kCodePagesVariable, "1251,866");
  EXPECT_EQ(os::AnsiCodePage(), 1251u);
  EXPECT_EQ(os::OemCodePage(), 866u);
  EXPECT_EQ(os::UserDefaultLcid(), 0x0407u);  // the locale stays
  // A bad entry rejects the pair as a whole. With "0,437" the OEM page is the locale's 850, not
  // the readable 437.
  for (const char* invalid : {"1252", "1252;850", "abc,850", "1252,850x", "868,850", "0,437", ""}) {
    environment.Set(os::kCodePagesVariable, invalid);
    EXPECT_EQ(os::AnsiCodePage(), 1252u) << invalid;
    EXPECT_EQ(os::OemCodePage(), 850u) << invalid;
  }
}

TEST(UserLocale, ExplicitSetterAndSupportedLocales) {
  TLocaleEnvironment environment;
  environment.UseLocale("en_US.UTF-8");
  os::SetUserLocale("pl_PL.UTF-8");
  EXPECT_EQ(os::AnsiCodePage(), 1250u);
  EXPECT_EQ(os::UserDefaultLcid(), 0x0415u);
  const auto lcids = os::SupportedLcids();
  EXPECT_TRUE(std::is_sorted(lcids.begin(), lcids.end()));
  // adjacent_find sees only neighbours, so it proves there are no duplicates because the list is
  // sorted.
  EXPECT_EQ(std::adjacent_find(lcids.begin(), lcids.end()), lcids.end());
  for (std::uint32_t expected : {0x0407u, 0x0409u, 0x040Cu, 0x0419u, 0x0411u}) {
    EXPECT_NE(std::find(lcids.begin(), lcids.end(), expected), lcids.end()) << std::hex << expected;
  }
}

TEST(LocaleIds, NameAndNumberRoundTrip) {
  EXPECT_EQ(os::LocaleNameFromLcid(0x0407), "de_DE");
  EXPECT_EQ(os::LocaleNameFromLcid(0x10407), "de_DE");  // sort-order bits ignored
  EXPECT_EQ(os::LcidFromLocaleName("de-AT"), 0x0C07u);
  EXPECT_EQ(os::LcidFromLocaleName("sr_Latn_RS"), os::LcidFromLocaleName("sr_RS"));
  // An unknown number has no name, yet its code pages still fall back to 1252 and 437.
  EXPECT_EQ(os::LocaleNameFromLcid(0x7777), "");
  EXPECT_EQ(os::AnsiCodePageForLcid(0x7777), 1252u);
  EXPECT_EQ(os::OemCodePageForLcid(0x7777), 437u);
}

}  // namespace
