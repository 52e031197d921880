/*
 * Checks code page conversion from several sides that must agree: the converters between pages and
 * UTF-8, the buffer form with a fixed capacity, and two kinds of byte tables. Literal byte and
 * text pairs pin the converters down. The table tests then use the converters as their reference,
 * so an error common to both shows only in the literal cases. The last test sets a user locale,
 * because code page 0 and the OEM and ANSI calls take their pages from it.
 */
#include "platform/os/code_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/os/user_locale.h"
#include "platform/os/utf8_byte_table.h"
#include "tests/platform/os/locale_environment.h"

namespace {

// A refused conversion becomes the text "<failed>", so it shows as a plain mismatch in EXPECT_EQ
// and cannot be taken for an empty result.
std::string Convert(std::uint32_t from, std::uint32_t to, const std::string& text) {
  return os::ConvertText(from, to, text).value_or("<failed>");
}

TEST(CodePages, InstalledAreThoseWithATable) {
  for (std::uint32_t installed : {437u, 850u, 852u, 866u, 874u, 932u, 936u, 949u, 950u, 1250u, 1252u, 1257u,
                                  10000u, 10007u, 10029u}) {
    EXPECT_TRUE(os::CodePageInstalled(installed)) << installed;
  }
  // 620, 867 and 895 have tables of our own; ICU's 868 is another character set.
  for (std::uint32_t own : {620u, 867u, 895u}) EXPECT_TRUE(os::CodePageInstalled(own)) << own;
  for (std::uint32_t missing : {868u, 12345u}) {
    EXPECT_FALSE(os::CodePageInstalled(missing)) << missing;
  }
  // The list and CodePageInstalled must give the same answer: 895 is in both, 868 in neither.
  const auto list = os::InstalledCodePages();
  EXPECT_NE(std::find(list.begin(), list.end(), 1252u), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), 895u), list.end());
  EXPECT_EQ(std::find(list.begin(), list.end(), 868u), list.end());
  EXPECT_TRUE(os::IsSingleByteCodePage(850));
  EXPECT_FALSE(os::IsSingleByteCodePage(932));
}

TEST(CodePages, ConvertsBetweenPagesAndUtf8) {
  struct TCase {
    std::uint32_t FCodePage;
    std::string FBytes;
    std::string FUtf8;
  };
  // Each row is checked in both directions, so only characters that come back to the same bytes
  // belong here; one-way losses are tested below the loop.
  const TCase cases[] = {
      {1252, "\xC4", "\xC3\x84"},               // Ä
      {850, "\x8E", "\xC3\x84"},                // Ä
      {1252, "\x80", "\xE2\x82\xAC"},           // the euro sign of the Windows table
      {1251, "\xC0", "\xD0\x90"},               // А
      {866, "\x80", "\xD0\x90"},                // А
      {437, "\x1A\x1C\x7F", "\x1A\x1C\x7F"},    // ASCII controls stay in place
      {932, "\x83\x41", "\xE3\x82\xA2"},        // ア, two bytes
      {10000, "\x80", "\xC3\x84"},              // Mac Roman Ä
  };
  for (const auto& c : cases) {
    EXPECT_EQ(os::ToUtf8(c.FCodePage, c.FBytes).value_or("?"), c.FUtf8) << c.FCodePage;
    EXPECT_EQ(os::FromUtf8(c.FCodePage, c.FUtf8).value_or("?"), c.FBytes) << c.FCodePage;
  }
  EXPECT_EQ(Convert(1252, 850, "\xC4rger"), "\x8Erger");
  EXPECT_EQ(Convert(850, 1252, "\x8Erger"), "\xC4rger");
  EXPECT_EQ(Convert(1251, 866, "\xC0\xE1"), "\x80\xA1");  // Аб
  // A character the target page lacks costs one '?' and the conversion still succeeds, whether the
  // source character took one byte or two.
  EXPECT_EQ(Convert(1252, 932, "a\xC4"), "a?");  // Ä is missing in 932
  EXPECT_EQ(Convert(932, 1252, "\x83\x41z"), "?z");
  EXPECT_EQ(Convert(1252, 437, "\x80"), "?");  // no euro in 437
  // 0xFF can never occur in UTF-8 and 0xC3 lacks its second byte, so each gives a '?' of its own.
  EXPECT_EQ(os::FromUtf8(1252, "\xFF\xC3").value_or("x"), "??");  // broken UTF-8
  // Without a table for either side there is no result at all, unlike a single character that
  // cannot be mapped.
  EXPECT_FALSE(os::ConvertText(1252, 868, "a").has_value());
  EXPECT_FALSE(os::ToUtf8(868, "a").has_value());
}

