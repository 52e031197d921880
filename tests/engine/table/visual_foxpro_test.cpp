#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"
#include "engine/table/table_header_layout.h"
#include "platform/db/date_time.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace table_layout;

// One column of a Visual FoxPro table as its descriptor holds it.
struct TFoxColumn {
  std::string Name;
  char Letter;
  int Size;
  int Decimals = 0;
  std::uint8_t Flags = 0;
  std::uint32_t NextAutoInc = 0;
};

// The bytes of a Visual FoxPro table as Visual FoxPro lays it out: descriptors with offsets,
// flags and counters, the 263-byte backlink, records given whole (deletion flag included).
Bytes FoxTableBytes(std::uint8_t Version, const std::vector<TFoxColumn>& Columns, const std::vector<Bytes>& Records) {
  int recordSize = 1;
  for (const TFoxColumn& column : Columns) recordSize += column.Size;
  const int headerSize = 32 + 32 * static_cast<int>(Columns.size()) + 1 + 263;
  Bytes bytes(static_cast<std::size_t>(headerSize), 0);
  bytes[0] = Version;
  bytes[1] = 120;
  bytes[2] = 1;
  bytes[3] = 1;
  WriteLE32(bytes.data() + 4, static_cast<std::uint32_t>(Records.size()));
  WriteLE16(bytes.data() + 8, static_cast<std::uint16_t>(headerSize));
  WriteLE16(bytes.data() + 10, static_cast<std::uint16_t>(recordSize));
  bytes[29] = 0x03;
  int offset = 1;
  for (std::size_t i = 0; i < Columns.size(); ++i) {
    std::uint8_t* d = bytes.data() + 32 + 32 * i;
    std::memcpy(d, Columns[i].Name.data(), std::min<std::size_t>(Columns[i].Name.size(), 10));
    d[11] = static_cast<std::uint8_t>(Columns[i].Letter);
    WriteLE32(d + 12, static_cast<std::uint32_t>(offset));
    d[16] = static_cast<std::uint8_t>(Columns[i].Size);
    d[17] = static_cast<std::uint8_t>(Columns[i].Decimals);
    d[18] = Columns[i].Flags;
    // Visual FoxPro leaves other bytes here in fields without a counter.
    WriteLE32(d + 19, Columns[i].NextAutoInc != 0 ? Columns[i].NextAutoInc : 0x01000000u);
    d[23] = 1;
    offset += Columns[i].Size;
  }
  bytes[32 + 32 * Columns.size()] = 0x0D;
  for (const Bytes& record : Records) {
    EXPECT_EQ(record.size(), static_cast<std::size_t>(recordSize));
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  bytes.push_back(0x1A);
  return bytes;
}

Bytes Text(const std::string& Value) { return Bytes(Value.begin(), Value.end()); }
Bytes Le32(std::uint32_t Value) {
  Bytes b(4);
  WriteLE32(b.data(), Value);
  return b;
}
Bytes Le64(std::uint64_t Value) {
  Bytes b(8);
  WriteLE64(b.data(), Value);
  return b;
}
// A varchar of Size bytes holding Value shorter than the field: zeros, then the length.
Bytes ShortVar(const std::string& Value, int Size) {
  Bytes b(static_cast<std::size_t>(Size), 0);
  std::memcpy(b.data(), Value.data(), Value.size());
  b.back() = static_cast<std::uint8_t>(Value.size());
  return b;
}
Bytes Record(std::initializer_list<Bytes> Parts) {
  Bytes record{' '};
  for (const Bytes& part : Parts) record.insert(record.end(), part.begin(), part.end());
  return record;
}

// Fields as vfp.dbf of php-xbase has them: a nullable varchar takes its varlength bit, then its
// null bit; a varbinary only a varlength bit; nullable numbers a null bit each; the
// auto-increment integer none.
const std::vector<TFoxColumn> kColumns = {
    {"NAME", 'C', 6},
    {"VARCHAR", 'V', 6, 0, kFoxNullable},          // bits 0 (varlength), 1 (null)
    {"VARBIN", 'Q', 4, 0, kFoxBinary},             // bit 2 (varlength)
    {"AMOUNT", 'Y', 8, 4, kFoxNullable},           // bit 3
    {"STAMP", 'T', 8},
    {"RATE", 'B', 8, 2},
    {"COUNT", 'I', 4, 0, kFoxNullable},            // bit 4
    {"AI", 'I', 4, 0, kFoxAutoInc | kFoxBinary, 4},
    {"_NullFlags", '0', 1, 0, kFoxSystem | kFoxBinary},
};

Bytes TestTable() {
  return FoxTableBytes(0x32, kColumns,
                       {
                           // "qwe" shorter than its field, a varbinary filling its field, nothing null.
                           Record({Text("Groot "), ShortVar("qwe", 6), Text("\xAB\xCD\xEF\x01"), Le64(12'000),
                                   Le32(2'440'588), Le32(3'661'000), Le64(0x4002666666666666ull), Le32(7),
                                   Le32(1), {0x01}}),
                           // Null varchar, amount and count (their bytes as other writers leave them).
                           Record({Text("Rocket"), ShortVar("", 6), ShortVar("\x12", 4), Le64(99), Le32(0), Le32(0),
                                   Le64(0), Le32(5), Le32(2), {0x1F}}),
                           // An empty varchar is empty, not null; a full-width one has no length byte.
                           Record({Text("Star  "), Text("abcdef"), ShortVar("", 4), Le64(0), Le32(0), Le32(0),
                                   Le64(0), Le32(0), Le32(3), {0x04}}),
                       });
}

std::string StringValue(const TDbfFile& Table, int Column, const std::uint8_t* Record, bool* Present = nullptr) {
  std::string text(static_cast<std::size_t>(Table.FieldDefs()[Column]->Size()) + 1, '\0');
  const bool present = Table.GetFieldData(Column, ftString, Record, text.data(), false);
  if (Present != nullptr) *Present = present;
  text.resize(std::strlen(text.c_str()));
  return text;
}

}  // namespace

TEST(VisualFoxPro, EveryTypeReadsWithItsNullAndVarlengthBits) {
  TTempFolder folder;
  const std::string name = folder.File("vfp.dbf");
  WriteFileBytes(name, TestTable());
  TDbfFile table;
  OpenTable(table, name, pfReadOnly);
  ASSERT_EQ(table.DbfVersion(), xFoxPro);
  const TDbfFieldDefs& defs = table.FieldDefs();
  ASSERT_EQ(defs.Count(), 9);
  struct TExpected {
    TFieldType Type;
    std::int32_t VarLengthBit;
    std::int32_t NullBit;
  };
  const TExpected expected[] = {{ftString, -1, -1}, {ftString, 0, 1}, {ftVarBytes, 2, -1}, {ftBCD, -1, 3},
                                {ftDateTime, -1, -1}, {ftFloat, -1, -1}, {ftInteger, -1, 4}, {ftAutoInc, -1, -1},
                                {ftBytes, -1, -1}};
  for (int i = 0; i < defs.Count(); ++i) {
    EXPECT_EQ(defs[i]->FieldType(), expected[i].Type) << defs[i]->FieldName();
    EXPECT_EQ(defs[i]->VarLengthPosition(), expected[i].VarLengthBit) << defs[i]->FieldName();
    EXPECT_EQ(defs[i]->NullPosition(), expected[i].NullBit) << defs[i]->FieldName();
  }
  EXPECT_TRUE(table.AutoIncPresent());
  EXPECT_EQ(defs[7]->AutoInc(), 4);
  EXPECT_EQ(table.NullField(), defs[8]);

  Bytes record(static_cast<std::size_t>(table.RecordSize()));
  struct TRow {
    std::string Varchar;
    bool VarcharPresent;
    std::string Varbin;
    bool AmountPresent;
    std::int32_t Count;
    bool CountPresent;
    std::int32_t Ai;
  };
  const TRow rows[] = {{"qwe", true, "\xAB\xCD\xEF\x01", true, 7, true, 1},
                       {"", false, "\x12", false, 0, false, 2},
                       {"abcdef", true, "", true, 0, true, 3}};
  for (std::int32_t recNo = 1; recNo <= 3; ++recNo) {
    const TRow& row = rows[recNo - 1];
    ASSERT_EQ(table.ReadRecord(recNo, record.data()), table.RecordSize());
    bool present = false;
    EXPECT_EQ(StringValue(table, 1, record.data(), &present), row.Varchar) << recNo;
    EXPECT_EQ(present, row.VarcharPresent) << recNo;
    EXPECT_EQ(table.GetFieldData(1, ftString, record.data(), nullptr, false), row.VarcharPresent) << recNo;
    Bytes varbin(5, 0xEE);
    EXPECT_TRUE(table.GetFieldData(2, ftVarBytes, record.data(), varbin.data(), false));
    EXPECT_EQ(table.VarLength(*defs[2], record.data()), static_cast<std::int32_t>(row.Varbin.size())) << recNo;
    EXPECT_EQ(std::string(varbin.begin(), varbin.begin() + static_cast<long>(row.Varbin.size())), row.Varbin);
    EXPECT_EQ(table.GetFieldData(3, ftBCD, record.data(), nullptr, false), row.AmountPresent) << recNo;
    std::int32_t count = -1;
    EXPECT_EQ(table.GetFieldData(6, ftInteger, record.data(), &count, false), row.CountPresent) << recNo;
    if (row.CountPresent) {
      EXPECT_EQ(count, row.Count);
    }
    std::int32_t ai = 0;
    EXPECT_TRUE(table.GetFieldData(7, ftAutoInc, record.data(), &ai, false));
    EXPECT_EQ(ai, row.Ai);
  }
  ASSERT_EQ(table.ReadRecord(1, record.data()), table.RecordSize());
  double amount = 0, rate = 0;
  TDateTime stamp = 0;
  EXPECT_TRUE(table.GetFieldData(3, ftCurrency, record.data(), &amount, false));
  EXPECT_DOUBLE_EQ(amount, 1.2);
  EXPECT_TRUE(table.GetFieldData(4, ftDateTime, record.data(), &stamp, false));
  EXPECT_NEAR(stamp, *TryEncodeDate(1970, 1, 1) + *TryEncodeTime(1, 1, 1, 0), 1e-9);
  EXPECT_TRUE(table.GetFieldData(5, ftFloat, record.data(), &rate, false));
  EXPECT_DOUBLE_EQ(rate, 2.3);
}

// Appending writes varchars with their length and bit, nulls as bits, and the next counter value
// into the record and the descriptor, as Visual FoxPro does.
TEST(VisualFoxPro, AppendedRecordsCarryVarlengthNullBitsAndTheCounter) {
  TTempFolder folder;
  const std::string name = folder.File("vfp.dbf");
  WriteFileBytes(name, TestTable());
  Bytes appended;
  {
    TDbfFile table;
    OpenTable(table, name, pfReadWriteOpen);
    Bytes record(static_cast<std::size_t>(table.RecordSize()));
    table.InitRecord(record.data());
    table.SetFieldData(0, ftString, "Drax", record.data(), false);
    table.SetFieldData(1, ftString, "hi ", record.data(), false);
    table.SetFieldData(2, ftVarBytes, "\x01\x02\x03\x04", record.data(), false);
    const double amount = 2.5;
    table.SetFieldData(3, ftCurrency, &amount, record.data(), false);
    table.SetFieldData(6, ftInteger, nullptr, record.data(), false);
    EXPECT_EQ(table.Insert(record.data()), 4);
    table.InitRecord(record.data());
    table.SetFieldData(1, ftString, "sixsix", record.data(), false);
    EXPECT_EQ(table.Insert(record.data()), 5);
  }
  const Bytes bytes = ReadFileBytes(name);
  const std::size_t headerSize = ReadLE16(bytes.data() + 8);
  const std::size_t recordSize = ReadLE16(bytes.data() + 10);
  // The counter went on from 4 by its step; the descriptor holds the next one.
  EXPECT_EQ(ReadLE32(bytes.data() + 32 + 7 * 32 + 19), 6u);
  auto recordBytes = [&](int RecNo) {
    const auto* start = bytes.data() + headerSize + (RecNo - 1) * recordSize;
    return Bytes(start, start + recordSize);
  };
  const Bytes fourth = recordBytes(4);
  EXPECT_EQ(Bytes(fourth.begin() + 7, fourth.begin() + 13), ShortVar("hi ", 6));
  EXPECT_EQ(Bytes(fourth.begin() + 13, fourth.begin() + 17), Text("\x01\x02\x03\x04"));
  EXPECT_EQ(ReadLE64(fourth.data() + 17), 25'000u);
  EXPECT_EQ(ReadLE32(fourth.data() + 1 + 6 + 6 + 4 + 8 + 8 + 8 + 4), 4u);
  // varchar short (bit 0), not null; varbinary full (bit 2 clear); count null (bit 4).
  EXPECT_EQ(fourth.back(), 0x11);
  const Bytes fifth = recordBytes(5);
  EXPECT_EQ(Bytes(fifth.begin() + 7, fifth.begin() + 13), Text("sixsix"));
  EXPECT_EQ(fifth.back() & 0x03, 0x00);
  EXPECT_EQ(ReadLE32(fifth.data() + 1 + 6 + 6 + 4 + 8 + 8 + 8 + 4), 5u);

  TDbfFile table;
  OpenTable(table, name, pfReadOnly);
  Bytes record(static_cast<std::size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(4, record.data()), table.RecordSize());
  EXPECT_EQ(StringValue(table, 1, record.data()), "hi ");
  EXPECT_FALSE(table.GetFieldData(6, ftInteger, record.data(), nullptr, false));
}

// A new level-25 table is FoxPro 2 unless a field needs Visual FoxPro; a Visual FoxPro table has
// 4-byte memo fields and, when a field needs a bit, the "_NullFlags" field behind the others.
TEST(VisualFoxPro, NewTablesGetTheVersionAndLayoutVisualFoxProWrites) {
  struct TCase {
    const char* What;
    std::vector<TColumn> Fields;  // letters; Decimals stands for the descriptor flags here
    std::uint8_t Version;
    int MemoSize;
    int NullFlagsSize;
  };
  const TCase cases[] = {
      {"text", {{"A", 'C', 5}}, 0x03, 0, 0},
      {"text and memo", {{"A", 'C', 5}, {"M", 'M', 10}}, 0xF5, 10, 0},
      {"date-time and memo", {{"A", 'T', 8}, {"M", 'M', 10}}, 0x30, 4, 0},
      {"nullable text", {{"A", 'C', 5, kFoxNullable}}, 0x30, 0, 1},
      {"auto-increment", {{"A", 'I', 4, kFoxAutoInc}}, 0x31, 0, 0},
      {"varchar beside auto-increment", {{"A", 'I', 4, kFoxAutoInc}, {"V", 'V', 10}}, 0x32, 0, 1},
      {"nine bits", {{"V", 'V', 10, kFoxNullable}, {"Q", 'Q', 10, kFoxNullable}, {"W", 'W', 4, kFoxNullable},
                     {"Y", 'Y', 8, kFoxNullable}, {"B", 'B', 8, kFoxNullable}, {"I", 'I', 4, kFoxNullable},
                     {"M", 'M', 4, kFoxNullable}}, 0x32, 4, 2},
  };
  TTempFolder folder;
  for (const TCase& c : cases) {
    const std::string name = folder.File("new.dbf");
    {
      TDbfFile table;
      table.SetFileName(name);
      table.SetMode(pfExclusiveCreate);
      table.SetDbfVersion(xFoxPro);
      table.SetFileLangId(3);
      table.Open();
      TDbfFieldDefs defs;
      defs.SetDbfVersion(xFoxPro);
      for (const TColumn& column : c.Fields) {
        TDbfFieldDef* def = defs.AddFieldDef();
        def->SetFieldName(column.Name);
        def->SetFoxFlags(static_cast<std::uint8_t>(column.Decimals));
        def->SetNativeFieldType(column.Letter);
        def->SetSize(column.Size);
      }
      table.FinishCreate(defs, 64);
    }
    const Bytes bytes = ReadFileBytes(name);
    EXPECT_EQ(bytes[0], c.Version) << c.What;
    const std::size_t fields = c.Fields.size() + (c.NullFlagsSize > 0 ? 1 : 0);
    EXPECT_EQ(ReadLE16(bytes.data() + 8), 32 + 32 * fields + 1 + 263) << c.What;
    for (std::size_t i = 0; i < c.Fields.size(); ++i) {
      const std::uint8_t* d = bytes.data() + 32 + 32 * i;
      if (d[11] == 'M') {
        EXPECT_EQ(d[16], c.MemoSize) << c.What;
      }
      EXPECT_EQ(d[18], c.Fields[i].Decimals) << c.What;
      if ((d[18] & kFoxAutoInc) != 0) {
        EXPECT_EQ(ReadLE32(d + 19), 1u) << c.What;
        EXPECT_EQ(d[23], 1) << c.What;
      }
    }
    if (c.NullFlagsSize > 0) {
      const std::uint8_t* d = bytes.data() + 32 + 32 * c.Fields.size();
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(d)), "_NullFlags") << c.What;
      EXPECT_EQ(d[11], '0') << c.What;
      EXPECT_EQ(d[16], c.NullFlagsSize) << c.What;
      EXPECT_EQ(d[18], kFoxSystem | kFoxBinary) << c.What;
    }
    TDbfFile table;
    OpenTable(table, name, pfReadOnly);
    EXPECT_EQ(table.FieldDefs().Count(), static_cast<int>(fields)) << c.What;
    // 0x03 is also dBase IV's mark: the backlink area says that FoxPro wrote it.
    EXPECT_EQ(table.DbfVersion(), xFoxPro) << c.What;
  }
}

