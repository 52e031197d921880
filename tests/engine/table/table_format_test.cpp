/*
 * Checks the table format at byte level, in both directions. Reading tests write a prepared byte
 * image to a temporary folder and open it; writing tests create a table and look at the raw bytes;
 * others work on field definitions alone, without a file. Offsets follow one layout: 32 header
 * bytes, 32 per field descriptor, then the 0x0D terminator, with 68 and 48 instead at level 7.
 * Where a test compares the file after using a table, that table is closed or out of scope first,
 * so the comparison includes whatever closing writes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/table/byte_order.h"
#include "engine/table/field_defs.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/field_def.h"
#include "platform/os/local_time.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Turns the result of opening into one string to compare: the error's text, "force close" when
// opening succeeded but the table asks to be closed, or "opened". Only EDbfError is caught, so
// another exception fails the calling test. The table is local and is gone before the caller looks
// at the file's bytes.
std::string OpenFailure(const std::string& FileName) {
  TDbfFile table;
  try {
    OpenTable(table, FileName);
  } catch (const EDbfError& error) {
    return error.what();
  }
  return table.ForceClose() ? "force close" : "opened";
}

}  // namespace

TEST(TableFormat, NewLevel4TableWithMemoHasItsHeaderDescriptorsAndEndByte) {
  TTempFolder folder;
  const std::string name = folder.File("memo.dbf");
  // Twelve text fields of 20 and one memo field give the numbers checked below: a header of 32 +
  // 13 x 32 + 1 = 449 bytes and a record of 1 + 12 x 20 + 10 = 251, where the leading 1 is the
  // deletion mark.
  std::vector<std::pair<std::string, std::pair<TFieldType, int>>> fields;
  for (int i = 1; i <= 12; ++i) fields.push_back({"Text" + std::to_string(i), {ftString, 20}});
  fields.push_back({"Notes", {ftMemo, 0}});
  CreateTable(name, xBaseIV, fields, 0x57);

  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  // No record has been inserted, so the file is the 449 header bytes and the end byte 0x1A.
  ASSERT_EQ(bytes.size(), 450u);
  EXPECT_EQ(bytes[0], 0x8B);
  const os::TLocalTime today = os::LocalTime();
  // The year is stored as one byte counted from 1900, so 2025 would be 125.
  EXPECT_EQ(bytes[1], (today.FYear - 1900) % 256);
  EXPECT_EQ(bytes[2], today.FMonth);
  EXPECT_EQ(bytes[3], today.FDay);
  EXPECT_EQ(ReadLE32(bytes.data() + 4), 0u);
  EXPECT_EQ(ReadLE16(bytes.data() + 8), 449);
  EXPECT_EQ(ReadLE16(bytes.data() + 10), 1 + 12 * 20 + 10);
  EXPECT_EQ(bytes[29], 0x57);
  // Building the string from a char pointer reads up to the first zero byte, so this also checks
  // that the name is terminated straight after "TEXT1".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[32])), "TEXT1");
  // The thirteenth descriptor starts at 32 + 12 x 32 = 416; its type letter is at offset 11 and
  // its size at offset 16. The memo was requested with size 0 and got 10.
  EXPECT_EQ(bytes[32 + 12 * 32 + 11], 'M');
  EXPECT_EQ(bytes[32 + 12 * 32 + 16], 10);
  EXPECT_EQ(bytes[448], 0x0D);
  EXPECT_EQ(bytes[449], 0x1A);
  // The memo file came with it: 512-byte blocks, next free block 1.
  const std::vector<std::uint8_t> memo = ReadFileBytes(folder.File("memo.dbt"));
  ASSERT_GE(memo.size(), 512u);
  EXPECT_EQ(ReadLE32(memo.data()), 1u);
  EXPECT_EQ(ReadLE16(memo.data() + 20), 512);

  TDbfFile table;
  OpenTable(table, name);
  EXPECT_EQ(table.DbfVersion(), xBaseIV);
  ASSERT_EQ(table.FieldDefs().Count(), 13);
  EXPECT_EQ(table.FieldDefs()[12]->FieldName(), "NOTES");
  // Offsets count from the deletion mark at 0, so the memo follows 1 + 12 x 20 = 241 bytes.
  EXPECT_EQ(table.FieldDefs()[12]->Offset(), 241);
  EXPECT_NE(table.MemoFile(), nullptr);
}

// The level follows from the version byte and, for 0x03, the language byte.
TEST(TableFormat, VersionByteSelectsTheLevel) {
  struct TCase {
    std::uint8_t Version;
    std::uint8_t Language;
    TXBaseVersion Level;
  };
  // The pairs with 0x03 differ only in the language byte: 0x00 gives level 3 and 0x57 level 4. The
  // last three version bytes name no level and must be refused, even with a language byte that is
  // valid elsewhere.
  const TCase cases[] = {
      {0x03, 0x00, xBaseIII}, {0x03, 0x57, xBaseIV}, {0x83, 0x00, xBaseIII}, {0x8B, 0x57, xBaseIV},
      {0x30, 0x03, xFoxPro},  {0x31, 0x03, xFoxPro}, {0xF5, 0x03, xFoxPro},  {0x02, 0x03, xFoxPro},
      {0x04, 0x00, xBaseVII}, {0x8C, 0x00, xBaseVII}, {0x00, 0x00, xUnknown}, {0x01, 0x57, xUnknown},
      {0x07, 0x57, xUnknown},
  };
  TTempFolder folder;
  for (const TCase& c : cases) {
    const std::string name = folder.File("level.dbf");
    std::vector<std::uint8_t> bytes = TableBytes(c.Version, c.Language, {{"NAME", 'C', 10}}, {"abc"});
    // TableBytes lays out 32-byte descriptors, so the level-7 image replaces its result
    // completely. It holds no records, and its record count stays zero.
    if (c.Level == xBaseVII) {
      // A level-7 header: 68 bytes, one 48-byte descriptor, the name "DBWINUS0".
      bytes.assign(68 + 48 + 1, 0);
      bytes[0] = c.Version;
      // The header size is 68 + 48 + 1 = 117, which puts the terminator at index 116; the record
      // size is 1 + 10 = 11.
      bytes[8] = 117;
      bytes[10] = 11;
      std::memcpy(&bytes[32], "DBWINUS0", 8);
      std::memcpy(&bytes[68], "NAME", 4);
      bytes[68 + 32] = 'C';
      bytes[68 + 33] = 10;
      bytes[116] = 0x0D;
    }
    WriteFileBytes(name, bytes);
    TDbfFile table;
    if (c.Level == xUnknown) {
      // Searching backwards from position 0 can match only at the start, so this tests for a
      // prefix and leaves the rest of the message open.
      EXPECT_EQ(OpenFailure(name).rfind("Invalid DBF file. \"" + name + "\": the version byte", 0), 0u) << int(c.Version);
      continue;
    }
    OpenTable(table, name);
    EXPECT_EQ(table.DbfVersion(), c.Level) << int(c.Version);
    EXPECT_EQ(table.FieldDefs()[0]->FieldName(), "NAME");
    if (c.Level == xBaseVII) {
      // A level-7 table takes its language from the driver name in the header instead of the
      // language byte, which is 0 here; the name leads to code page 1252 and the id 87, which is
      // 0x57.
      EXPECT_EQ(table.LanguageStr(), "DBWINUS0");
      EXPECT_EQ(table.UseCodePage(), 1252);
      EXPECT_EQ(table.FileLangId(), 87);
    } else {
      EXPECT_EQ(table.LanguageStr(), "");
      EXPECT_EQ(table.LanguageId(), c.Language);
    }
  }
}

TEST(TableFormat, TypeLettersMapToDatasetTypesWithCheckedSizes) {
  struct TCase {
    TXBaseVersion Level;
    char Letter;
    int Size, Decimals;
    TFieldType Type;
    int WantSize, WantDecimals;
  };
  // Each row gives a letter with raw sizes and then what must come out. A numeric 25 wide with 30
  // decimals is cut to 20 and 18. Without decimals the width picks the type: 4 digits fit a 16-bit
  // integer, 5 need 32 bits, and 10 need 64, since 9999999999 is beyond 32 bits. Character fields
  // stop at 255 except in FoxPro, and a FoxPro memo keeps a width of 4 while 7 becomes 10.
  const TCase cases[] = {
      {xBaseIV, 'C', 300, 0, ftString, 255, 0},   {xFoxPro, 'C', 300, 0, ftString, 300, 0},
      {xBaseIV, 'c', 10, 3, ftString, 10, 0},     {xBaseIV, 'N', 25, 30, ftFloat, 20, 18},
      {xBaseIV, 'N', 5, 0, ftInteger, 5, 0},      {xBaseIV, 'N', 4, 0, ftSmallint, 4, 0},
      {xBaseIV, 'N', 10, 0, ftLargeint, 10, 0},   {xBaseIV, 'F', 0, 0, ftSmallint, 1, 0},
      {xBaseIV, 'L', 5, 2, ftBoolean, 1, 0},      {xBaseIV, 'D', 3, 0, ftDate, 8, 0},
      {xBaseIV, 'M', 4, 0, ftMemo, 10, 0},        {xFoxPro, 'M', 4, 0, ftMemo, 4, 0},
      {xFoxPro, 'M', 7, 0, ftMemo, 10, 0},        {xBaseIV, 'G', 1, 0, ftDBaseOle, 10, 0},
      {xBaseIV, 'B', 1, 0, ftBlob, 10, 0},        {xFoxPro, 'B', 8, 2, ftFloat, 8, 2},
      {xBaseVII, 'I', 9, 0, ftInteger, 4, 0},     {xBaseVII, '+', 9, 0, ftAutoInc, 4, 0},
      {xBaseIV, '+', 4, 0, ftUnknown, 4, 0},      {xBaseVII, 'O', 3, 0, ftFloat, 8, 0},
      {xBaseVII, '@', 3, 0, ftDateTime, 8, 0},    {xFoxPro, 'T', 3, 0, ftDateTime, 8, 0},
      {xBaseIV, 'T', 3, 0, ftDateTime, 14, 0},    {xFoxPro, 'Y', 3, 0, ftBCD, 8, 4},
      {xFoxPro, '0', 3, 0, ftBytes, 3, 0},        {xBaseIV, 'X', 3, 1, ftUnknown, 3, 1},
  };
  for (const TCase& c : cases) {
    TDbfFieldDefs defs;
    defs.SetDbfVersion(c.Level);
    TDbfFieldDef* field = defs.AddFieldDef();
    // The raw size and decimals go in before the letter, so the values expected below are those
    // that stand once the letter has been applied to them. The level is set even earlier, because
    // the same letter gives different results per level.
    field->SetSize(c.Size);
    field->SetPrecision(c.Decimals);
    field->SetNativeFieldType(c.Letter);
    EXPECT_EQ(field->FieldType(), c.Type) << c.Letter << " level " << int(c.Level);
    EXPECT_EQ(field->Size(), c.WantSize) << c.Letter << " level " << int(c.Level);
    EXPECT_EQ(field->Precision(), c.WantDecimals) << c.Letter << " level " << int(c.Level);
  }
}

TEST(TableFormat, DatasetTypesChooseLettersAndDefaultSizes) {
  struct TCase {
    TXBaseVersion Level;
    TFieldType Type;
    char Letter;
    int Size, Decimals;
  };
  // Only the type is given, so size and decimals are the defaults for that level. A date-time has
  // no single letter: '@' at level 7, 'T' in FoxPro, and at level 4 'D', whose 8 bytes hold a date
  // alone.
  const TCase cases[] = {
      {xBaseIV, ftString, 'C', 30, 0},    {xBaseIV, ftWideString, 'C', 30, 0}, {xBaseIV, ftInteger, 'N', 9, 0},
      {xBaseVII, ftInteger, 'I', 4, 0},   {xBaseIV, ftSmallint, 'N', 4, 0},    {xBaseIV, ftFloat, 'N', 18, 8},
      {xBaseIV, ftLargeint, 'N', 18, 0},  {xBaseIV, ftBoolean, 'L', 1, 0},     {xBaseIV, ftDate, 'D', 8, 0},
      {xBaseIV, ftDateTime, 'D', 8, 0},   {xBaseVII, ftDateTime, '@', 8, 0},  {xFoxPro, ftDateTime, 'T', 8, 0},
      {xFoxPro, ftCurrency, 'Y', 8, 4},   {xBaseVII, ftAutoInc, '+', 4, 0},   {xBaseIV, ftMemo, 'M', 10, 0},
      {xBaseIV, ftBlob, 'B', 10, 0},      {xBaseIV, ftDBaseOle, 'G', 10, 0},
  };
  for (const TCase& c : cases) {
    TDbfFieldDefs defs;
    defs.SetDbfVersion(c.Level);
    const TDbfFieldDef* field = defs.Add("F", c.Type);
    EXPECT_EQ(field->NativeFieldType(), c.Letter) << int(c.Type);
    EXPECT_EQ(field->Size(), c.Size) << int(c.Type);
    EXPECT_EQ(field->Precision(), c.Decimals) << int(c.Type);
  }
  // These definitions never get a level, so they use the default one, which refuses currency
  // although FoxPro accepts it as 'Y'. The message quotes the numeric value of the TFieldType,
  // which makes the order of that enumeration part of the expected text.
  TDbfFieldDefs defs;
  try {
    defs.Add("Price", ftCurrency);
    // FAIL() returns from the test instead of throwing, so the handler below cannot swallow it.
    FAIL() << "currency accepted at level 4";
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Cannot create field \"Price\", VCL field type 7 not supported by DBF.");
  }
  EXPECT_THROW(defs.Add("When", ftTime), EDbfError);
  try {
    defs.Add("Big", ftVariant);
    FAIL() << "variant accepted";
  } catch (const EDbfError& error) {
    EXPECT_STREQ(error.what(), "Cannot create field \"Big\", VCL field type 20 not supported by DBF.");
  }
}

TEST(TableFormat, NamesAreUpperCasedAndCutAndFoxProTextKeepsItsSize) {
  TTempFolder folder;
  for (const TXBaseVersion level : {xBaseIV, xFoxPro, xBaseVII}) {
    const std::string name = folder.File("names.dbf");
    CreateTable(name, level, {{"Name", {ftString, 300}}, {"AVeryLongFieldName", {ftInteger, 0}}});
    // Read before the table is opened, so the byte checks below see what creation wrote.
    const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
    TDbfFile table;
    OpenTable(table, name);
    ASSERT_EQ(table.FieldDefs().Count(), 2) << int(level);
    EXPECT_EQ(table.FieldDefs()[0]->FieldName(), "NAME");
    // Level 7 keeps the whole 18-character name; the other levels cut it to 10.
    EXPECT_EQ(table.FieldDefs()[1]->FieldName(), level == xBaseVII ? "AVERYLONGFIELDNAME" : "AVERYLONGF");
    EXPECT_EQ(table.FieldDefs()[0]->Size(), level == xFoxPro ? 300 : 255);
    EXPECT_EQ(table.FieldDefs()[1]->Offset(), 1 + table.FieldDefs()[0]->Size());
    // FoxPro stores a text size above 255 in two bytes, using the decimals byte as the high one,
    // so a reader that takes only offset 16 would see 44 instead of 300.
    if (level == xFoxPro) {
      // 300 = 44 + 256 x 1, the field's offset stored beside it, the backlink area in the header.
      EXPECT_EQ(bytes[32 + 16], 44);
      EXPECT_EQ(bytes[32 + 17], 1);
      EXPECT_EQ(ReadLE32(bytes.data() + 32 + 32 + 12), 301u);
      EXPECT_EQ(ReadLE16(bytes.data() + 8), 32 + 2 * 32 + 1 + 263);
      // FoxPro writes 0x03 for a table without memo fields (0x02 is FoxBASE).
      EXPECT_EQ(bytes[0], 0x03);
      // Header of 32 + 64 + 1 + 263 = 360 bytes and the end byte; there are no records.
      EXPECT_EQ(bytes.size(), 32u + 64 + 1 + 263 + 1);
    }
  }
}

TEST(TableFormat, FoxProVersionByteFollowsTheFieldTypes) {
  struct TCase {
    std::vector<std::pair<std::string, std::pair<TFieldType, int>>> Fields;
    std::uint8_t Version;
  };
  // A memo alone turns 0x03 into 0xF5, but with a date-time present the byte stays 0x30 whether or
  // not there is a memo. An auto-increment field gives 0x31, also beside a currency field.
  const TCase cases[] = {
      {{{"A", {ftString, 5}}}, 0x03},
      {{{"A", {ftString, 5}}, {"M", {ftMemo, 0}}}, 0xF5},
      {{{"A", {ftDateTime, 0}}}, 0x30},
      {{{"A", {ftDateTime, 0}}, {"M", {ftMemo, 0}}}, 0x30},
      {{{"A", {ftCurrency, 0}}, {"B", {ftAutoInc, 0}}}, 0x31},
  };
  TTempFolder folder;
  for (const TCase& c : cases) {
    const std::string name = folder.File("fox.dbf");
    CreateTable(name, xFoxPro, c.Fields, 3);
    EXPECT_EQ(ReadFileBytes(name)[0], c.Version) << c.Fields.size();
  }
}

TEST(TableFormat, OpeningCorrectsTheRecordCount) {
  TTempFolder folder;
  const std::string name = folder.File("count.dbf");
  std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x57, {{"NAME", 'C', 10}}, {"a", "b", "c", "d"});
  // The header claims five records while the file holds four; the file's length decides. Setting
  // one byte is enough because the count is little-endian and small.
  bytes[4] = 5;
  WriteFileBytes(name, bytes);
  {
    TDbfFile table;
    OpenTable(table, name);
    EXPECT_EQ(table.RecordCount(), 4);
  }
  // Read after the block has destroyed the table, so the corrected count must have reached the
  // file and not just the object.
  EXPECT_EQ(ReadLE32(ReadFileBytes(name).data() + 4), 4u);
}

// A table only read stays as it was, header date and end byte included, in every mode; the first
// change gives it today's date.
TEST(TableFormat, OnlyReadingLeavesTheFileAsItWasAndTheFirstChangeDatesIt) {
  TTempFolder folder;
  for (const TXBaseVersion version : {xBaseIII, xBaseIV, xBaseVII, xFoxPro}) {
    SCOPED_TRACE(static_cast<int>(version));
    const std::string name = folder.File("read.dbf");
    CreateTable(name, version, {{"NAME", {ftString, 10}}});
    std::vector<std::uint8_t> record;
    {
      TDbfFile table;
      OpenTable(table, name);
      // The record size depends on the level's layout, so it is asked from the opened table.
      record.resize(static_cast<std::size_t>(table.RecordSize()));
      table.InitRecord(record.data());
      table.Insert(record.data());
    }
    std::vector<std::uint8_t> bytes = ReadFileBytes(name);
    // A date that is surely not today's: 31 December 1999. With today's date left in the header,
    // neither an unwanted update nor a missing one would show.
    bytes[1] = 99;
    bytes[2] = 12;
    bytes[3] = 31;
    WriteFileBytes(name, bytes);
    // The modes run one after another on the same file, each compared with the same bytes, so a
    // change made in one mode would also show in the next.
    for (const TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen, pfReadOnly}) {
      TDbfFile table;
      OpenTable(table, name, mode);
      EXPECT_EQ(table.ReadRecord(1, record.data()), table.RecordSize());
      table.Close();
      EXPECT_EQ(ReadFileBytes(name), bytes) << "mode " << static_cast<int>(mode);
    }
    {
      TDbfFile table;
      OpenTable(table, name, pfReadWriteOpen);
      table.Insert(record.data());
    }
    const std::vector<std::uint8_t> changed = ReadFileBytes(name);
    // Compares just the three date bytes. It requires that the forged date is gone without
    // checking which date replaced it.
    EXPECT_NE(std::vector<std::uint8_t>(changed.begin() + 1, changed.begin() + 4),
              std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 4));
  }
}

TEST(TableFormat, MissingProductionIndexDropsTheLinkOrAsksForClosing) {
  TTempFolder folder;
  const std::string name = folder.File("linked.dbf");
  for (const bool deleteLink : {true, false}) {
    std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x57, {{"NAME", 'C', 10}}, {"a"});
    // Byte 28 says that a production index belongs to the table. The folder holds no such index,
    // so opening has to ask the handler, which must therefore be set before OpenTable.
    bytes[28] = 1;
    WriteFileBytes(name, bytes);
    TDbfFile table;
    bool asked = false;
    table.SetOnIndexMissing([&](bool& DeleteLink) {
      asked = true;
      // The proposal handed to the handler is to drop the link. Accepting it clears byte 28 and
      // the table stays usable; declining leaves the byte at 1 and sets ForceClose.
      EXPECT_TRUE(DeleteLink);
      DeleteLink = deleteLink;
    });
    OpenTable(table, name);
    EXPECT_TRUE(asked);
    EXPECT_EQ(table.ForceClose(), !deleteLink);
    table.Close();
    EXPECT_EQ(ReadFileBytes(name)[28], deleteLink ? 0 : 1);
  }
}

TEST(TableFormat, ZeroSizesAskForClosingWithoutWriting) {
  TTempFolder folder;
  const std::string name = folder.File("empty.dbf");
  // Offset 8 holds the header size and offset 10 the record size, each two bytes. A zero in either
  // does not raise: opening returns normally and the caller has to look at ForceClose, unlike the
  // wrong sizes in DamagedHeadersAreRefusedCleanly, which raise.
  for (const std::size_t sizeField : {8u, 10u}) {
    std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x57, {{"NAME", 'C', 10}}, {"a"});
    bytes[sizeField] = 0;
    bytes[sizeField + 1] = 0;
    WriteFileBytes(name, bytes);
    TDbfFile table;
    OpenTable(table, name);
    EXPECT_TRUE(table.ForceClose());
    table.Close();
    EXPECT_EQ(ReadFileBytes(name), bytes);
  }
}

// A damaged header opens as far as the format allows or is refused; it never crashes, hangs or
// gets written to.
TEST(TableFormat, DamagedHeadersAreRefusedCleanly) {
  struct TCase {
    const char* What;
    void (*Damage)(std::vector<std::uint8_t>&);
    const char* Outcome;
  };
  // The undamaged image has a header of 32 + 2 x 32 + 1 = 97 bytes, one record of 1 + 10 + 3 = 14
  // and the end byte, 112 in all. The messages follow from that: widening NAME to 200 needs 1 +
  // 200 + 3 = 204 bytes, and a header size of 40 is below the 65 that one descriptor takes. A
  // wrong record count or an oversized record does not prevent opening.
  const TCase cases[] = {
      {"header size below one descriptor", [](auto& b) { b[8] = 40; b[9] = 0; },
       "the header size 40 leaves no room for a field descriptor (at least 65 bytes)"},
      {"header size far beyond the file", [](auto& b) { b[8] = 0xFF; b[9] = 0xFF; },
       "the header size 65535 does not fit the file (112 bytes)"},
      {"empty field name", [](auto& b) { b[32] = 0; }, "field 1 has no name"},
      {"unknown type letter", [](auto& b) { b[32 + 11] = 'X'; }, "field NAME has the type 'X', which no table level knows"},
      {"unknown type byte", [](auto& b) { b[32 + 11] = 0x01; }, "field NAME has the type 0x01, which no table level knows"},
      {"fields wider than the record", [](auto& b) { b[32 + 16] = 200; }, "the fields need 204 bytes, the record size is 14"},
      {"record size 1", [](auto& b) { b[10] = 1; b[11] = 0; }, "the fields need 14 bytes, the record size is 1"},
      {"terminator missing", [](auto& b) { b[32 + 64] = 0; b[8] = 32 + 96 + 1; }, "the header size 129 does not fit the file (112 bytes)"},
      {"absurd record count", [](auto& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; }, "opened"},
      {"record size larger than the fields", [](auto& b) { b[10] = 200; }, "opened"},
      {"truncated descriptors", [](auto& b) { b.resize(50); }, "the header size 97 does not fit the file (50 bytes)"},
      {"file ends inside the sizes", [](auto& b) { b.resize(10); }, "the file holds 10 bytes, fewer than a table header (32)"},
      {"empty file", [](auto& b) { b.clear(); }, "the file is empty"},
      {"version byte 0", [](auto& b) { b[0] = 0; }, "the version byte 0x00 names no table format"},
  };
  TTempFolder folder;
  const std::string name = folder.File("damaged.dbf");
  for (const TCase& c : cases) {
    // Built anew for each case, so the damage does not add up.
    std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x57, {{"NAME", 'C', 10}, {"AGE", 'N', 3}}, {"Anna      42"});
    c.Damage(bytes);
    WriteFileBytes(name, bytes);
    // Refusals name the file and what in its header does not fit.
    const std::string outcome = c.Outcome;
    const bool refused = outcome != "opened" && outcome != "force close";
    EXPECT_EQ(OpenFailure(name), refused ? "Invalid DBF file. \"" + name + "\": " + outcome + "." : outcome) << c.What;
    // Files that open are left out because opening may correct the record count in the header, as
    // OpeningCorrectsTheRecordCount shows; a refused file must keep every byte.
    if (std::string(c.Outcome) != "opened") {
      EXPECT_EQ(ReadFileBytes(name), bytes) << c.What;
    }
  }
}

TEST(TableFormat, LockAndNullFlagFieldsAreRecognised) {
  TTempFolder folder;
  const std::string name = folder.File("special.dbf");
  std::vector<std::uint8_t> bytes =
      TableBytes(0x30, 0x03, {{"A", 'C', 5}, {"_NullFlags", '0', 1}, {"B", 'C', 5}, {"C", 'N', 5}}, {});
  // Offset 18 of a descriptor holds the field's flags, and 0x02 marks it as nullable. A is the
  // first descriptor and C the fourth, with the null-flags field itself second.
  bytes[32 + 18] = 0x02;       // A nullable
  bytes[32 + 3 * 32 + 18] = 0x02;  // C nullable
  WriteFileBytes(name, bytes);
  TDbfFile table;
  OpenTable(table, name);
  ASSERT_NE(table.NullField(), nullptr);
  EXPECT_EQ(table.NullField()->FieldName(), "_NULLFLAGS");
  // Null positions number the nullable fields only, in field order: A gets 0, B is not nullable
  // and gets -1, and C gets 1 although it is the fourth field. Taking the field index as the
  // position would test the wrong bit.
  EXPECT_EQ(table.FieldDefs()[0]->NullPosition(), 0);
  EXPECT_EQ(table.FieldDefs()[2]->NullPosition(), -1);
  EXPECT_EQ(table.FieldDefs()[3]->NullPosition(), 1);
}

TEST(TableFormat, Level7FieldPropertiesGiveDefaultsAndRequiredFlags) {
  TTempFolder folder;
  const std::string name = folder.File("props.dbf");
  // Two fields, then the property block: two entries, the data behind them.
  const int blockStart = 68 + 2 * 48 + 1;
  const int entries = 16;
  const int data = entries + 2 * 15;
  const int headerSize = blockStart + data + 3;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(headerSize), 0);
  bytes[0] = 0x04;
  bytes[8] = static_cast<std::uint8_t>(headerSize);
  bytes[9] = static_cast<std::uint8_t>(headerSize >> 8);
  bytes[10] = 1 + 3 + 4;
  std::memcpy(&bytes[32], "DBWINUS0", 8);
  std::memcpy(&bytes[68], "CODE", 4);
  bytes[68 + 32] = 'C';
  bytes[68 + 33] = 3;
  std::memcpy(&bytes[68 + 48], "ID", 2);
  bytes[68 + 48 + 32] = '+';
  bytes[68 + 48 + 33] = 4;
  bytes[68 + 48 + 42] = 7;  // next auto-increment value
  bytes[blockStart - 1] = 0x0D;
  std::uint8_t* block = &bytes[static_cast<std::size_t>(blockStart)];
  // A third entry would fill bytes 46 to 60 of the block, which ends after 49, so reading must
  // stop at the header's end instead of trusting the count. The two real entries must still take
  // effect.
  block[0] = 3;  // three entries, the last one pointing outside the header
  block[2] = entries;
  std::uint8_t* entry = block + entries;
  // Offset 2 of an entry is the field number, counted from 1, and offset 4 the kind of property: 4
  // for a default, 1 for required. The default's bytes are found through offset 11, counted from
  // the start of the block, and their length is at offset 13.
  entry[2] = 1;  // field 1: default "XYZ"
  entry[4] = 4;
  entry[11] = static_cast<std::uint8_t>(data);
  entry[13] = 3;
  entry += 15;
  entry[2] = 1;  // field 1: required
  entry[4] = 1;
  std::memcpy(block + data, "XYZ", 3);
  WriteFileBytes(name, bytes);

  TDbfFile table;
  OpenTable(table, name);
  ASSERT_EQ(table.FieldDefs().Count(), 2);
  const TDbfFieldDef* code = table.FieldDefs()[0];
  EXPECT_TRUE(code->Required());
  ASSERT_TRUE(code->HasDefault());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(code->DefaultBuf()), 3), "XYZ");
  EXPECT_TRUE(table.AutoIncPresent());
  EXPECT_EQ(table.FieldDefs()[1]->AutoInc(), 7);

  // The default goes into the initial record; the auto-increment field starts as zero bytes.
  std::vector<std::uint8_t> record(8, 0xEE);
  table.InitRecord(record.data());
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin(), record.begin() + 4),
            (std::vector<std::uint8_t>{' ', 'X', 'Y', 'Z'}));
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 4, record.end()), std::vector<std::uint8_t>(4, 0));
}

TEST(TableFormat, CreatingRejectsTablesTheFormatCannotHold) {
  TTempFolder folder;
  const std::string name = folder.File("big.dbf");
  struct TCase {
    int Fields;
    int Size;
    const char* Message;
  };
  // Each limit is hit alone. 300 fields of 255 make a record of 76501 bytes, more than the 65535
  // its two-byte size can hold. 2100 fields of 1 make a small record, but their header needs 32 +
  // 2100 x 32 + 1 = 67233 bytes, although the field count is within 4095.
  const TCase cases[] = {
      {0, 10, "Invalid field count: 0 (must be between 1 and 4095)."},
      {300, 255, "Cannot create table: the fields exceed the size limits of the DBF format."},
      {2100, 1, "Cannot create table: the fields exceed the size limits of the DBF format."},
  };
  for (const TCase& c : cases) {
    TDbfFile table;
    table.SetFileName(name);
    table.SetMode(pfExclusiveCreate);
    // Open comes before the definitions are known; the limits are checked in FinishCreate, which
    // is why only that call is inside the try.
    table.Open();
    TDbfFieldDefs defs;
    for (int i = 0; i < c.Fields; ++i) defs.Add("F" + std::to_string(i), ftString, c.Size);
    try {
      table.FinishCreate(defs, 512);
      FAIL() << c.Fields;
    } catch (const EDbfError& error) {
      EXPECT_STREQ(error.what(), c.Message);
    }
  }
}

TEST(TableFormat, DefinitionsFromAndToTheDatasetBase) {
  TFieldDefs source;
  source.Add("Preis", ftFloat, 0, true);
  source.Add("Name", ftString, 300);
  source.Add("Betrag", ftCurrency, 0);
  TDbfFieldDefs defs;
  TDbfFieldDef* price = defs.AddFieldDef();
  price->AssignDb(source.Items(0));
  // A definition keeps the case of its source name; upper case appears once a created table is
  // read back, as in NamesAreUpperCasedAndCutAndFoxProTextKeepsItsSize.
  EXPECT_EQ(price->FieldName(), "Preis");
  EXPECT_EQ(price->NativeFieldType(), 'N');
  EXPECT_EQ(price->Size(), 18);
  EXPECT_EQ(price->Precision(), 8);
  EXPECT_TRUE(price->Required());
  // CopyFrom records the index of the source field.
  EXPECT_EQ(price->CopyFrom(), 0);
  TDbfFieldDef* name = defs.AddFieldDef();
  name->AssignDb(source.Items(1));
  EXPECT_EQ(name->Size(), 255);
  EXPECT_EQ(name->CopyFrom(), 1);
  // The definitions have the default level, which has no currency type. The pointer in name is
  // used again below, so adding a definition must not move the earlier ones.
  EXPECT_THROW(defs.AddFieldDef()->AssignDb(source.Items(2)), EDbfError);

  TFieldDef back;
  // Set beforehand to show that AssignTo replaces the attributes instead of adding to them.
  back.SetAttributes(faReadonly);
  name->AssignTo(back);
  EXPECT_EQ(back.Name(), "Name");
  EXPECT_EQ(back.DataType(), ftString);
  EXPECT_EQ(back.Size(), 255);
  EXPECT_FALSE(back.Required());
  EXPECT_EQ(back.Attributes(), 0u);
}

// A binary field whose descriptor gives it fewer bytes than its layout needs (a 'T' date-time 0
// or 2 wide, an 'I' 2 wide) takes only those bytes in the record: a new record's image, reading
// and writing stay inside them, and the field holds no value.
TEST(TableFormat, BinaryFieldsNarrowerThanTheirLayoutStayInsideTheirBytes) {
  TTempFolder folder;
  const std::string name = folder.File("narrow.dbf");
  for (int width : {0, 2}) {
    WriteFileBytes(name, TableBytes(0x03, 0x57, {{"STAMP", 'T', width}, {"NUM", 'I', 2}, {"TAIL", 'C', 1}},
                                    {std::string(static_cast<std::size_t>(width), '\x01') + "\x01\x02" + "z"}));
    TDbfFile table;
    OpenTable(table, name);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    // The record must be laid out with the descriptor's widths: 4 bytes for width 0 and 6 for
    // width 2.
    ASSERT_EQ(record.size(), static_cast<std::size_t>(1 + width + 2 + 1));
    table.InitRecord(record.data());
    EXPECT_EQ(record.back(), ' ') << width;
    ASSERT_EQ(table.ReadRecord(1, record.data()), table.RecordSize());
    double stamp = 0;
    std::int32_t number = 0;
    EXPECT_FALSE(table.GetFieldData(0, ftDateTime, record.data(), &stamp, false)) << width;
    EXPECT_FALSE(table.GetFieldData(1, ftInteger, record.data(), &number, false)) << width;
    const std::int32_t value = 7;
    // For width 2, NUM takes bytes 3 and 4 and TAIL byte 5. Storing the full four-byte integer
    // would cover 3 to 6, overwriting the 'z' and running one byte past the six-byte record.
    table.SetFieldData(1, ftInteger, &value, record.data(), true);
    EXPECT_EQ(record.back(), 'z') << width;
  }
}

// A lock or null-flags field whose descriptor gives it fewer bytes than its type's size
// (damage) is ordinary data: stamping or flagging it would write past its bytes.
TEST(TableFormat, BookkeepingFieldsNarrowerThanTheirTypeAreOrdinaryData) {
  TTempFolder folder;
  const std::string lock = folder.File("lock.dbf");
  WriteFileBytes(lock, TableBytes(0x03, 0x57, {{"NAME", 'C', 2}, {"_DBASELOCK", 'D', 2}}, {"ab12"}));
  {
    TDbfFile table;
    OpenTable(table, lock);
    // A null LockField means the table does no lock stamping, so the two bytes of the field are
    // left to ordinary data.
    EXPECT_EQ(table.LockField(), nullptr);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    table.InitRecord(record.data());
    // The file already holds one record, so the new one gets number 2.
    EXPECT_EQ(table.Insert(record.data()), 2);
  }
  const std::string nulls = folder.File("nulls.dbf");
  WriteFileBytes(nulls, TableBytes(0x30, 0x03, {{"TAIL", 'C', 1}, {"_NullFlags", 'L', 0}}, {"z"}));
  TDbfFile table;
  OpenTable(table, nulls);
  EXPECT_EQ(table.NullField(), nullptr);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  // The deletion mark and TAIL are the whole record, as the flags field is 0 wide. Treated as real
  // null flags, it would have its first byte at index 2, behind the end of the buffer.
  ASSERT_EQ(record.size(), 2u);
  table.InitRecord(record.data());
  EXPECT_EQ(record[1], ' ');
}
