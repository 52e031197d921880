#include "platform/os/text_collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/os/code_page_converter.h"
#include "platform/os/collation_byte_order.h"
#include "platform/os/locale_ids.h"
#include "platform/os/user_locale.h"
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
  EXPECT_LT(os::CompareText(0x0402, 868, "a", "b", false), 0);
  // Czech in Kamenický: c < č < d.
  EXPECT_LT(os::CompareText(0x0405, 895, "c", "\x87", false), 0);
  EXPECT_LT(os::CompareText(0x0405, 895, "\x87", "d", false), 0);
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
                    os::CollateText(lcid, 1252, left, right, ignoreCase) == 0)
              << std::hex << lcid << " '" << left << "' '" << right << "'" << (ignoreCase ? " ignoring case" : "");
        }
      }
    }
  }
  EXPECT_TRUE(os::EqualAnsi("Smith", "SMITH", true));
  EXPECT_FALSE(os::EqualAnsi("Smith", "SMITH", false));
  EXPECT_TRUE(os::EqualAnsi("m\xFCller", "M\xDCLLER", true));
}

// Orders decided by the bytes where two texts first differ must be the collator's own, in every
// locale that tailors Latin letters and in both code pages a German or English table uses.
TEST_F(TextCollationTest, OrderByBytesAgreesWithTheCollator) {
  std::vector<std::uint32_t> locales;
  for (const std::uint32_t lcid : os::SupportedLcids()) {
    const std::string name = os::LocaleNameFromLcid(lcid);
    if (name.starts_with("de") || name.starts_with("en")) locales.push_back(lcid);
  }
  ASSERT_GE(locales.size(), 4u);
  // Spanish (traditional "ch", "ll"), Czech "ch", Danish "aa", Hungarian "cs", Swedish "ä" after
  // "z", Turkish dotless i, Lithuanian "y" beside "i", Icelandic "ð" and "þ".
  locales.insert(locales.end(), {0x040A, 0x0405, 0x0406, 0x040E, 0x041D, 0x041F, 0x0427, 0x040F});
  const std::vector<std::string> texts = {
      "", " ", "  ", "a", "A", "b", "z", "Z", "ab", "aB", "Ab", "a b", "a-b", "a.b", "a,b", "a'b", "ab ", "ab  ",
      "abc", "ch", "cH", "Ch", "CH", "c", "h", "ca", "ci", "cz", "d", "ll", "l", "lz", "aa", "AA", "Aa", "å",
      "cs", "ccs", "cscs", "i", "I", "ý", "y", "j", "ð", "þ", "ss", "ß", "st", "sr", "Strasse",
      "Straß" "e", "Mü" "ller", "Mueller", "Muller", "Muëller", "MÜ" "LLER", "Mü" "ller ",
      "ä", "Ä", "ae", "af", "Æ", "æ", "o", "ö", "oe", "ø", "0", "1", "9", "01", "10",
      "1.5", "1,5", "-1", "50000", "59999", "60000", "5000", "500000", " ", "­", "a­z", "", "",
      "", "", "ÿ", "#", "&", "~", "_"};
  std::vector<std::string> candidates = texts;
  for (int byte = 1; byte < 256; ++byte) {
    candidates.emplace_back(1, static_cast<char>(byte));
    candidates.push_back("M" + std::string(1, static_cast<char>(byte)) + "x");
  }
  for (const std::uint32_t codePage : {1252u, 850u}) {
    for (const std::uint32_t lcid : locales) {
      for (const bool ignoreCase : {false, true}) {
        int disagreements = 0;
        for (const std::string& left : texts) {
          for (const std::string& right : candidates) {
            const int fast = Sign(os::CompareText(lcid, codePage, left, right, ignoreCase));
            const int full = Sign(os::CollateText(lcid, codePage, left, right, ignoreCase));
            if (fast != full && ++disagreements <= 3)
              ADD_FAILURE() << std::hex << "locale " << lcid << std::dec << ", code page " << codePage
                            << (ignoreCase ? ", ignoring case" : "") << ": '" << left << "' against '" << right
                            << "' gives " << fast << ", the collator " << full;
          }
        }
      }
    }
  }
}

// The byte order itself: characters that weigh alone ranked as the collator ranks them, letters
// that take part in a contraction or expand to two letters left to the collator.
TEST_F(TextCollationTest, ByteOrderRanksWhatDecidesAlone) {
  const auto ranks = [](const char* locale, std::uint32_t codePage) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(locale), status));
    EXPECT_TRUE(U_SUCCESS(status) && collator) << locale;
    const os::TCodePageConverter* converter = os::ConverterFor(codePage);
    EXPECT_NE(converter, nullptr);
    return collator && converter ? os::TCollationByteOrder::Build(*collator, *converter) : nullptr;
  };
  const auto german = ranks("de_DE", 1252);
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(german->Rank('a'), german->Rank('A'));
  EXPECT_EQ(german->Rank('a'), german->Rank(0xE4));  // ä weighs as a at the first level
  EXPECT_LT(german->Rank('a'), german->Rank('b'));
  EXPECT_LT(german->Rank('0'), german->Rank('9'));
  EXPECT_LT(german->Rank('9'), german->Rank('a'));
  EXPECT_GT(german->Rank(' '), 0);
  EXPECT_EQ(german->Rank(0xDF), 0);  // ß weighs as ss
  EXPECT_EQ(german->Rank(0x00), 0);  // ignored
  EXPECT_EQ(german->Rank(0xAD), 0);  // soft hyphen, ignored
  EXPECT_EQ(german->Compare("50000", "59999"), -1);
  EXPECT_EQ(german->Compare("abc", "ab"), 1);
  EXPECT_EQ(german->Compare("ab", "Ab"), std::nullopt);  // the case is the collator's
  const auto czech = ranks("cs_CZ", 1250);
  ASSERT_NE(czech, nullptr);
  EXPECT_EQ(czech->Rank('c'), 0);
  EXPECT_EQ(czech->Rank('h'), 0);
  EXPECT_GT(czech->Rank('b'), 0);
  const auto swedish = ranks("sv_SE", 1252);
  ASSERT_NE(swedish, nullptr);
  EXPECT_EQ(swedish->Rank(0xE4), 0);  // ä is a + ring contracted
  EXPECT_GT(swedish->Rank('z'), swedish->Rank('b'));
  EXPECT_EQ(ranks("ja_JP", 932), nullptr);  // not single-byte
}

}  // namespace