// Dataset types that only Visual FoxPro can store choose its types: a counter is an 'I' field
// that counts (a '+' would be no type at all when read again), binary data a memo kept without
// translation (a level-25 'B' is a double).
TEST(VisualFoxPro, AutoIncAndBlobFieldsAreDefinedAsVisualFoxProHasThem) {
  TTempFolder folder;
  const std::string name = folder.File("kinds.dbf");
  CreateTable(name, xFoxPro, {{"ID", {ftAutoInc, 0}}, {"DATA", {ftBlob, 0}}, {"NAME", {ftString, 10}}}, 3);
  const Bytes bytes = ReadFileBytes(name);
  EXPECT_EQ(bytes[0], 0x31);
  EXPECT_EQ(bytes[32 + 11], 'I');
  EXPECT_EQ(bytes[32 + 18], kFoxAutoInc | kFoxBinary);
  EXPECT_EQ(bytes[64 + 11], 'M');
  EXPECT_EQ(bytes[64 + 16], 4);
  EXPECT_EQ(bytes[64 + 18], kFoxBinary);
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  EXPECT_EQ(table.FieldDefs()[0]->FieldType(), ftAutoInc);
  EXPECT_EQ(table.FieldDefs()[1]->FieldType(), ftBlob);
  EXPECT_TRUE(table.FieldDefs()[1]->IsBinary());
  Bytes record(static_cast<std::size_t>(table.RecordSize()));
  for (std::int32_t expected = 1; expected <= 2; ++expected) {
    table.InitRecord(record.data());
    table.Insert(record.data());
    std::int32_t id = 0;
    EXPECT_TRUE(table.GetFieldData(0, ftAutoInc, record.data(), &id, false));
    EXPECT_EQ(id, expected);
  }
}

