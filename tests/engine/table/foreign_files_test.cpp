/*
 * Builds dBASE and FoxPro tables, most of them byte by byte, and checks that the table engine
 * reads and writes their fields in the right place and form. A typical test puts a file in a
 * temporary folder, opens it through `TDbfFile`, fetches a record into a raw byte buffer and asks
 * for single fields by column index. Writes go the other way: `InitRecord` prepares the buffer,
 * `SetFieldData` fills columns, and the result is checked in the buffer, in the file's bytes or by
 * reading it again. Column indexes count from 0, record numbers from 1, and byte 0 of a record
 * buffer precedes the first field.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Pads on the left, as numbers are stored. Text must not be longer than Width: the subtraction is
// unsigned and would wrap to a huge count. The same holds for `Left`, which pads on the right as
// character fields do.
std::string Right(const std::string& Text, std::size_t Width) { return std::string(Width - Text.size(), ' ') + Text; }
std::string Left(const std::string& Text, std::size_t Width) { return Text + std::string(Width - Text.size(), ' '); }

std::string Text(const TDbfFile& Table, int Column, const std::vector<std::uint8_t>& Record) {
  // One byte more than the field's size leaves room for the terminating zero that the return
  // statement relies on to find the end of the text.
  std::vector<char> value(static_cast<std::size_t>(Table.FieldDefs().GetItem(Column)->Size()) + 1);
  Table.GetFieldData(Column, ftString, Record.data(), value.data(), true);
  return value.data();
}

double Number(const TDbfFile& Table, int Column, const std::vector<std::uint8_t>& Record) {
  double value = 0;
  // The expectation also fails when the field holds no value. It does not stop the test, so the
  // caller then goes on with whatever is in value, 0 if the call stored nothing.
  EXPECT_TRUE(Table.GetFieldData(Column, ftFloat, Record.data(), &value, true));
  return value;
}

std::vector<std::uint8_t> ReadRecord(TDbfFile& Table, std::int32_t RecNo) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  EXPECT_EQ(Table.ReadRecord(RecNo, record.data()), Table.RecordSize());
  return record;
}

// Columns as GDAL and shapelib write decimal numbers (24 and 30 wide), text between them, and a
// Clipper-style 300-character field (size 44, decimals byte 1).
const std::vector<TColumn> kWideColumns = {
    {"VAL", 'N', 24, 15}, {"NAME", 'C', 10}, {"AMT", 'N', 30, 10}, {"NOTE", 'C', 300, 1}, {"TAIL", 'C', 3}};

// Gives 24 + 10 + 30 + 300 + 3 = 367 characters, one less than the stored record, whose leading
// deletion flag is not part of this text.
std::string WideRecord(const std::string& Val, const std::string& Name, const std::string& Amt,
                       const std::string& Note, const std::string& Tail) {
  return Right(Val, 24) + Left(Name, 10) + Right(Amt, 30) + Left(Note, 300) + Left(Tail, 3);
}

}  // namespace

// Fields wider than the engine's own keep every later field in its place, for reading and for
// appending, and numbers read as far as they are numbers.
TEST(ForeignFiles, StoredSizesPlaceEveryField) {
  TTempFolder folder;
  const std::string name = folder.File("wide.dbf");
  // Filling all 300 characters shows a field cut to 44, its plain size byte: the full size is 1 *
  // 256 + 44, with the decimals byte as the high part.
  const std::string note(300, 'n');
  WriteFileBytes(name, TableBytes(0x03, 0x57, kWideColumns,
                                  {WideRecord("1.500000000000000", "M\xFCller", "12345.1234567890", note, "end")}));
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  // Stops the test if the count is wrong, since the checks below index the definitions up to the
  // last column.
  ASSERT_EQ(table.FieldDefs().Count(), 5);
  EXPECT_EQ(table.FieldDefs().GetItem(3)->Size(), 300);
  // Numbers are as wide as stored, with their decimals.
  EXPECT_EQ(table.FieldDefs().GetItem(0)->Size(), 24);
  EXPECT_EQ(table.FieldDefs().GetItem(0)->Precision(), 15);
  EXPECT_EQ(table.FieldDefs().GetItem(2)->Size(), 30);
  EXPECT_EQ(table.FieldDefs().GetItem(2)->Precision(), 10);
  EXPECT_EQ(table.FieldDefs().GetItem(0)->FieldType(), ftFloat);
  std::vector<std::uint8_t> record = ReadRecord(table, 1);
  EXPECT_DOUBLE_EQ(Number(table, 0, record), 1.5);
  EXPECT_EQ(Text(table, 1, record), "M\xFCller");
  EXPECT_NEAR(Number(table, 2, record), 12345.123456789, 1e-9);
  EXPECT_EQ(Text(table, 3, record), note);
  EXPECT_EQ(Text(table, 4, record), "end");

  // The buffer is used again for a new record, so the old values must go first. NOTE is then left
  // unset on purpose: TAIL has to land behind its 300 characters all the same.
  table.InitRecord(record.data());
  const double val = -2.25;
  const double amt = 7;
  table.SetFieldData(0, ftFloat, &val, record.data(), true);
  table.SetFieldData(1, ftString, "Neu", record.data(), true);
  table.SetFieldData(2, ftFloat, &amt, record.data(), true);
  table.SetFieldData(4, ftString, "xyz", record.data(), true);
  table.Insert(record.data());
  // Closed before the file is read directly, so that the bytes examined are those the table leaves
  // behind.
  table.Close();

  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  const std::size_t recordSize = 1 + 24 + 10 + 30 + 300 + 3;
  // A 32-byte header, 32 bytes for each of five fields and one terminator give 193. With records
  // of 368 bytes, the appended one runs from 561 up to 929.
  const std::size_t headerSize = 32 + 5 * 32 + 1;
  ASSERT_GE(bytes.size(), headerSize + 2 * recordSize);
  const std::string second(bytes.begin() + static_cast<std::ptrdiff_t>(headerSize + recordSize),
                           bytes.begin() + static_cast<std::ptrdiff_t>(headerSize + 2 * recordSize));
  // Within the record, VAL starts at 1 behind the flag, NAME at 25, AMT at 35, NOTE at 65 and TAIL
  // at 365. The number is written with all 15 decimals, 18 characters in all, and so has six
  // blanks before it.
  EXPECT_EQ(second.substr(1, 24), Right("-2.250000000000000", 24));
  EXPECT_EQ(second.substr(25, 10), Left("Neu", 10));
  EXPECT_EQ(second.substr(35, 30), Right("7.0000000000", 30));
  EXPECT_EQ(second.substr(365, 3), "xyz");
}

// The record size decides whether the decimals byte of a level-3/4 character field is part of
// its size.
TEST(ForeignFiles, WideCharacterFieldsOnlyWhenTheRecordSizeSaysSo) {
  TTempFolder folder;
  const std::string name = folder.File("plain.dbf");
  // Decimals byte 1 but a record size that adds up without it: an ordinary 44-character field.
  std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x57, {{"NOTE", 'C', 44, 1}, {"TAIL", 'C', 3}}, {"x"});
  WriteFileBytes(name, bytes);
  TDbfFile table;
  OpenTable(table, name, pfReadOnly);
  EXPECT_EQ(table.FieldDefs().GetItem(0)->Size(), 44);
  // One flag byte plus 44. The record is 1 + 44 + 3 = 48 bytes long; counting the decimals byte
  // into the size would need 1 + 300 + 3 = 304.
  EXPECT_EQ(table.FieldDefs().GetItem(1)->Offset(), 45);
}

// Logical values as other programs write them: 'Y'/'y' true, 'N' false, '?' no value; a record
// saved back keeps what it stored.
TEST(ForeignFiles, LogicalAndEmptyValuesOfOtherPrograms) {
  TTempFolder folder;
  const std::string name = folder.File("values.dbf");
  // Each row is one letter, ten characters of number and eight of date. Asterisks, blanks and a
  // date of zeros all have to read as no value, while 29 February 2020 is a real leap day and must
  // be accepted.
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"OK", 'L', 1}, {"QTY", 'N', 10, 2}, {"BORN", 'D', 8}},
                                  {"Y" + std::string(10, '*') + "00000000", "y" + Right("1.50", 10) + "20200229",
                                   "N" + Right("", 10) + "        ", "?" + Right("-3.00", 10) + "20200101"}));
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  struct TExpected {
    bool HasLogical;
    std::int16_t Logical;
    bool HasNumber;
    bool HasDate;
  };
  const TExpected expected[] = {{true, 1, false, false}, {true, 1, true, true}, {true, 0, false, false}, {false, 0, true, true}};
  for (std::int32_t recNo = 1; recNo <= 4; ++recNo) {
    const std::vector<std::uint8_t> record = ReadRecord(table, recNo);
    const TExpected& e = expected[recNo - 1];
    // Neither true nor false, so a call that reports a value without storing one is noticed.
    std::int16_t logical = -1;
    double number = 0;
    double date = 0;
    EXPECT_EQ(table.GetFieldData(0, ftBoolean, record.data(), &logical, true), e.HasLogical) << recNo;
    if (e.HasLogical) {
      EXPECT_EQ(logical, e.Logical) << recNo;
    }
    EXPECT_EQ(table.GetFieldData(1, ftFloat, record.data(), &number, true), e.HasNumber) << recNo;
    EXPECT_EQ(table.GetFieldData(2, ftDate, record.data(), &date, false), e.HasDate) << recNo;
    // With no destination the call only tells whether the field has a value, and must give the
    // same answer as the read above.
    EXPECT_EQ(table.GetFieldData(0, ftBoolean, record.data(), nullptr, true), e.HasLogical) << recNo;
  }
  // Writing the value back that a field already holds leaves its letter alone.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  table.LockRecord(1, record.data());
  const std::int16_t truth = 1;
  table.SetFieldData(0, ftBoolean, &truth, record.data(), true);
  table.UnlockRecord(1, record.data());
  // Index 1 is the logical field, right behind the flag. The record is fetched afresh, so this
  // sees what was stored and not the buffer that was edited.
  EXPECT_EQ(ReadRecord(table, 1)[1], 'Y');
}

// A number a field cannot hold is refused with the field's name; the field keeps its bytes.
TEST(ForeignFiles, NumbersTooLargeForTheirFieldAreRefused) {
  TTempFolder folder;
  const std::string name = folder.File("numbers.dbf");
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"PRICE", 'N', 10, 2}, {"COUNT", 'N', 6, 0}}, {}));
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  table.InitRecord(record.data());
  // Serves twice: as the starting point of each case, so no earlier number lingers, and as the
  // bytes a refused write must leave behind.
  const std::vector<std::uint8_t> blank = record;
  struct TCase {
    int Column;
    TFieldType Type;
    double Float;
    std::int32_t Integer;
    bool Fits;
  };
  // The sign and the decimal point count towards the width. In ten characters with two decimals,
  // 9999999.99 and -999999.99 just fit, while -9999999.99 needs eleven. In six characters, 999999
  // and -99999 fit, but -999999 needs seven.
  const TCase cases[] = {{0, ftFloat, 1e15, 0, false},     {0, ftFloat, 9999999.99, 0, true},
                         {0, ftFloat, -999999.99, 0, true}, {0, ftFloat, -9999999.99, 0, false},
                         {0, ftFloat, 3.14159, 0, true},
                         {1, ftInteger, 0, 12345678, false}, {1, ftInteger, 0, 999999, true},
                         {1, ftInteger, 0, -99999, true},    {1, ftInteger, 0, -999999, false}};
  for (const TCase& c : cases) {
    record = blank;
    // The type picks which of the two members is passed; the other stays 0 and is unused. The
    // casts give both branches one common pointer type.
    const void* value = c.Type == ftFloat ? static_cast<const void*>(&c.Float) : static_cast<const void*>(&c.Integer);
    if (c.Fits) {
      EXPECT_NO_THROW(table.SetFieldData(c.Column, c.Type, value, record.data(), true)) << c.Float << c.Integer;
      double back = 0;
      // Integers are read back as floating point too, so one comparison serves both types. For
      // example, 3.14159 comes back as 3.14, which is 0.0016 away and within the 0.005 allowed for
      // two decimals.
      table.GetFieldData(c.Column, ftFloat, record.data(), &back, true);
      // Rounded to the field's decimals, nothing more.
      EXPECT_NEAR(back, c.Type == ftFloat ? c.Float : c.Integer, 0.005);
      continue;
    }
    try {
      table.SetFieldData(c.Column, c.Type, value, record.data(), true);
      ADD_FAILURE() << "stored " << c.Float << " " << c.Integer;
    } catch (const EDbfError& error) {
      EXPECT_NE(std::string(error.what()).find(c.Column == 0 ? "PRICE" : "COUNT"), std::string::npos) << error.what();
    }
    EXPECT_EQ(record, blank);
  }
}

// New FoxPro records hold no value in binary date-time and double fields.
TEST(ForeignFiles, NewFoxProRecordsStartWithBinaryZeros) {
  TTempFolder folder;
  const std::string name = folder.File("fox.dbf");
  {
    TDbfFile table;
    table.SetFileName(name);
    table.SetMode(pfExclusiveCreate);
    table.SetDbfVersion(xFoxPro);
    table.Open();
    TDbfFieldDefs defs;
    defs.SetDbfVersion(xFoxPro);
    defs.Add("WHEN", ftDateTime);
    TDbfFieldDef* amount = defs.AddFieldDef();
    amount->SetFieldName("AMOUNT");
    // The native type is set directly to get a binary double, which takes eight bytes whatever the
    // number.
    amount->SetNativeFieldType('B');
    amount->SetSize(8);
    table.FinishCreate(defs, 512);
  }
  TDbfFile table;
  OpenTable(table, name, pfReadWriteOpen);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  table.InitRecord(record.data());
  // Skips the flag and expects the two eight-byte fields to be zero throughout. Blanks, as in a
  // text field, would be bytes of 0x20 and would read as an actual double.
  EXPECT_EQ(std::vector<std::uint8_t>(record.begin() + 1, record.end()), std::vector<std::uint8_t>(16, 0));
  double when = 0;
  EXPECT_FALSE(table.GetFieldData(0, ftDateTime, record.data(), &when, false));
}

// Level-25 memo fields are 10 characters (FoxPro 2, 0xF5) unless 4 bytes are asked for (0x30).
TEST(ForeignFiles, FoxProMemoFieldsFitTheirVersion) {
  TTempFolder folder;
  struct TCase {
    int Size;
    int Expected;
    std::uint8_t Version;
  };
  // Size 0 leaves the choice to the engine, which takes 10. The size also goes into the file name,
  // so each case gets a table of its own.
  for (const TCase c : {TCase{0, 10, 0xF5}, TCase{10, 10, 0xF5}, TCase{4, 4, 0x30}}) {
    const std::string name = folder.File("memo" + std::to_string(c.Size) + ".dbf");
    CreateTable(name, xFoxPro, {{"NAME", {ftString, 10}}, {"NOTE", {ftMemo, c.Size}}});
    const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
    EXPECT_EQ(bytes[0], c.Version) << c.Size;
    // Byte 80: past the 32-byte header and the 32-byte descriptor of NAME, byte 16 of the
    // descriptor of NOTE holds its length.
    EXPECT_EQ(bytes[32 + 32 + 16], c.Expected) << c.Size;
  }
}

// An integer field wider than the engine's own (N(24,0)) may hold more digits than a 64-bit
// integer: it reads as a floating-point number of the same magnitude, never as 0.
TEST(ForeignFiles, IntegersWiderThanTwentyDigitsKeepTheirMagnitude) {
  TTempFolder folder;
  const std::string name = folder.File("wideint.dbf");
  // The first value has 24 digits, while the largest signed 64-bit integer has 19. The second
  // column, 20 wide, still maps to the large integer type, so the two show both sides of the
  // limit.
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"BIG", 'N', 24}, {"SMALL", 'N', 20}},
                                  {"123456789012345678901234" + Right("12345", 20)}));
  TDbfFile table;
  OpenTable(table, name, pfReadOnly);
  EXPECT_EQ(table.FieldDefs().GetItem(0)->FieldType(), ftFloat);
  EXPECT_EQ(table.FieldDefs().GetItem(1)->FieldType(), ftLargeint);
  const std::vector<std::uint8_t> record = ReadRecord(table, 1);
  EXPECT_DOUBLE_EQ(Number(table, 0, record), 1.23456789012345678901234e23);
  std::int64_t small = 0;
  EXPECT_TRUE(table.GetFieldData(1, ftLargeint, record.data(), &small, true));
  EXPECT_EQ(small, 12345);
}
