#include "platform/os/case_mapping.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/os/locale_environment.h"

namespace {

TEST(CaseMapping, AnsiUpperAndLowerUnderGerman) {
  TLocaleEnvironment environment;
  environment.UseLocale("de_DE.UTF-8");
  struct TCase {
    std::string FText, FUpper, FLower;
  };
  const TCase cases[] = {
      {"stra\xDF" "e", "STRA\xDF" "E", "stra\xDF" "e"},  // ß has no one-letter capital
      {"m\xFCller", "M\xDCLLER", "m\xFCller"},
      {"\xC4\xD6\xDC", "\xC4\xD6\xDC", "\xE4\xF6\xFC"},
      {"\xFF", "\x9F", "\xFF"},                            // ÿ and Ÿ both exist in 1252
      {"\xB5", "\xB5", "\xB5"},                            // µ: its capital is not in 1252
      {"abc 123 !?", "ABC 123 !?", "abc 123 !?"},
      {std::string("a\0b", 3), std::string("A\0B", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::AnsiUpper(c.FText), c.FUpper) << c.FText;
    EXPECT_EQ(os::AnsiLower(c.FUpper), c.FLower) << c.FText;
  }
  char buffer[] = "k\xF6ln";
  os::AnsiUpperBuffer(buffer, 4);
  EXPECT_EQ(std::string(buffer), "K\xD6LN");
  os::AnsiLowerBuffer(buffer, 2);
  EXPECT_EQ(std::string(buffer), "k\xF6LN");
}

TEST(CaseMapping, FollowsTheLocaleAndCodePageAsked) {
  // Turkish i has a dotted capital; English does not.
  EXPECT_EQ(os::UpperCase(0x041F, 1254, "i"), "\xDD");
  EXPECT_EQ(os::UpperCase(0x0409, 1254, "i"), "I");
  EXPECT_EQ(os::LowerCase(0x041F, 1254, "I"), "\xFD");
  // Cyrillic in the Windows and the DOS page.
  EXPECT_EQ(os::UpperCase(0x0419, 1251, "\xE0\xE1"), "\xC0\xC1");
  EXPECT_EQ(os::UpperCase(0x0419, 866, "\xA0\xA1"), "\x80\x81");
  // Code page 0 is the ANSI code page.
  TLocaleEnvironment environment;
  environment.UseLocale("pl_PL.UTF-8");
  EXPECT_EQ(os::UpperCase(0x0415, 0, "\xB9"), "\xA5");  // ą -> Ą in 1250
  EXPECT_EQ(os::AnsiUpper("\xB9"), "\xA5");
}

TEST(CaseMapping, LeavesTheSecondByteOfATwoByteCharacterAlone) {
  // ア is 83 41 in 932: its second byte looks like "A" but is not a letter.
  EXPECT_EQ(os::LowerCase(0x0411, 932, "\x83\x41" "A"), "\x83\x41" "a");
  EXPECT_EQ(os::UpperCase(0x0411, 932, "a\x83\x61"), "A\x83\x61");
  // A lead byte at the very end stays as it is.
  EXPECT_EQ(os::UpperCase(0x0411, 932, "a\x83"), "A\x83");
}

TEST(CaseMapping, UninstalledCodePageMapsAsciiLettersOnly) {
  EXPECT_EQ(os::UpperCase(0x0402, 868, "ab\x87"), "AB\x87");
  EXPECT_EQ(os::LowerCase(0x0402, 868, "AB\x80"), "ab\x80");
}

TEST(CaseMapping, CodePagesOfOurOwnTablesMapTheirLetters) {
  EXPECT_EQ(os::UpperCase(0x0405, 895, "ab\x87\xA8"), "AB\x80\x9B");  // čš
  EXPECT_EQ(os::LowerCase(0x0405, 895, "AB\x80\x9B"), "ab\x87\xA8");
  EXPECT_EQ(os::UpperCase(0x0415, 620, "\x92\xA6"), "\x9C\xA0");  // łź
}

}  // namespace