// dbftool shows each field as its descriptor has it, with its bits in "_NullFlags", and writes
// a Visual FoxPro memo field as a 4-byte block number (python-dbf refuses 10 bytes there).
TEST(VisualFoxPro, DbftoolShowsTheStoredFieldsAndCreatesFourByteMemos) {
  TTempFolder folder;
  const std::string name = folder.File("vfp.dbf");
  WriteFileBytes(name, TestTable());
  const TProcessResult info = RunProcess(BuiltTool("dbftool") + " info " + name + " 2>&1");
  EXPECT_EQ(info.Status, 0);
  EXPECT_NE(info.Out.find("fields: 9\n"
                          "NAME C 6 0\n"
                          "VARCHAR V 6 0 varlength=0 null=1\n"
                          "VARBIN Q 4 0 varlength=2 binary\n"
                          "AMOUNT Y 8 4 null=3\n"
                          "STAMP T 8 0\n"
                          "RATE B 8 2\n"
                          "COUNT I 4 0 null=4\n"
                          "AI I 4 0 binary autoinc=4/1\n"
                          "_NULLFLAGS 0 1 0 system binary\n"),
            std::string::npos)
      << info.Out;

  const std::string created = folder.File("v.dbf");
  const TProcessResult create = RunProcess(BuiltTool("dbftool") + " create " + created +
                                           " --level 25 NAME:C:20 STAMP:datetime NOTE:M TAG:V:8:null 2>&1");
  ASSERT_EQ(create.Status, 0) << create.Out;
  const Bytes bytes = ReadFileBytes(created);
  EXPECT_EQ(bytes[0], 0x32);
  EXPECT_EQ(bytes[32 + 2 * 32 + 11], 'M');
  EXPECT_EQ(bytes[32 + 2 * 32 + 16], 4);
  EXPECT_EQ(bytes[32 + 3 * 32 + 18], kFoxNullable);
  EXPECT_EQ(ReadLE16(bytes.data() + 10), 1 + 20 + 8 + 4 + 8 + 1);
}

