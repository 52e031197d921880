// FoxPro CDX files: nodes decoded and encoded, tags walked and searched as their writer made
// them, kept current by every change of the table, and made anew for a FoxPro table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/index/cdx_layout.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/index/table_restructure.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "tests/engine/index/cdx_test_support.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace {

using namespace cdx_test;

// Each case is packed into a file block, the block's own counts are added up by hand, and a second
// empty node is filled from the block. Comparing that node with the starting entries shows that
// padding, shared prefixes and record numbers all come back.
TEST(CdxLayout, LeavesKeepEveryKeyAndRecordThroughEncodingAndDecoding) {
  struct TCase {
    std::string What;
    std::int32_t KeyLen;
    char Pad;
    std::vector<std::pair<std::uint32_t, std::string>> Entries;
  };
  // In the second case the 15 letters of the first key are stored, the equal key adds none and the
  // third adds only its final A, so three 30-byte keys take 16 key bytes. In the fourth, record
  // 16777215 takes 24 bits and each count of an 18-byte key takes 5, 34 bits in all, which is more
  // than a four-byte entry holds.
  const std::vector<TCase> cases = {
      {"rising numbers, shared prefixes", 10, ' ', {{1, "K000001"}, {2, "K000002"}, {3, "K000010"}, {300, "K000300"}}},
      {"duplicates store no bytes", 30, ' ', {{187, "BAECKER, INGRID"}, {288, "BAECKER, INGRID"}, {12, "BAECKER, INGRIDA"}}},
      {"all blank after text", 10, ' ', {{5, ""}, {6, " None"}, {7, "None"}}},
      {"records beyond 16 bits widen the entries", 18, ' ', {{1, "A"}, {70000, "B"}, {16777215, "C"}}},
      {"zero padded binary keys", 8, '\0', {{1, std::string("\x80\0\0\0\0\0\0\0", 8)}, {2, std::string("\xC0\x24\0\0\0\0\0\x01", 8)}}},
      {"an empty leaf", 4, ' ', {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TMemoryNode node(c.KeyLen);
    std::vector<std::pair<std::uint32_t, std::string>> entries;
    // Keys go in at their full length with the case's pad byte, since the comparison at the end is
    // with whole keys, not with the short texts above.
    for (const auto& [recNo, key] : c.Entries) entries.emplace_back(recNo, Padded(key, static_cast<std::size_t>(c.KeyLen), c.Pad));
    node.SetLeaf(entries, c.Pad);
    std::vector<std::uint8_t> block(cdx_node::kBlockSize);
    ASSERT_TRUE(EncodeCdxNode(node.Bytes.data(), c.KeyLen, static_cast<std::uint8_t>(c.Pad), true, block.data()));
    EXPECT_EQ(ReadLE16(block.data()), cdx_node::kAttributeLeaf | cdx_node::kAttributeRoot);
    // The free count is what the entries leave.
    const std::int32_t width = block[cdx_node::kEntryBytes];
    // Counted from the block's entries rather than from the keys, so that the free count is
    // checked against what was really written.
    std::int32_t keyBytes = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // An entry is a little-endian number, so its bytes are gathered from the last to the first.
      // It may be wider than 32 bits, hence the 64-bit value.
      std::uint64_t v = 0;
      for (std::int32_t b = width - 1; b >= 0; --b) v = v << 8 | block[24 + i * static_cast<std::size_t>(width) + static_cast<std::size_t>(b)];
      // From the low end an entry holds the record number, then the bytes shared with the key
      // before, then the trailing pad bytes left out. Only the rest of the key is stored: a
      // 10-byte key that shares 6 bytes and drops 3 stores 10 - 6 - 3 = 1.
      const int r = block[cdx_node::kRecNoBits];
      const int d = block[cdx_node::kDuplicateBits];
      keyBytes += c.KeyLen - static_cast<std::int32_t>((v >> r) & ((1u << d) - 1)) -
                  static_cast<std::int32_t>((v >> (r + d)) & ((1u << block[cdx_node::kTrailingBits]) - 1));
    }
    EXPECT_EQ(ReadLE16(block.data() + cdx_node::kFreeBytes),
              cdx_node::kLeafRoom - static_cast<std::int32_t>(entries.size()) * width - keyBytes);
    // A node of its own, so that nothing left over from the encoded one can pass for a decoded
    // entry.
    TMemoryNode decoded(c.KeyLen);
    EXPECT_EQ(DecodeCdxNode(block.data(), c.KeyLen, static_cast<std::uint8_t>(c.Pad), decoded.Bytes.data()), "");
    EXPECT_EQ(decoded.Entries(false), entries);
  }
}

// The first leaf of a writer's KUNDENNR tag, as its bytes lie in the file, cut to its first
// three keys (the count and the free bytes made to agree).
std::vector<std::uint8_t> WritersLeaf() {
  std::vector<std::uint8_t> block(cdx_node::kBlockSize, 0);
  const std::uint8_t head[] = {0x02, 0x00, 0x03, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x0C, 0x00, 0x00,
                               0xD6, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x0F, 0x10, 0x04, 0x04, 0x03,
                               0x01, 0x00, 0x30, 0x02, 0x00, 0x36, 0x03, 0x00, 0x36};
  std::memcpy(block.data(), head, sizeof head);
  // Key bytes are packed from the end of the block backwards: the first key's K000001 lies last,
  // before it the one byte of the second key, then that of the third. Both later keys share K00000
  // with their neighbour and drop three blanks, so a single digit is left of each.
  const std::string tail = "32K000001";
  std::memcpy(block.data() + cdx_node::kBlockSize - tail.size(), tail.data(), tail.size());
  return block;
}

// Decoding answers with an empty text when the block is sound and with a description of the damage
// otherwise. The sound leaf is decoded first, so that a refusal further down can only come from
// the change made to it.
TEST(CdxLayout, AWritersLeafDecodesAndDamageIsNamed) {
  TMemoryNode node(10);
  ASSERT_EQ(DecodeCdxNode(WritersLeaf().data(), 10, ' ', node.Bytes.data()), "");
  EXPECT_EQ(node.Entries(false), (std::vector<std::pair<std::uint32_t, std::string>>{
                                     {1, "K000001   "}, {2, "K000002   "}, {3, "K000003   "}}));
  // The file holds the right neighbour as a byte offset and the node in memory holds it as a block
  // number: 0xC00 / 512 = 6.
  EXPECT_EQ(ReadLE32(node.Bytes.data() + cdx_memory::kRight), 0xC00u / cdx_node::kBlockSize);
  // Each change breaks one rule that ties the header to the entries. A count of 200 three-byte
  // entries would need 600 bytes, more than the whole block; a count of 2 leaves the third entry's
  // bytes neither used nor free; and a first entry has no key before it to share bytes with.
  const std::vector<std::pair<std::string, std::function<void(std::vector<std::uint8_t>&)>>> damage = {
      {"entry width", [](auto& b) { b[cdx_node::kEntryBytes] = 0; }},
      {"bits beyond the width", [](auto& b) { b[cdx_node::kRecNoBits] = 20; }},
      // The bit counts and their masks say the same in every writer's leaves.
      {"duplicate bits against their mask", [](auto& b) { b[cdx_node::kDuplicateBits] = 0; }},
      {"trailing mask against its bits", [](auto& b) { b[cdx_node::kTrailingMask] = 0x07; }},
      {"record mask against its bits", [](auto& b) { WriteLE32(b.data() + cdx_node::kRecNoMask, 0xFF); }},
      {"count beyond the block", [](auto& b) { WriteLE16(b.data() + cdx_node::kCount, 200); }},
      {"a key fewer than the free bytes count", [](auto& b) { WriteLE16(b.data() + cdx_node::kCount, 2); }},
      {"key bytes into the entries", [](auto& b) { b[26] = 0x00; b[29] = 0x00; b[32] = 0x00; WriteLE16(b.data() + 2, 60); }},
      {"first entry sharing bytes", [](auto& b) { b[26] = 0x31; }},
      {"attributes", [](auto& b) { b[0] = 7; }},
      {"a branch child inside the header", [](auto& b) { b[0] = 0; WriteLE16(b.data() + 2, 1); }},
  };
  for (const auto& [what, spoil] : damage) {
    SCOPED_TRACE(what);
    // A fresh copy for each change, so that no case is refused because of the damage done by the
    // one before.
    std::vector<std::uint8_t> block = WritersLeaf();
    spoil(block);
    EXPECT_NE(DecodeCdxNode(block.data(), 10, ' ', node.Bytes.data()), "");
  }
}

// Index keys are compared byte by byte, so the encoded form of a number must sort as the number
// does, negative values below zero included.
TEST(CdxLayout, NumbersDatesAndIntegersOrderAsTheirBytes) {
  const std::vector<double> numbers = {-1e300, -772323.72, -1.5, -0.01, 0.0, 0.01, 1.0, 2440588.0, 1e300};
  std::vector<std::vector<std::uint8_t>> keys;
  for (const double n : numbers) {
    std::vector<std::uint8_t> key(8);
    EncodeCdxDouble(n, key.data());
    // Exact equality is meant here: the encoding only rearranges the bits of the double, so
    // nothing may be rounded.
    EXPECT_EQ(DecodeCdxDouble(key.data()), n);
    keys.push_back(key);
  }
  // Vectors of unsigned bytes compare from the first byte on, which is the order the keys have in
  // a tag.
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::vector<std::uint8_t> zero(8);
  EncodeCdxDouble(0.0, zero.data());
  // The bits of 0.0 are all zero, so the 0x80 in front is the turned sign bit, which lifts zero
  // and the positive numbers above the negative ones.
  EXPECT_EQ(zero, (std::vector<std::uint8_t>{0x80, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<std::vector<std::uint8_t>> integers;
  // The smallest integer is written as a difference because 2147483648 does not fit an int before
  // the minus sign is applied.
  for (const std::int32_t n : {-2147483647 - 1, -5, 0, 1, 2147483647}) {
    std::vector<std::uint8_t> key(4);
    EncodeCdxInteger(n, key.data());
    integers.push_back(key);
  }
  EXPECT_TRUE(std::is_sorted(integers.begin(), integers.end()));
  // The highest byte comes first and the sign bit is turned, so 1 becomes 80 00 00 01.
  EXPECT_EQ(integers[3], (std::vector<std::uint8_t>{0x80, 0, 0, 1}));
}

// ---------------------------------------------------------------- a writer's file

std::string CdxFixture(const std::string& Name) { return std::string(PELMARIN_NTX_FIXTURES "/cdx300m/") + Name; }

// Reads the record numbers that the writer's own walk of a tag gave, one to a line, from a file
// named after the tag in small letters (BETRAG is read from betrag.walk). A file that cannot be
// opened gives an empty list, not an error, so a test that merely loops over the result would
// check nothing.
std::vector<std::int32_t> WriterWalk(const std::string& Tag) {
  std::string file = Tag;
  // The character is taken as unsigned because tolower is undefined for negative values other than
  // EOF.
  std::transform(file.begin(), file.end(), file.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::ifstream in(CdxFixture(file + ".walk"));
  std::vector<std::int32_t> records;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) records.push_back(std::stoi(line));
  return records;
}

// The tags are selected by these names, and only their number is compared with the file, so the
// order of the list carries no meaning.
const std::vector<std::string> kTags = {"AKTIVNAM", "BETRAG", "BETRAGS", "BETRDESC", "DATKDNR",
                                        "DATUM",    "KUNDENNR", "NAME",  "NAMEDESC", "PLZUNI"};

// The writer's set (a FoxPro table, its memos and its structural CDX of ten tags, changed by the
// writer after they were made) in a folder of its own, the table open with its CDX. Record
// layout: KUNDENNR C10 at 1, NAME C30 at 11, FIRMA C40, PLZ C10 at 81, BETRAG N10.2 at 91,
// DATUM D at 101, AKTIV L at 109.
struct TWriterSet {
  // Declared before the table, so that it is destroyed after it: the table lets go of its files
  // before their folder goes.
  TTempFolder Folder;
  TDbfFile Table;
  TWriterSet() {
    for (const char* name : {"kunden.dbf", "kunden.cdx", "kunden.fpt"}) {
      std::filesystem::copy_file(CdxFixture(name), Folder.File(name));
      // A copy takes over the permissions of its source. Where the fixtures are read-only, the
      // copies could not be opened for changes without this.
      std::filesystem::permissions(Folder.File(name), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add);
    }
    // The opener has to be in place before the table is opened, since that is when the CDX is
    // opened along with it.
    Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Table, Folder.File("kunden.dbf"), pfExclusiveOpen);
  }
  // Needs a table that was opened with its CDX. The file is asked for at each call instead of
  // being kept, as a pack may put another one in its place.
  TIndexFile& Cdx() { return *Table.MdxFile()->AsIndexFile(); }
  // Gives the whole record image. Byte 0 is the deletion mark, which is why the field offsets
  // start at 1; record numbers start at 1 too.
  std::vector<std::uint8_t> Record(std::int32_t RecNo) {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
    Table.ReadRecord(RecNo, record.data());
    return record;
  }
};

TEST(CdxFiles, EveryTagWalksInItsWritersOrderBothWays) {
  TWriterSet set;
  ASSERT_NE(set.Table.MdxFile(), nullptr);
  TIndexFile& cdx = set.Cdx();
  ASSERT_EQ(cdx.TagCount(), static_cast<std::int32_t>(kTags.size()));
  for (const std::string& tag : kTags) {
    SCOPED_TRACE(tag);
    cdx.SetIndexName(tag);
    // Shows that the name really selected its tag, so that the walks below are not those of a tag
    // selected earlier.
    ASSERT_EQ(cdx.TagName(cdx.SelectedIndex()), tag);
    const std::vector<std::int32_t> walk = WriterWalk(tag);
    // Guards against a missing walk file, whose empty list says nothing about the tag.
    ASSERT_FALSE(walk.empty());
    EXPECT_EQ(WalkTag(cdx), walk);
    EXPECT_EQ(WalkTagBackwards(cdx), Reversed(walk));
  }
  cdx.SetIndexName("BETRDESC");
  EXPECT_TRUE(cdx.IsDescending());
  cdx.SetIndexName("AKTIVNAM");
  EXPECT_EQ(cdx.ForExpression(), "AKTIV");
  EXPECT_TRUE(CheckIndexes(set.Table).empty());
}

// Three kinds of lookup are checked against the writer's walks and the records: exact searches,
// searches for the next greater key in a descending tag, and a range over descending numbers.
TEST(CdxFiles, SearchesAndRangesGoInWalkingOrder) {
  TWriterSet set;
  TIndexFile& cdx = set.Cdx();
  // Every customer number is found on its own record.
  cdx.SetIndexName("KUNDENNR");
  for (const std::int32_t recNo : WriterWalk("KUNDENNR")) {
    const std::vector<std::uint8_t> record = set.Record(recNo);
    // The key is taken straight from the record, where KUNDENNR starts at byte 1. Landing on the
    // same record again needs customer numbers that do not repeat.
    ASSERT_TRUE(cdx.SearchKey(record.data() + 1, stEqual)) << recNo;
    EXPECT_EQ(cdx.PhysicalRecNo(), recNo);
  }
  // A descending tag: equal names come with falling record numbers, a search stops on the
  // first of them in that order, and the next greater one in walking order is a smaller name.
  cdx.SetIndexName("NAMEDESC");
  const std::vector<std::int32_t> walk = WriterWalk("NAMEDESC");
  // Thirty bytes of name and a closing zero.
  std::vector<std::uint8_t> key(31, 0);
  for (std::size_t i = 0; i < walk.size(); ++i) {
    cdx.SetPhysicalRecNo(walk[i]);
    // Copied out at once, because the steps below move the tag to other records and its current
    // key changes with them.
    std::memcpy(key.data(), cdx.CurrentKey(), 30);
    // True where the name differs from the one before it in the walk. The check leaves the tag on
    // the previous record, which does no harm since the search that follows sets the position
    // anew.
    const bool firstOfKey = i == 0 || [&] {
      cdx.SetPhysicalRecNo(walk[i - 1]);
      return std::memcmp(cdx.CurrentKey(), key.data(), 30) != 0;
    }();
    if (!firstOfKey) continue;
    ASSERT_TRUE(cdx.SearchKey(key.data(), stEqual));
    EXPECT_EQ(cdx.PhysicalRecNo(), walk[i]);
    // The answer is kept before the scan below, which moves the tag. A greater key must be found
    // exactly when some later record of the walk has another name; for the last name there is none
    // and the search must fail.
    const bool greater = cdx.SearchKey(key.data(), stGreater);
    EXPECT_EQ(greater, std::any_of(walk.begin() + static_cast<std::ptrdiff_t>(i), walk.end(), [&](std::int32_t r) {
                cdx.SetPhysicalRecNo(r);
                return std::memcmp(cdx.CurrentKey(), key.data(), 30) != 0;
              }));
  }
  // A range of the descending amounts, given in walking order, holds just those amounts.
  cdx.SetIndexName("BETRDESC");
  // Room for the eight bytes of a number key and one more.
  std::vector<std::uint8_t> high(9, 0);
  std::vector<std::uint8_t> low(9, 0);
  cdx.StoreKeyValue(1000.0, high.data());
  cdx.StoreKeyValue(-1000.0, low.data());
  // The upper amount comes first because the tag descends, so its walk meets 1000 before -1000.
  // Both ends belong to the range.
  cdx.SetRange(high.data(), low.data());
  std::vector<double> amounts;
  // Next is called before the first key is read, so the count compared at the end would also show
  // an entry skipped at the start.
  cdx.First();
  while (cdx.Next()) amounts.push_back(cdx.KeyValue(cdx.CurrentKey()));
  cdx.CancelRange();
  ASSERT_FALSE(amounts.empty());
  // Read from the back the amounts must rise, so in walking order they fall.
  EXPECT_TRUE(std::is_sorted(amounts.rbegin(), amounts.rend()));
  EXPECT_LE(amounts.front(), 1000.0);
  EXPECT_GE(amounts.back(), -1000.0);
  std::size_t inside = 0;
  // The expected number comes from the records themselves and not from the index. The walk of
  // NAMEDESC, still at hand, serves here as the list of the table's records.
  for (const std::int32_t recNo : walk) {
    const double amount = std::stod(std::string(reinterpret_cast<const char*>(set.Record(recNo).data() + 91), 10));
    if (amount <= 1000.0 && amount >= -1000.0) ++inside;
  }
  EXPECT_EQ(amounts.size(), inside);
}

// The set goes through appends, edits, deletions, recalls, a pack and a zap in turn, and the tags
// are compared with the table between the stages, so a failure points to the stage that caused it.
TEST(CdxFiles, EveryChangeKeepsEveryTagCurrentAndEveryLevelLinked) {
  TWriterSet set;
  std::mt19937 random(11);
  const std::vector<std::string> names = {"Abel, Anna", "Zander, Uwe", "Meier, Maerta", "Ohm, Otto", "Kahn, Karl"};
  // Appends that split leaves on every tag and grow the trees a level.
  for (int i = 0; i < 1200; ++i) {
    // An existing record serves as the pattern, so that the fields not set below keep real values.
    // The numbers run from 1 to 300, so the set must hold at least that many records.
    std::vector<std::uint8_t> record = set.Record(1 + static_cast<std::int32_t>(random() % 300));
    // The pattern may be a deleted record, and its mark must not be carried into the new one.
    record[0] = ' ';
    SetText(record, 1, 10, "N" + std::to_string(100000 + i));
    // Five names with 40 endings make 200 different keys for 1200 records, so equal names pile up
    // and are ordered by record number.
    SetText(record, 11, 30, names[random() % names.size()] + " " + std::to_string(random() % 40));
    char amount[16];
    // The amounts run from -10000.00 to 9999.99, at most nine characters, and so fit the ten-byte
    // field. The copy below leaves out the closing zero, which would spill into the date.
    std::snprintf(amount, sizeof amount, "%10.2f", static_cast<double>(static_cast<int>(random() % 2000000) - 1000000) / 100.0);
    std::memcpy(record.data() + 91, amount, 10);
    record[109] = random() % 2 == 0 ? 'T' : 'F';
    set.Table.Insert(record.data());
  }
  ExpectEveryTagCurrent(set.Table, "after appends");
  // Edits move records within every tag and in and out of the FOR tag.
  for (int i = 0; i < 150; ++i) {
    const std::int32_t recNo = 1 + static_cast<std::int32_t>(random() % static_cast<unsigned>(set.Table.RecordCount()));
    std::vector<std::uint8_t> record = set.Record(recNo);
    SetText(record, 11, 30, names[random() % names.size()]);
    // Turning AKTIV over moves the record into the AKTIVNAM tag or out of it, as that tag holds
    // only records for which the field is true.
    record[109] = record[109] == 'T' ? 'F' : 'T';
    EditRecord(set.Table, recNo, record);
  }
  // Deleted records keep their entries; recalls too.
  for (std::int32_t recNo = 5; recNo < 400; recNo += 7) SetRecordDeleted(set.Table, recNo, true);
  // Twice the step of the deletions, so every second one of the first hundred records' deletions
  // is taken back: 5, 19 and 33 are recalled while 12 and 26 stay deleted.
  for (std::int32_t recNo = 5; recNo < 100; recNo += 14) SetRecordDeleted(set.Table, recNo, false);
  ExpectEveryTagCurrent(set.Table, "after edits, deletions and recalls");
  // The pack drops the deleted records and numbers the others anew, so the tags must come out with
  // the new record numbers.
  RestructureTable(set.Table, nullptr, true);
  ASSERT_NE(set.Table.MdxFile(), nullptr);
  ExpectEveryTagCurrent(set.Table, "after the pack");
  // After this the tags must still exist and be sound with no entry in them.
  set.Table.Zap();
  ExpectEveryTagCurrent(set.Table, "after the zap");
  // Closed first, so that the header read below is what the table finally leaves in the file.
  set.Table.Close();
  // The table still names no code page, and flags its structural CDX.
  const std::vector<std::uint8_t> header = ReadFileBytes(set.Folder.File("kunden.dbf"));
  EXPECT_EQ(header[table_layout::kLanguage], 0);
  EXPECT_EQ(header[table_layout::kMdxFlag] & table_layout::kFoxStructuralIndex, table_layout::kFoxStructuralIndex);
}

// Two openings of the table share its CDX: what one appends and edits the other walks, and the
// trees both leave behind are sound.
TEST(CdxFiles, ASharedCdxShowsEachOpeningsChangesToTheOther) {
  TWriterSet set;
  // The set opens its table for itself alone, which would keep the two shared openings out.
  set.Table.Close();
  TDbfFile writer;
  TDbfFile reader;
  for (TDbfFile* table : {&writer, &reader}) {
    table->SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(*table, set.Folder.File("kunden.dbf"), pfReadWriteOpen);
  }
  // Belongs to the reader and is valid only until the reader is closed.
  TIndexFile& walk = *reader.MdxFile()->AsIndexFile();
  walk.SetIndexName("KUNDENNR");
  // Customer numbers have an entry for each record, so this is also the highest record number
  // before the appends, and it tells old records from new ones below.
  const std::size_t before = WalkTag(walk).size();
  std::vector<std::uint8_t> record(static_cast<std::size_t>(writer.RecordSize()));
  writer.ReadRecord(1, record.data());
  for (int i = 0; i < 400; ++i) {
    SetText(record, 1, 10, "S" + std::to_string(500000 + i));
    SetText(record, 11, 30, "Shared " + std::to_string(i % 17));
    writer.Insert(record.data());
  }
  writer.ReadRecord(7, record.data());
  // Sorts before the numbers beginning with K, N or S, so record 7 must move to the very front of
  // the walk.
  SetText(record, 1, 10, "A0000000");
  EditRecord(writer, 7, record);
  AfterTheFreshnessLife();
  const std::vector<std::int32_t> walked = WalkTag(walk);
  // Only the appends add entries. The edit of record 7 has to take its old entry away as it puts
  // the new one in, or the walk would be one longer.
  EXPECT_EQ(walked.size(), before + 400);
  ASSERT_FALSE(walked.empty());
  EXPECT_EQ(walked.front(), 7);
  // The new numbers rise with their records.
  std::vector<std::int32_t> appended;
  for (const std::int32_t recNo : walked)
    if (recNo > static_cast<std::int32_t>(before)) appended.push_back(recNo);
  ASSERT_EQ(appended.size(), 400u);
  EXPECT_TRUE(std::is_sorted(appended.begin(), appended.end()));
  EXPECT_EQ(CheckIndexes(reader), std::vector<std::string>());
  // Both openings must end before the table can be opened exclusively for the full comparison.
  writer.Close();
  reader.Close();
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, set.Folder.File("kunden.dbf"), pfExclusiveOpen);
  ExpectEveryTagCurrent(table, "after the shared changes");
}

// ---------------------------------------------------------------- tags made here

TEST(CdxFiles, TagsOfAFoxProTableGoIntoItsStructuralCdx) {
  TTempFolder folder;
  const std::string name = folder.File("F.DBF");
  CreateTable(name, xFoxPro, {{"NAME", {ftString, 24}}, {"AMOUNT", {ftFloat, 10}}, {"NOTE", {ftMemo, 0}}}, 3);
  // Kept to show later that making the tags adds one flag and that removing them takes just that
  // one away. The memo field is there so that the table has more to flag than its index.
  const std::uint8_t flagsBefore = ReadFileBytes(name)[table_layout::kMdxFlag];
  {
    // The table lives in a block of its own, so that it is closed and written out before its
    // header is read from the file.
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, name, pfExclusiveOpen);
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
      std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), ' ');
      SetText(record, 1, 24, "Customer " + std::to_string(random() % 700) + " of the long name");
      char amount[16];
      std::snprintf(amount, sizeof amount, "%10d", static_cast<int>(random() % 20000) - 10000);
      std::memcpy(record.data() + 25, amount, 10);
      table.Insert(record.data());
    }
    ASSERT_NE(OpenIndex(table, "NAME", "NAME", {}, true), nullptr);
    ASSERT_NE(OpenIndex(table, "AMOUNTDESC", "AMOUNT", TIndexOptions{ixDescending}, true), nullptr);
    ASSERT_NE(OpenIndex(table, "POSITIVE", "NAME", {}, true, "AMOUNT > 0"), nullptr);
    // A FoxPro table takes its tags into the CDX only, so a name asking for an MDX is refused, and
    // the check after the block shows that no such file was started.
    EXPECT_THROW(OpenIndex(table, "F.mdx", "NAME", {}, true), EDbfError);
    ExpectEveryTagCurrent(table, "made");
  }
  EXPECT_FALSE(std::filesystem::exists(folder.File("F.mdx")));
  const std::uint8_t flags = ReadFileBytes(name)[table_layout::kMdxFlag];
  EXPECT_EQ(flags, flagsBefore | table_layout::kFoxStructuralIndex);
  {
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, name, pfExclusiveOpen);
    ASSERT_NE(table.MdxFile(), nullptr);
    // Not used again once the deletions begin, since the last of them removes the file it refers
    // to.
    TIndexFile& cdx = *table.MdxFile()->AsIndexFile();
    ASSERT_EQ(cdx.TagCount(), 3);
    cdx.SetIndexName("POSITIVE");
    EXPECT_EQ(cdx.ForExpression(), "AMOUNT > 0");
    cdx.SetIndexName("AMOUNTDESC");
    EXPECT_TRUE(cdx.IsDescending());
    ExpectEveryTagCurrent(table, "opened again");
    ASSERT_TRUE(DeleteIndex(table, "NAME"));
    ASSERT_TRUE(DeleteIndex(table, "AMOUNTDESC"));
    ExpectEveryTagCurrent(table, "two tags removed");
    ASSERT_TRUE(DeleteIndex(table, "POSITIVE"));
  }
  // The last tag takes the file along, and the flag with it; the table's other flags stay.
  EXPECT_FALSE(std::filesystem::exists(folder.File("F.cdx")) || std::filesystem::exists(folder.File("F.CDX")));
  EXPECT_EQ(ReadFileBytes(name)[table_layout::kMdxFlag], flagsBefore);
}

