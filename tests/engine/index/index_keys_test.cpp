/*
 * Pins down the parts of the index engine that work on bytes in memory: decimal and double keys,
 * entry sizes, tag entries, tag headers and collation tables. Expected values are mostly written
 * out by hand; the last test instead compares random strings against a plain byte by byte
 * reference. No table or index file is opened here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "engine/index/collation.h"
#include "engine/index/index_key.h"
#include "engine/index/index_layout.h"

namespace {

std::vector<std::uint8_t> Bcd(double value) {
  std::vector<std::uint8_t> key(12);
  EncodeBcdKey(value, key.data());
  return key;
}

// The int64 parameter selects the integer overload of EncodeBcdKey, as the double in Bcd selects
// the other, so a literal such as 100 can go through either.
std::vector<std::uint8_t> BcdInt(std::int64_t value) {
  std::vector<std::uint8_t> key(12);
  EncodeBcdKey(value, key.data());
  return key;
}

// The answer is 1 when a sorts first, 2 when both tie and 3 when b sorts first, not a negative,
// zero or positive number as in the key comparisons.
int CompareText(PCollationTable table, const std::string& a, const std::string& b) {
  return CompareWeighted(table, reinterpret_cast<const std::uint8_t*>(a.data()), static_cast<std::int32_t>(a.size()),
                         reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::int32_t>(b.size()));
}

}  // namespace

TEST(IndexKeys, DecimalKeysHaveTheStoredBytes) {
  struct TCase {
    std::vector<std::uint8_t> Key;
    std::vector<std::uint8_t> Expected;
  };
  // 100 appears as an integer and as a double with the same expected bytes: equal numbers must
  // give equal keys whichever overload encoded them.
  const std::vector<TCase> cases = {
      {BcdInt(0), {0x34, 0x01}},
      {BcdInt(123), {0x37, 0x11, 0x12, 0x30}},
      {BcdInt(100), {0x37, 0x09, 0x10}},
      {BcdInt(-2), {0x35, 0x89, 0x20}},
      {Bcd(1.5), {0x35, 0x09, 0x15}},
      {Bcd(42), {0x36, 0x09, 0x42}},
      {Bcd(100.0), {0x37, 0x09, 0x10}},
  };
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> expected = c.Expected;
    // The cases list only the leading bytes; the rest of the 12 byte key must be zero.
    expected.resize(12, 0);
    EXPECT_EQ(c.Key, expected);
  }
}

TEST(IndexKeys, DecimalKeysOrderAsNumbers) {
  const std::vector<double> ordered = {-123456.78, -5, -0.5, 0, 0.05, 0.5, 5, 100, 123, 1e15};
  for (std::size_t i = 0; i < ordered.size(); ++i)
    for (std::size_t j = 0; j < ordered.size(); ++j) {
      // All 100 ordered pairs are compared, so both directions and equality are covered. The
      // temporary keys live until the end of this statement, which keeps their data pointers valid
      // for the call.
      const int r = CompareBcdKeys(Bcd(ordered[i]).data(), Bcd(ordered[j]).data());
      EXPECT_EQ(r < 0, i < j) << ordered[i] << " vs " << ordered[j];
      EXPECT_EQ(r == 0, i == j) << ordered[i] << " vs " << ordered[j];
    }
  EXPECT_DOUBLE_EQ(BcdKeyValue(Bcd(-123456.78).data()), -123456.78);
}

TEST(IndexKeys, DoubleKeysCompareAsNumbers) {
  const double a = -1.5;
  const double b = 2;
  std::uint8_t ka[8];
  std::uint8_t kb[8];
  // The keys are the doubles' own bytes. Compared as plain bytes, -1.5 would sort after 2, so the
  // comparison has to read them as numbers.
  std::memcpy(ka, &a, 8);
  std::memcpy(kb, &b, 8);
  EXPECT_LT(CompareDoubleKeys(ka, kb), 0);
  EXPECT_GT(CompareDoubleKeys(kb, ka), 0);
  EXPECT_EQ(CompareDoubleKeys(ka, ka), 0);
}

TEST(IndexLayout, SizesFollowTheKeyLength) {
  // Entry sizes are rounded up to a multiple of four: a 30 byte key takes 36 bytes in an MDX and
  // 40 in an NDX. The key limits fit whole entries only, 28 * 36 = 1008 bytes and 12 * 40 = 480
  // bytes.
  EXPECT_EQ(EntrySizeFor(30, kMdxGeometry.EntryHeaderSize), 36);
  EXPECT_EQ(MaxKeysFor(kMdxGeometry, 36), 28);
  EXPECT_EQ(EntrySizeFor(30, kNdxGeometry.EntryHeaderSize), 40);
  EXPECT_EQ(MaxKeysFor(kNdxGeometry, 40), 12);
  EXPECT_EQ(EntrySizeFor(12, kMdxGeometry.EntryHeaderSize), 16);
  EXPECT_EQ(EntrySizeFor(8, kNdxGeometry.EntryHeaderSize), 16);
  EXPECT_TRUE(IsMdxFileName("/a/b.mDx"));
  // Only the file name's own extension counts, in any case; a folder ending in .mdx must not
  // decide.
  EXPECT_FALSE(IsMdxFileName("/a.mdx/b.ndx"));
  EXPECT_FALSE(IsMdxFileName("/a/b"));
}

TEST(IndexLayout, TagEntriesOfBothVariants) {
  // The 0xEE fill shows that the zero after a name was really written and was not there before.
  std::vector<std::uint8_t> bytes(64, 0xEE);
  TMdx4Tag four;
  four.SetTag(bytes.data());
  four.SetTagName("customer_number");
  four.SetKeyType('C');
  four.SetHeaderPageNo(6);
  // Names are put in upper case and cut to what the variant holds, 10 characters here and 32 in
  // the longer one.
  EXPECT_EQ(four.GetTagName(), "CUSTOMER_N");
  EXPECT_EQ(bytes[14], 0);
  EXPECT_EQ(bytes[20], 'C');
  EXPECT_EQ(four.GetHeaderPageNo(), 6);
  TMdx7Tag seven;
  seven.SetTag(bytes.data());
  seven.SetTagName("a_rather_long_tag_name_of_32_chars_and_more");
  seven.SetKeyType('N');
  EXPECT_EQ(seven.GetTagName(), "A_RATHER_LONG_TAG_NAME_OF_32_CHA");
  EXPECT_EQ(bytes[36], 0);
  EXPECT_EQ(bytes[42], 'N');
  EXPECT_LE(seven.EntryLength(), mdx_header::kEntryLengthVII);
}

TEST(IndexLayout, DamagedTagHeaderSizesAreRepairedOrRefused) {
  std::vector<std::uint8_t> header(1024, 0);
  TTagHeaderView view(header.data());
  view.Fill(kMdxGeometry, 'C', 30, true, iuDistinct, "NAME");
  EXPECT_EQ(view.EntrySize(), 36);
  EXPECT_EQ(view.MaxKeys(), 28);
  EXPECT_EQ(header[8], 0x08 | 0x10 | 0x20 | 0x40);
  EXPECT_EQ(header[23], 0x21);
  EXPECT_EQ(view.UniqueMode(), iuDistinct);
  EXPECT_EQ(view.Expression(), "NAME");
  // 500 keys cannot go with 36 byte entries. CheckKeyLayout accepts the header but puts the
  // computed 28 back into it.
  WriteLE16(header.data() + tag_header::kMaxKeys, 500);
  EXPECT_TRUE(view.CheckKeyLayout(kMdxGeometry));
  EXPECT_EQ(view.MaxKeys(), 28);
  // Sizes whose product leaves 32 bits.
  WriteLE16(header.data() + tag_header::kMaxKeys, 62915);
  // 62915 * 49807 is 3133607405, above the signed 32 bit limit of 2147483647, so a size check
  // multiplying in int would overflow.
  WriteLE16(header.data() + tag_header::kEntrySize, 49807);
  EXPECT_TRUE(view.CheckKeyLayout(kMdxGeometry));
  EXPECT_EQ(view.EntrySize(), 36);
  // Entry size and key limit are both derived from the key length, so a length of zero leaves
  // nothing to repair from and the header is refused.
  WriteLE16(header.data() + tag_header::kKeyLen, 0);
  EXPECT_FALSE(view.CheckKeyLayout(kMdxGeometry));
}

TEST(Collation, GivenTablesOrderAsDescribed) {
  const PCollationTable we = CollationForLanguage(88);
  // Both language numbers must yield the same table pointer, not merely equal weights.
  EXPECT_EQ(we, CollationForLanguage(89));
  EXPECT_EQ(CompareText(we, "a", "A"), 1);
  EXPECT_EQ(CompareText(we, "A", "b"), 1);
  EXPECT_EQ(CompareText(we, "A", "\xC4"), 1);
  EXPECT_EQ(CompareText(we, "\xC4", "b"), 1);
  EXPECT_EQ(CompareText(we, " z", "0"), 1);
  const PCollationTable de = CollationForLanguage(97);
  // The German table gives both cases one weight, so this is a tie, while the table above puts "a"
  // before "A".
  EXPECT_EQ(CompareText(de, "MEIER", "meier"), 2);
  EXPECT_EQ(CompareText(de, "Apfel", "\xC4pfel"), 1);
  EXPECT_EQ(CompareText(de, "\xC4pfel", "Birne"), 1);
  EXPECT_EQ(CompareText(de, "9", "a"), 1);
  EXPECT_EQ(CollationForLanguage(87), kBinaryCollation);
  EXPECT_EQ(CollationForLanguage(200), kBinaryCollation);
  // Numbers within a byte that have no table fall back to binary order; 256 lies outside that
  // range and gives null.
  EXPECT_EQ(CollationForLanguage(256), nullptr);
  // In binary order 'a' (0x61) comes after 'B' (0x42).
  EXPECT_EQ(CompareText(kBinaryCollation, "a", "B"), 3);
  EXPECT_EQ(CompareText(kBinaryCollation, "ab", "abc"), 1);
}

TEST(Collation, EveryRegisteredTableHasItsStatedProperty) {
  int checked = 0;
  for (int id = 0; id < 256; ++id) {
    const PCollationTable table = CollationForLanguage(id);
    const std::string name = CollationName(id);
    if (table == kBinaryCollation || name.empty()) continue;
    ++checked;
    const std::string prefix = name.substr(0, 3);
    if ((prefix[0] == 'D' || prefix[0] == 'd') && (prefix[1] == 'B' || prefix[1] == 'b') && name != "DB932JP1") {
      // 256 different weights for 256 bytes mean that no two bytes tie.
      const std::set<std::uint8_t> weights(table->begin(), table->end());
      EXPECT_EQ(weights.size(), 256u) << name;
    }
    if (prefix == "FOX") {
      // In ASCII a lower case letter lies 32 above its capital, so this requires case to be
      // ignored.
      for (int c = 'A'; c <= 'Z'; ++c) EXPECT_EQ((*table)[c], (*table)[c + 32]) << name << " " << char(c);
    }
  }
  // Keeps the test from passing when the loop skipped nearly everything.
  EXPECT_GE(checked, 7);
}

// Comparisons pass over equal bytes a word at a time; they must order exactly as weighing every
// byte does, also where different bytes weigh the same (German: "MEIER" and "meier") and where
// the first difference lies in or beyond the first words or in the short tail.
TEST(Collation, ComparingByWordsOrdersAsWeighingEveryByte) {
  const auto weighEveryByte = [](PCollationTable table, const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
      // Binary order uses the byte itself as its weight. The casts matter where char is signed:
      // 0xC4 would otherwise be a negative index.
      const int wa = table == kBinaryCollation ? std::uint8_t(a[i]) : (*table)[std::uint8_t(a[i])];
      const int wb = table == kBinaryCollation ? std::uint8_t(b[i]) : (*table)[std::uint8_t(b[i])];
      if (wa != wb) return wa < wb ? 1 : 3;
    }
    return a.size() == b.size() ? 2 : (a.size() < b.size() ? 1 : 3);
  };
  // A fixed seed repeats the same strings in each run, so a failure can be reproduced.
  std::mt19937 random(7);
  // Few letters in both cases, so that long equal prefixes and weight ties are common.
  const std::string letters = "aAbB \xC4\xE4";
  int differing = 0;
  for (const PCollationTable table : {kBinaryCollation, CollationForLanguage(97), CollationForLanguage(88)}) {
    for (int round = 0; round < 4000; ++round) {
      const std::size_t length = 1 + random() % 40;
      std::string a(length, ' ');
      for (char& c : a) c = letters[random() % letters.size()];
      std::string b = a;
      // Change one byte, or a few, anywhere (a case change ties under the German table).
      for (int changes = 1 + static_cast<int>(random() % 3); changes > 0; --changes)
        b[random() % length] = letters[random() % letters.size()];
      // About one pair in five has b cut to between 0 and length bytes, which covers prefixes and
      // the empty string.
      if (random() % 5 == 0) b.resize(random() % (length + 1));
      // A replacement may put the same letter back, so only pairs that really differ count. More
      // than half of the 12000 must.
      differing += a != b;
      EXPECT_EQ(CompareText(table, a, b), weighEveryByte(table, a, b)) << "'" << a << "' '" << b << "'";
    }
  }
  EXPECT_GT(differing, 6000);
}