// A copy of a Visual FoxPro table holds what the table holds: the same kinds of fields, the
// varchars with their lengths, the nulls, the counters' numbers, the language driver.
TEST(VisualFoxPro, CopiesKeepEveryValueNullAndCounter) {
  TTempFolder folder;
  const std::string name = folder.File("vfp.dbf");
  const std::string copy = folder.File("copy.dbf");
  WriteFileBytes(name, TestTable());
  const std::string tool = BuiltTool("dbftool");
  ASSERT_EQ(RunProcess(tool + " copy " + name + " " + copy + " 2>&1").Status, 0);
  EXPECT_EQ(RunProcess(tool + " dump " + copy + " 2>&1").Out, RunProcess(tool + " dump " + name + " 2>&1").Out);
  const std::string infoOf = RunProcess(tool + " info " + name).Out;
  const std::string infoOfCopy = RunProcess(tool + " info " + copy).Out;
  EXPECT_EQ(infoOfCopy.substr(infoOfCopy.find("language driver")), infoOf.substr(infoOf.find("language driver")));
  const Bytes original = ReadFileBytes(name);
  const Bytes copied = ReadFileBytes(copy);
  const std::size_t headerSize = ReadLE16(original.data() + 8);
  const std::size_t recordSize = ReadLE16(original.data() + 10);
  ASSERT_EQ(ReadLE16(copied.data() + 8), headerSize);
  ASSERT_EQ(ReadLE16(copied.data() + 10), recordSize);
  for (std::size_t recNo = 1; recNo <= 3; ++recNo) {
    const std::size_t flags = headerSize + recNo * recordSize - 1;
    EXPECT_EQ(copied[flags], original[flags]) << recNo;
  }
}