// Mazovia (620) and Kamenický (895, which dBase numbers 867) are code page 437 with the letters
// of their languages; every byte comes back as it was, and what they lack becomes '?'.
TEST(CodePages, MazoviaAndKamenickyFromTablesOfOurOwn) {
  struct TCase {
    std::uint32_t FCodePage;
    std::string FBytes;
    std::string FUtf8;
  };
  // The literals are split where a hex digit follows an escape: "\xA2d" would be read as one
  // escape with three digits.
  const TCase cases[] = {
      {620, "\x9C\xA2" "d\xA6 \x8F\x90\x98\xA1\x86\x91\x9E\xA7", "Łódź ĄĘŚŻąęśż"},
      {620, "\x80\x81\xB0\xE1", "Çü░ß"},
      {895, "\x80" "e\xA8tina \x9E" "epa \x92\x96\xAD", "Čeština Řepa Žů§"},
      {867, "\x9Bkoda \x87", "Škoda č"},
      {895, "\xB3\xC4\xE3", "│─π"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(os::ToUtf8(c.FCodePage, c.FBytes).value_or("?"), c.FUtf8) << c.FCodePage;
    EXPECT_EQ(os::FromUtf8(c.FCodePage, c.FUtf8).value_or("?"), c.FBytes) << c.FCodePage;
  }
  // One '?' per character, not per byte: the two characters take three and two bytes in UTF-8.
  EXPECT_EQ(os::FromUtf8(620, "€ú").value_or(""), "??");
  // Ł exists in 620 as 0x9C, so the search has to go past it and report ú.
  EXPECT_EQ(os::FirstUnmappableCharacter(620, "Łú"), std::optional<char32_t>(U'ú'));
  EXPECT_EQ(Convert(1250, 895, "\xC8\x8A"), "\x80\x9B");  // ČŠ
  EXPECT_EQ(Convert(620, 852, "\x9C\x92"), "\x9D\x88");  // Łł
  // All 256 values go to UTF-8 and back. A failed step yields an empty string, which cannot equal
  // the 256 bytes expected.
  for (const std::uint32_t codePage : {620u, 895u}) {
    std::string all(256, '\0');
    for (int byte = 0; byte < 256; ++byte) all[static_cast<std::size_t>(byte)] = static_cast<char>(byte);
    EXPECT_EQ(os::FromUtf8(codePage, os::ToUtf8(codePage, all).value_or("")).value_or(""), all) << codePage;
  }
}

TEST(CodePages, ConvertsBuffersInPlaceAndRespectsTheCapacity) {
  char text[] = "\xC4\xD6\xDC";
  // Source and target are the same array; one byte in gives one byte out here, so no byte is
  // overwritten before it is read.
  ASSERT_EQ(os::ConvertBuffer(1252, 850, text, 3, text, 3), std::optional<std::size_t>(3));
  EXPECT_EQ(std::string(text, 3), "\x8E\x99\x9A");
  char small[2];
  EXPECT_FALSE(os::ConvertBuffer(1252, 850, "abc", 3, small, 2).has_value());
  // The capacity counts even when both pages are the same and the bytes need no change.
  EXPECT_FALSE(os::ConvertBuffer(1252, 1252, "abc", 3, small, 2).has_value());
  char wide[4];
  // Ä turns into '?' in 932, so the result needs 4 bytes; the array has them, but the capacity
  // passed is 3, and that decides.
  EXPECT_FALSE(os::ConvertBuffer(1252, 932, "abc\xC4", 4, wide, 3).has_value());
  // Empty input succeeds with a length of 0, which differs from the empty optional of a failure.
  EXPECT_EQ(os::ConvertBuffer(1252, 850, "", 0, small, 0), std::optional<std::size_t>(0));
}

// The byte table of a pair converts as the converters do, byte for byte; pairs that are not
// two different single-byte pages have none.
TEST(CodePages, SingleByteTablesAgreeWithTheConverters) {
  for (const auto& [from, to] : {std::pair{850u, 1252u}, {1252u, 850u}, {1251u, 866u}, {437u, 1252u}}) {
    const os::TByteTable* table = os::SingleByteTable(from, to);
    ASSERT_NE(table, nullptr) << from << " " << to;
    for (int byte = 0; byte < 256; ++byte) {
      const std::string source(1, static_cast<char>(byte));
      // Comparing whole strings also proves that every byte converts to exactly one byte, which a
      // table of single bytes depends on.
      EXPECT_EQ(std::string(1, (*table)[static_cast<std::size_t>(byte)]), Convert(from, to, source))
          << from << " " << to << " byte " << byte;
    }
    EXPECT_EQ(table, os::SingleByteTable(from, to));  // built once
  }
  // No table for a page paired with itself, a two-byte page on either side, or a page that is not
  // installed; callers must expect null.
  EXPECT_EQ(os::SingleByteTable(1252, 1252), nullptr);
  EXPECT_EQ(os::SingleByteTable(1252, 932), nullptr);
  EXPECT_EQ(os::SingleByteTable(950, 1252), nullptr);
  EXPECT_EQ(os::SingleByteTable(1252, 868), nullptr);
  ASSERT_NE(os::SingleByteTable(1252, 895), nullptr);
  EXPECT_EQ((*os::SingleByteTable(1250, 895))[0xC8], '\x80');
}

// The UTF-8 byte table of a single-byte page decodes as ToUtf8 does: every byte, runs of ASCII
// before and after other bytes, control characters the IBM tables move, undefined bytes.
TEST(CodePages, Utf8ByteTablesDecodeAsTheConverters) {
  // Counting down puts the bytes from 0x80 up before the ASCII run, where "plain ascii" and
  // "abc\xFE" begin with ASCII. The counter is a signed int, as the loop ends by going below 0.
  std::string everyByte;
  for (int byte = 255; byte >= 0; --byte) everyByte += static_cast<char>(byte);
  const std::string texts[] = {everyByte, "plain ascii", "Stra\xE1" "e \x81" "ber", "\x1A\x1C\x7F end", "abc\xFE", ""};
  for (const std::uint32_t codePage : {437u, 850u, 866u, 874u, 1250u, 1251u, 1252u, 620u, 895u}) {
    const os::TUtf8ByteTable* table = os::TUtf8ByteTable::For(codePage);
    ASSERT_NE(table, nullptr) << codePage;
    EXPECT_EQ(table, os::TUtf8ByteTable::For(codePage));  // built once
    for (const std::string& text : texts) {
      // Append must add to what the string already holds; a table that cleared it would lose this
      // prefix.
      std::string out = "kept,";
      table->Append(text, out);
      EXPECT_EQ(out, "kept," + os::ToUtf8(codePage, text).value_or("<failed>")) << codePage << " " << text;
    }
  }
  for (const std::uint32_t codePage : {932u, 950u, 868u, 12345u}) EXPECT_EQ(os::TUtf8ByteTable::For(codePage), nullptr);
}

// The locale changes in the middle of the test, so a page remembered from the German part would
// fail the Russian one: 0xC0 is А in 1251 and becomes 0x80 in 866.
TEST(CodePages, CodePageZeroAndOemAnsiFollowTheUserLocale) {
  TLocaleEnvironment environment;
  environment.UseLocale("de_DE.UTF-8");
  EXPECT_EQ(Convert(0, 850, "\xC4"), "\x8E");
  char text[] = "\x8E\x81x";
  os::OemToAnsiBuffer(text, 3, text);
  EXPECT_EQ(std::string(text, 3), "\xC4\xFCx");
  os::AnsiToOemBuffer(text, 3, text);
  EXPECT_EQ(std::string(text, 3), "\x8E\x81x");
  environment.UseLocale("ru_RU.UTF-8");
  EXPECT_EQ(Convert(0, 866, "\xC0"), "\x80");
  char cyrillic[] = "\x80";
  os::OemToAnsiBuffer(cyrillic, 1, cyrillic);
  EXPECT_EQ(std::string(cyrillic, 1), "\xC0");
}

}  // namespace
