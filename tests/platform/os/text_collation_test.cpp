#include "platform/os/text_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/os/locale_environment.h"

namespace {

int Sign(int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; }

class TextCollationTest : public testing::Test {
 protected:
  void SetUp() override { FEnvironment.UseLocale("de_DE.UTF-8"); }
  TLocaleEnvironment FEnvironment;
};

TEST_F(TextCollationTest, GermanComparisonWithAndWithoutCase) {
  struct TCase {
    const char* FLeft;
    const char* FRight;
    bool FIgnoreCase;
    int FExpected;
  };
  const TCase cases[] = {
      {"m\xFCller", "M\xDCLLER", true, 0},      // müller = MÜLLER ignoring case
      {"m\xFCller", "M\xDCLLER", false, -1},    // lower case first when case counts
      {"m\xFCller", "muller", true, 1},         // accents still count
      {"a", "b", false, -1},
      {"\xE4", "b", false, -1},                 // ä sorts near a, not after z
      {"\xE4", "a", false, 1},
      {"\xE4pfel", "Birne", true, -1},
      {"Zebra", "\xC4pfel", true, 1},
      {"abc", "abc ", false, -1},               // trailing blanks count
      {"Smith", "Smith", false, 0},
      {"", "a", false, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Sign(os::CompareAnsi(c.FLeft, c.FRight, c.FIgnoreCase)), c.FExpected)
        << c.FLeft << " / " << c.FRight << (c.FIgnoreCase ? " ignoring case" : "");
    EXPECT_EQ(Sign(os::CompareAnsi(c.FRight, c.FLeft, c.FIgnoreCase)), -c.FExpected);
  }
}

TEST_F(TextCollationTest, SortsGermanNamesAsAGermanReaderExpects) {
  std::vector<std::string> names = {"Zander", "\xD6ller", "Ober", "\xC4rger", "Arm", "ober", "Becker"};
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return os::CompareAnsi(a, b, false) < 0; });
  // Umlauts count as their base letter first: Ärger (a-r-g) comes before Arm (a-r-m).
  const std::vector<std::string> expected = {"\xC4rger", "Arm", "Becker", "ober", "Ober", "\xD6ller", "Zander"};
  EXPECT_EQ(names, expected);
}

TEST_F(TextCollationTest, ComparesOnlyTheGivenBytes) {
  const char bytes[] = {'a', 'b', '\0', 'z'};
  EXPECT_EQ(os::CompareAnsi(std::string_view(bytes, 2), "ab", false), 0);
  EXPECT_NE(os::CompareAnsi(std::string_view(bytes, 4), std::string_view(bytes, 2), false), 0);
}

TEST_F(TextCollationTest, OtherLocalesAndCodePagesOnRequest) {
  // Swedish puts ä after z, German beside a.
  EXPECT_GT(os::CompareText(0x041D, 1252, "\xE4", "z", false), 0);
  EXPECT_LT(os::CompareText(0x0407, 1252, "\xE4", "z", false), 0);
  // Russian text in 866: А < Б, and case-insensitively а = А.
  EXPECT_LT(os::CompareText(0x0419, 866, "\x80", "\x81", false), 0);
  EXPECT_EQ(os::CompareText(0x0419, 866, "\xA0", "\x80", true), 0);
  // A code page without a table falls back to the bytes instead of failing.
  EXPECT_LT(os::CompareText(0x0405, 895, "a", "b", false), 0);
}

// Equality is decided faster for plain ASCII, but never differently from the full comparison:
// locales that tailor ASCII letters (Hungarian "ccs" sorts as "cscs", Danish "aa" as "å"),
// digits, blanks and the case of letters in both strengths.
TEST_F(TextCollationTest, EqualityAgreesWithTheComparison) {
  const std::uint32_t locales[] = {0x0409, 0x0407, 0x040E, 0x0406, 0x041F, 0x0405};  // en, de, hu, da, tr, cs
  const char* const texts[] = {"Smith", "SMITH", "smith", "Smith ", "ccs", "cscs", "CCS", "aa", "AA", "å",
                               "01", "1", "a b", "ab", "ch", "CH", "h", "i", "I", "", "M\xFCller", "MULLER"};
  for (const std::uint32_t lcid : locales) {
    for (const char* left : texts) {
      for (const char* right : texts) {
        for (const bool ignoreCase : {false, true}) {
          EXPECT_EQ(os::EqualText(lcid, 1252, left, right, ignoreCase),
                    os::CompareText(lcid, 1252, left, right, ignoreCase) == 0)
              << std::hex << lcid << " '" << left << "' '" << right << "'" << (ignoreCase ? " ignoring case" : "");
        }
      }
    }
  }
  EXPECT_TRUE(os::EqualAnsi("Smith", "SMITH", true));
  EXPECT_FALSE(os::EqualAnsi("Smith", "SMITH", false));
  EXPECT_TRUE(os::EqualAnsi("m\xFCller", "M\xDCLLER", true));
}

}  // namespace