// check reports a varchar whose length byte claims more than the field holds; reading takes the
// room there is.
TEST(VisualFoxPro, CheckReportsAVarcharLengthBeyondItsField) {
  TTempFolder folder;
  const std::string name = folder.File("vfp.dbf");
  Bytes bytes = TestTable();
  const std::size_t headerSize = ReadLE16(bytes.data() + 8);
  const std::size_t recordSize = ReadLE16(bytes.data() + 10);
  WriteFileBytes(name, bytes);
  EXPECT_EQ(RunProcess(BuiltTool("dbftool") + " check " + name + " 2>&1").Out, "ok\n");
  bytes[headerSize + 1 + 6 + 5] = 9;  // record 1: VARCHAR (6 bytes, "qwe") says 9
  ASSERT_LT(headerSize + recordSize, bytes.size());
  WriteFileBytes(name, bytes);
  const TProcessResult check = RunProcess(BuiltTool("dbftool") + " check " + name + " 2>&1");
  EXPECT_EQ(check.Status, 1);
  EXPECT_EQ(check.Out, name + ": record 1 field VARCHAR: the varchar's length byte says 9, the field holds at most 5\n");
  TDbfFile table;
  OpenTable(table, name, pfReadOnly);
  Bytes record(recordSize);
  ASSERT_EQ(table.ReadRecord(1, record.data()), table.RecordSize());
  EXPECT_EQ(table.VarLength(*table.FieldDefs()[1], record.data()), 5);
  EXPECT_EQ(StringValue(table, 1, record.data()), "qwe");
}