// FoxPro keys run to 240 bytes: such tags are made, kept current through every change (branches
// then hold two keys) and read again; a longer key is refused naming the limit, as MDX keys over
// 100 bytes are.
TEST(CdxFiles, KeysOfUpTo240BytesAreMadeKeptCurrentAndReadAgain) {
  TTempFolder folder;
  const std::string name = folder.File("L.DBF");
  CreateTable(name, xFoxPro, {{"LONG", {ftString, 240}}, {"CODE", {ftString, 4}}}, 3);
  std::mt19937 random(17);
  // Long shared prefixes, so that leaves hold few entries and the trees grow deep.
  const auto longText = [&](int i) {
    // At most 229 equal letters, three digits, a slash and four digits, 237 characters in all, so
    // the text fits the field uncut. The closing number keeps the keys apart.
    return std::string(150 + random() % 80, static_cast<char>('A' + random() % 3)) + std::to_string(random() % 500) +
           "/" + std::to_string(i);
  };
  {
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, name, pfExclusiveOpen);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()), ' ');
    for (int i = 0; i < 700; ++i) {
      SetText(record, 1, 240, longText(i));
      SetText(record, 241, 4, std::to_string(i % 10));
      table.Insert(record.data());
    }
    ASSERT_NE(OpenIndex(table, "LONG", "LONG", {}, true), nullptr);
    // 236 characters of LONG and four of CODE give exactly 240, the longest key allowed, here from
    // an expression and not from a single field.
    ASSERT_NE(OpenIndex(table, "LONGDESC", "LEFT(LONG,236)+CODE", TIndexOptions{ixDescending}, true), nullptr);
    TIndexFile& cdx = *table.MdxFile()->AsIndexFile();
    cdx.SetIndexName("LONG");
    EXPECT_EQ(cdx.KeyLen(), 240);
    ExpectEveryTagCurrent(table, "made");
    try {
      // One field more makes 240 + 4 = 244 bytes. The line after it is reached only if the key was
      // accepted, and then fails the test.
      OpenIndex(table, "TOOLONG", "LONG+CODE", {}, true);
      ADD_FAILURE() << "a key of 244 bytes was made";
    } catch (const EDbfError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Index result for \"LONG+CODE\" too long, >240 characters (244): FoxPro index keys hold at most 240.");
    }
    for (int i = 0; i < 600; ++i) {
      SetText(record, 1, 240, longText(1000 + i));
      table.Insert(record.data());
    }
    // Keys rising and falling at the edges of the trees split the same branches over and over.
    for (int i = 0; i < 400; ++i) {
      // Even rounds append Z keys that rise from 10000 at the upper edge; odd rounds append keys
      // of zeros that fall from 9999 to 9601 at the lower edge. The odd numbers keep four digits
      // throughout, so they fall as text too.
      SetText(record, 1, 240, std::string(200, i % 2 == 0 ? 'Z' : '0') + std::to_string(i % 2 == 0 ? 10000 + i : 10000 - i));
      table.Insert(record.data());
    }
    for (int i = 0; i < 80; ++i) {
      // The table holds 700 + 600 + 400 = 1700 records by now, and the loop over the deletions
      // relies on the same number.
      const std::int32_t recNo = 1 + static_cast<std::int32_t>(random() % 1700);
      std::vector<std::uint8_t> image(static_cast<std::size_t>(table.RecordSize()));
      table.ReadRecord(recNo, image.data());
      SetText(image, 1, 240, longText(5000 + i));
      EditRecord(table, recNo, image);
    }
    for (std::int32_t recNo = 3; recNo < 1700; recNo += 9) SetRecordDeleted(table, recNo, true);
    ExpectEveryTagCurrent(table, "after appends, edits and deletions");
    RestructureTable(table, nullptr, true);
    ExpectEveryTagCurrent(table, "after the pack");
  }
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, name, pfExclusiveOpen);
  ASSERT_NE(table.MdxFile(), nullptr);
  // Two and not three: the refused TOOLONG tag left nothing behind in the file.
  EXPECT_EQ(table.MdxFile()->AsIndexFile()->TagCount(), 2);
  ExpectEveryTagCurrent(table, "opened again");
  // An MDX still stops at 100 bytes.
  TTempFolder other;
  const std::string dbase = other.File("D.DBF");
  CreateTable(dbase, xBaseIV, {{"LONG", {ftString, 240}}});
  TDbfFile dbaseTable;
  dbaseTable.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(dbaseTable, dbase, pfExclusiveOpen);
  try {
    // The same 240-byte key that the FoxPro table took above is refused here, which shows that the
    // limit depends on the kind of index file.
    OpenIndex(dbaseTable, "LONG", "LONG", {}, true);
    ADD_FAILURE() << "an MDX key of 240 bytes was made";
  } catch (const EDbfError& error) {
    EXPECT_EQ(std::string(error.what()), "Index result for \"LONG\" too long, >100 characters (240).");
  }
}

}  // namespace
