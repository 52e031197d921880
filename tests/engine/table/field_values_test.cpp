/*
 * Checks how field values turn into record bytes and back, for text columns, the binary columns of
 * level 7 and FoxPro, and null flags. TFieldTable holds a table in memory and one record image; a
 * test puts bytes into the image and reads a value, or sets a value and looks at the bytes. Both
 * directions are compared with literal bytes, since a round trip alone would miss an error made
 * the same way twice. The calls pass untyped pointers, so the field type named in a call and the
 * C++ type of the variable have to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "tests/engine/table/table_test_support.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A table held in memory with the given columns, and one record image to read and write.
class TFieldTable {
 public:
  TFieldTable(TXBaseVersion Version, const std::vector<TColumn>& Columns) {
    // Mode, level and language driver have to be set before Open, and the columns are handed over
    // after it. The definitions get the same level as the table, because it decides how a column
    // is stored.
    FTable.SetMode(pfMemoryCreate);
    FTable.SetDbfVersion(Version);
    FTable.SetFileLangId(87);
    FTable.Open();
    TDbfFieldDefs defs;
    defs.SetDbfVersion(Version);
    for (const TColumn& column : Columns) {
      TDbfFieldDef* def = defs.AddFieldDef();
      def->SetFieldName(column.Name);
      def->SetNativeFieldType(column.Letter);
      def->SetSize(column.Size);
      def->SetPrecision(column.Decimals);
    }
    FTable.FinishCreate(defs, 512);
    // Eight bytes of '#' follow the record, so a write running past its end can be noticed.
    // InitRecord gets the front of the buffer and fills in an empty record.
    Record.assign(static_cast<std::size_t>(FTable.RecordSize()) + 8, '#');
    FTable.InitRecord(Record.data());
  }

  TDbfFile& Table() { return FTable; }
  const TDbfFieldDef& Def(int column) { return *FTable.FieldDefs()[column]; }

  // The field's bytes in the record image.
  Bytes FieldBytes(int column) {
    // Offset counts from the start of the record, deletion mark included, so it can be used on the
    // image directly.
    const TDbfFieldDef& def = Def(column);
    return Bytes(Record.begin() + def.Offset(), Record.begin() + def.Offset() + def.Size());
  }
  std::string FieldText(int column) {
    const Bytes bytes = FieldBytes(column);
    return std::string(bytes.begin(), bytes.end());
  }
  void SetFieldBytes(int column, const Bytes& bytes) {
    // A wrong length would shift or overrun the neighbouring field. The failed assertion leaves
    // this helper only; the test that called it goes on, marked as failed.
    ASSERT_EQ(static_cast<int>(bytes.size()), Def(column).Size());
    std::copy(bytes.begin(), bytes.end(), Record.begin() + Def(column).Offset());
  }
  void SetFieldText(int column, const std::string& text) { SetFieldBytes(column, Bytes(text.begin(), text.end())); }

  template <typename T>
  bool Get(int column, TFieldType type, T& value, bool native = false) {
    // T has to be the type the engine writes for the requested field type, such as std::int16_t
    // for ftBoolean or double for ftFloat; a smaller one would be overrun.
    return FTable.GetFieldData(column, type, Record.data(), &value, native);
  }
  // Without a destination the call only tells whether the field has a value.
  bool Present(int column) { return FTable.GetFieldData(column, ftString, Record.data(), nullptr, false); }
  std::string GetString(int column, bool* present = nullptr) {
    // One byte more than the field leaves room for the ending zero. The '#' filling makes a
    // missing zero visible: the returned text would then end in '#'.
    std::string text(static_cast<std::size_t>(Def(column).Size()) + 1, '#');
    const bool has = FTable.GetFieldData(column, ftString, Record.data(), text.data(), false);
    if (present) *present = has;
    return text.c_str();
  }
  // The field's text where it lies, as read without a copy (nothing for a binary field).
  std::optional<std::string> StoredString(int column) {
    // The view points into Record, so it is copied before a later write can change the bytes under
    // it.
    const std::optional<std::string_view> text = FTable.StringFieldBytes(Def(column), Record.data());
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }
  template <typename T>
  void Set(int column, TFieldType type, const T& value, bool native = false) {
    FTable.SetFieldData(column, type, &value, Record.data(), native);
  }
  void SetString(int column, const std::string& text) {
    FTable.SetFieldData(column, ftString, text.c_str(), Record.data(), false);
  }
  // A null source means "no value" and is stored in the way of the column's type.
  void Clear(int column) { FTable.SetFieldData(column, ftString, nullptr, Record.data(), false); }

  Bytes Record;

 private:
  TDbfFile FTable;
};

// The result is taken without a check, so the date has to exist.
TDateTime Date(int year, int month, int day) { return *TryEncodeDate(year, month, day); }

TEST(FieldValues, TextFieldsRead) {
  TFieldTable t(xBaseIV, {{"NAME", 'C', 5}, {"AMOUNT", 'N', 10, 2}, {"COUNT", 'N', 4}, {"OK", 'L', 1},
                          {"BORN", 'D', 8}, {"BIG", 'N', 18}});
  t.SetFieldText(0, "AB   ");
  bool present = false;
  EXPECT_EQ(t.GetString(0, &present), "AB");
  EXPECT_TRUE(present);
  t.SetFieldText(0, " AB  ");
  EXPECT_EQ(t.GetString(0), " AB");  // leading blanks stay in text
  // A blank field and an empty text are the same thing at level 4: the text comes back empty and
  // counts as not present.
  t.SetFieldText(0, "     ");
  EXPECT_EQ(t.GetString(0, &present), "");
  EXPECT_FALSE(present);
  EXPECT_FALSE(t.Present(0));

  t.SetFieldText(1, "      3.14");
  double amount = 0;
  EXPECT_TRUE(t.Get(1, ftFloat, amount));
  EXPECT_DOUBLE_EQ(amount, 3.14);
  t.SetFieldText(2, "  -5");
  std::int32_t count = 0;
  EXPECT_TRUE(t.Get(2, ftInteger, count));
  EXPECT_EQ(count, -5);
  std::int16_t small = 0;
  EXPECT_TRUE(t.Get(2, ftSmallint, small));
  EXPECT_EQ(small, -5);
  // Fifteen digits do not fit 32 bits; they have to pass through as a 64-bit integer.
  t.SetFieldText(5, "   123456789012345");
  std::int64_t big = 0;
  EXPECT_TRUE(t.Get(5, ftLargeint, big));
  EXPECT_EQ(big, 123456789012345LL);

  struct LogicalCase { char stored; bool present; std::int16_t value; };
  const LogicalCase logicals[] = {{'T', true, 1}, {'t', true, 1}, {'Y', true, 1}, {'y', true, 1},
                                  {'F', true, 0}, {'N', true, 0}, {'?', false, 0}, {' ', false, 0}};
  for (const LogicalCase& c : logicals) {
    t.SetFieldText(3, std::string(1, c.stored));
    // 7 is neither true nor false, so a call that reports a value without writing one is caught.
    std::int16_t value = 7;
    EXPECT_EQ(t.Get(3, ftBoolean, value), c.present) << c.stored;
    if (c.present) { EXPECT_EQ(value, c.value) << c.stored; }
  }

  struct DateCase { const char* stored; bool present; TDateTime value; };
  // A day that does not exist, 31 February, gives no value. A month that is no number counts as 1,
  // so "2014xx17" reads as 17 January 2014.
  const DateCase dates[] = {{"20140517", true, Date(2014, 5, 17)}, {"20140231", false, 0},
                            {"        ", false, 0}, {"2014xx17", true, Date(2014, 1, 17)}};
  for (const DateCase& c : dates) {
    t.SetFieldText(4, c.stored);
    TDateTime value = -1;
    EXPECT_EQ(t.Get(4, ftDate, value), c.present) << c.stored;
    if (c.present) { EXPECT_EQ(value, c.value) << c.stored; }
  }
  // Read where they lie, texts are what the copy gives, and a number of stars none.
  struct StoredCase { int column; const char* stored; const char* text; };
  // Numbers keep the blanks in front when read as text; blanks are cut at the end alone. A field
  // full of stars gives empty text through both ways of reading.
  const StoredCase storedCases[] = {{0, "AB C ", "AB C"}, {0, "     ", ""}, {1, "      3.14", "      3.14"},
                                    {1, "**********", ""}, {2, "  -5", "  -5"}, {4, "20140517", "20140517"}};
  for (const StoredCase& c : storedCases) {
    t.SetFieldText(c.column, c.stored);
    EXPECT_EQ(t.StoredString(c.column), c.text) << c.stored;
    EXPECT_EQ(t.StoredString(c.column), t.GetString(c.column)) << c.stored;
  }

  t.SetFieldText(4, "20000101");
  std::int32_t day = 0;
  EXPECT_TRUE(t.Get(4, ftDate, day, true));  // native: the day number of the time stamp
  // Day 1 is 1 January 0001, which makes 1 January 2000 day 730120. The native form is a 32-bit
  // integer instead of a TDateTime.
  EXPECT_EQ(day, 730120);
}

// Trailing blanks are dropped whole words at a time: every length of text in fields shorter
// and longer than a word, with blanks and other bytes on either side of the word boundaries.
TEST(FieldValues, TextOfEveryLengthLosesItsPaddingOnly) {
  // The sizes lie around multiples of eight: one short of a word, exactly one or two words, one
  // byte over, and a long field with a rest.
  for (const int size : {1, 7, 8, 9, 16, 17, 45}) {
    TFieldTable t(xBaseIV, {{"NAME", 'C', size}});
    for (int length = 0; length <= size; ++length) {
      for (const char last : {'x', ' '}) {
        if (length == 0 && last == 'x') continue;
        // Text of `length` bytes whose first byte is never a blank, ending in `last`.
        std::string text(static_cast<std::size_t>(length), 'a');
        // With size 8, length 5 and a blank as the last byte, the text becomes "aa a " and "aa a"
        // is expected: the inner blank stays, the one at the end goes with the padding. At length
        // 1 the 'a' is kept in both rounds.
        if (length > 1) text.back() = last;
        if (length > 2) text[static_cast<std::size_t>(length) / 2] = ' ';
        t.SetFieldText(0, text + std::string(static_cast<std::size_t>(size - length), ' '));
        std::string expected = text;
        // For an empty text the search finds nothing and returns npos; adding 1 wraps to 0, so the
        // erase still starts at a valid position.
        expected.erase(expected.find_last_not_of(' ') + 1);
        bool present = false;
        EXPECT_EQ(t.GetString(0, &present), expected) << size << " " << length << " '" << last << "'";
        EXPECT_EQ(t.StoredString(0), expected) << size << " " << length << " '" << last << "'";
        EXPECT_EQ(present, !expected.empty()) << size << " " << length;
      }
    }
  }
}

TEST(FieldValues, TextFieldsWritten) {
  TFieldTable t(xBaseIV, {{"NAME", 'C', 5}, {"AMOUNT", 'N', 10, 2}, {"COUNT", 'N', 4}, {"OK", 'L', 1},
                          {"BORN", 'D', 8}, {"NOTE", 'M', 10}, {"BIG", 'N', 12}});
  // Text too long for the field is cut at its size, shorter text is filled with blanks on the
  // right.
  t.SetString(0, "ABCDEFG");
  EXPECT_EQ(t.FieldText(0), "ABCDE");
  t.SetString(0, "X");
  EXPECT_EQ(t.FieldText(0), "X    ");
  t.Set(1, ftFloat, 3.14159);
  EXPECT_EQ(t.FieldText(1), "      3.14");
  double back = 0;
  t.Get(1, ftFloat, back);
  EXPECT_DOUBLE_EQ(back, 3.14);

  struct IntegerCase { int column; std::int32_t value; const char* text; };
  // Numbers are set to the right behind blanks, but the block number of a memo column is filled
  // with zeros to its ten digits.
  const IntegerCase integers[] = {{2, -5, "  -5"}, {2, 9999, "9999"}, {5, 12, "0000000012"}, {2, 0, "   0"}};
  for (const IntegerCase& c : integers) {
    t.Set(c.column, ftInteger, c.value);
    EXPECT_EQ(t.FieldText(c.column), c.text) << c.value;
  }
  // The sign and eleven digits fill the twelve bytes exactly.
  t.Set(6, ftLargeint, std::int64_t{-98765432109LL});
  EXPECT_EQ(t.FieldText(6), "-98765432109");
  t.Set(2, ftSmallint, std::int16_t{42});
  EXPECT_EQ(t.FieldText(2), "  42");

  t.Set(3, ftBoolean, std::int16_t{1});
  EXPECT_EQ(t.FieldText(3), "T");
  t.Set(3, ftBoolean, std::int16_t{0});
  EXPECT_EQ(t.FieldText(3), "F");

  t.Set(4, ftDate, Date(2014, 5, 7));
  EXPECT_EQ(t.FieldText(4), "20140507");
  t.Set(4, ftDate, std::int32_t{730120}, true);
  EXPECT_EQ(t.FieldText(4), "20000101");

  t.Clear(0);
  EXPECT_EQ(t.FieldText(0), "     ");
  // Looks at the last of the eight '#' bytes behind the record, after text, numbers, dates and a
  // cleared field were written.
  EXPECT_EQ(t.Record.back(), '#') << "nothing written behind the record";
}

TEST(FieldValues, DateTimeTextNeverSpillsIntoTheNextField) {
  // A date-time column defined at level 4 is an eight-digit date field: the time has no room.
  TFieldTable t(xBaseIV, {{"WHEN", 'D', 8}, {"NEXT", 'C', 6}});
  // The type is changed after the table was made, so the column keeps its eight bytes while the
  // engine treats it as a date with a time.
  t.Table().FieldDefs()[0]->SetFieldType(ftDateTime);
  ASSERT_EQ(t.Def(0).Size(), 8);
  // Six digits that look like a time. If the writer put 14 digits, they would become 050607; if
  // the reader took 14, it would return 23:59:59.
  t.SetString(1, "235959");
  t.Set(0, ftDateTime, Date(2021, 3, 4) + *TryEncodeTime(5, 6, 7, 0));
  EXPECT_EQ(t.FieldText(0), "20210304");
  EXPECT_EQ(t.FieldText(1), "235959");
  TDateTime back = 0;
  EXPECT_TRUE(t.Get(0, ftDateTime, back));
  EXPECT_EQ(back, Date(2021, 3, 4)) << "the time is not taken from the next field";
}

TEST(FieldValues, BinaryIntegersByLevel) {
  struct Case { TXBaseVersion level; Bytes stored; bool present; std::int32_t value; };
  // Level 7 stores the high byte first with the sign bit flipped: 5 is 80 00 00 05 and -1 is 7F FF
  // FF FF. Four zero bytes, which would be the smallest integer, stand for no value. FoxPro stores
  // the low byte first with the sign as it is, and there zeros are the number 0.
  const Case cases[] = {
      {xBaseVII, {0x80, 0x00, 0x00, 0x05}, true, 5},
      {xBaseVII, {0x7F, 0xFF, 0xFF, 0xFF}, true, -1},
      {xBaseVII, {0x00, 0x00, 0x00, 0x00}, false, 0},
      {xFoxPro, {0x05, 0x00, 0x00, 0x00}, true, 5},
      {xFoxPro, {0x00, 0x00, 0x00, 0x00}, true, 0},
      {xFoxPro, {0xFF, 0xFF, 0xFF, 0xFF}, true, -1},
  };
  for (const Case& c : cases) {
    TFieldTable t(c.level, {{"N", 'I', 4}});
    t.SetFieldBytes(0, c.stored);
    std::int32_t value = 99;
    EXPECT_EQ(t.Get(0, ftInteger, value), c.present);
    if (c.present) {
      EXPECT_EQ(value, c.value);
      // Other bytes are put in first, so the comparison below cannot pass on what was stored
      // before.
      t.SetFieldBytes(0, {9, 9, 9, 9});
      t.Set(0, ftInteger, c.value);
      EXPECT_EQ(t.FieldBytes(0), c.stored) << "written back the same way";
    }
  }
  TFieldTable t(xBaseVII, {{"N", 'I', 4}});
  t.Set(0, ftInteger, std::int32_t{7});
  t.FieldBytes(0);
  t.Table().SetFieldData(0, ftInteger, nullptr, t.Record.data(), false);
  // At level 7 clearing the field writes the four zeros that read as missing above.
  EXPECT_EQ(t.FieldBytes(0), Bytes(4, 0));
}

TEST(FieldValues, DoublesSortAsTheirBytes) {
  TFieldTable t(xBaseVII, {{"X", 'O', 8}});
  // In ascending order, since the loop compares each value's bytes with those before. Plain IEEE
  // bytes would put negatives behind positives, and -2.5 (C0 04) behind -1.0 (BF F0).
  const double values[] = {-1e300, -2.5, -1.0, -0.0, 0.0, 1e-300, 1.0, 2.5, 1e300};
  Bytes previous;
  for (double value : values) {
    t.Set(0, ftFloat, value);
    const Bytes bytes = t.FieldBytes(0);
    // Equal bytes are allowed, because -0.0 and 0.0 may be stored alike; the check of the value
    // read back also takes the two as equal.
    if (!previous.empty()) { EXPECT_LE(previous, bytes) << value; }
    previous = bytes;
    double back = 42;
    EXPECT_TRUE(t.Get(0, ftFloat, back));
    EXPECT_EQ(back, value);
  }
  t.Set(0, ftFloat, 1.0);
  // 1.0 is 3F F0 in IEEE form; with the sign bit flipped it starts with BF. Eight zero bytes,
  // tested next, mean no value.
  EXPECT_EQ(t.FieldBytes(0), (Bytes{0xBF, 0xF0, 0, 0, 0, 0, 0, 0}));
  t.SetFieldBytes(0, Bytes(8, 0));
  double none = 0;
  EXPECT_FALSE(t.Get(0, ftFloat, none));
}

TEST(FieldValues, DateTimesInBothHandlings) {
  TFieldTable t(xBaseVII, {{"AT", '@', 8}, {"DAY", 'D', 8}});
  // Midnight on a day whose millisecond count leaves the low four bytes zero.
  const TDateTime dates[] = {Date(2000, 1, 1) + 0.5, Date(1974, 11, 30), Date(1, 1, 1),
                             Date(2038, 1, 19) + *TryEncodeTime(3, 14, 8, 0)};
  // What is read back must be what was written under the same handling. The day with four zero
  // bytes in its low half has to count as present, so both halves must be looked at before a field
  // is taken for empty.
  for (TDateTimeHandling handling : {dtBDETimeStamp, dtDateTime}) {
    t.Table().SetDateTimeHandling(handling);
    for (TDateTime value : dates) {
      t.Set(0, ftDateTime, value);
      TDateTime back = -1;
      EXPECT_TRUE(t.Get(0, ftDateTime, back)) << value;
      // The tolerance is in days: 1e-9 is less than a tenth of a millisecond, so an error of one
      // stored millisecond fails.
      EXPECT_NEAR(back, value, 1e-9) << value;
    }
  }
  t.Table().SetDateTimeHandling(dtBDETimeStamp);
  t.Set(0, ftDateTime, Date(1, 1, 1));
  // 1 January 0001 00:00 is 86,400,000 milliseconds.
  EXPECT_EQ(t.FieldBytes(0), (Bytes{0x41, 0x94, 0x99, 0x70, 0x00, 0x00, 0x00, 0x00}));
  t.SetFieldBytes(0, Bytes(8, 0));
  TDateTime none = 0;
  EXPECT_FALSE(t.Get(0, ftDateTime, none));
}

TEST(FieldValues, FoxProTimeStampsCurrencyAndDoubles) {
  TFieldTable t(xFoxPro, {{"T", 'T', 8}, {"Y", 'Y', 8, 4}, {"B", 'B', 8}, {"M", 'M', 4}});
  // Julian day 2,451,545 and 43,200,000 milliseconds.
  t.SetFieldBytes(0, {0x59, 0x68, 0x25, 0x00, 0x00, 0x2E, 0x93, 0x02});
  TDateTime moment = 0;
  EXPECT_TRUE(t.Get(0, ftDateTime, moment));
  EXPECT_DOUBLE_EQ(moment, Date(2000, 1, 1) + 0.5);
  // Zeroed first, so the bytes checked below must come from the write.
  t.SetFieldBytes(0, Bytes(8, 0));
  t.Set(0, ftDateTime, Date(2000, 1, 1) + 0.5);
  EXPECT_EQ(t.FieldBytes(0), (Bytes{0x59, 0x68, 0x25, 0x00, 0x00, 0x2E, 0x93, 0x02}));

  t.SetFieldBytes(1, {0x39, 0x30, 0, 0, 0, 0, 0, 0});  // 12,345
  double currency = 0;
  EXPECT_TRUE(t.Get(1, ftCurrency, currency));
  // Currency is a 64-bit integer in ten-thousandths: 12345 is 1.2345. Requested as ftBCD, the
  // integer itself comes back, unscaled.
  EXPECT_DOUBLE_EQ(currency, 1.2345);
  std::int64_t amount = 0;
  EXPECT_TRUE(t.Get(1, ftBCD, amount));
  EXPECT_EQ(amount, 12345);
  // Other requested types get the value in their own size, or nothing; never eight bytes into four.
  std::int32_t whole = 0;
  EXPECT_TRUE(t.Get(1, ftInteger, whole));
  EXPECT_EQ(whole, 1);
  std::int32_t untouched = 77;
  EXPECT_TRUE(t.Get(0, ftInteger, untouched));
  // Asked for a type it does not convert to, the call still reports a value but leaves the
  // destination as it was.
  EXPECT_EQ(untouched, 77);
  std::int16_t flag = 5;
  EXPECT_TRUE(t.Get(2, ftString, flag));
  EXPECT_EQ(flag, 5);
  struct RoundCase { double value; std::int64_t amount; };
  // A half goes to the even neighbour: 12344.5 becomes 12344 and 12345.5 becomes 12346. A value
  // too large for 64 bits is stored as a fixed upper limit instead of overflowing.
  const RoundCase rounding[] = {{1.23445, 12344}, {1.23455, 12346}, {-2.5, -25000}, {1e30, 9200000000000000000LL}};
  for (const RoundCase& c : rounding) {
    t.Set(1, ftCurrency, c.value);
    EXPECT_TRUE(t.Get(1, ftBCD, amount));
    EXPECT_EQ(amount, c.amount) << c.value;
  }
  t.Set(1, ftBCD, std::int64_t{-7});
  EXPECT_EQ(t.FieldBytes(1), (Bytes{0xF9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

  t.Set(2, ftFloat, 6.25);
  double fox = 0;
  EXPECT_TRUE(t.Get(2, ftFloat, fox));
  EXPECT_EQ(fox, 6.25);
  EXPECT_EQ(t.FieldBytes(2), (Bytes{0, 0, 0, 0, 0, 0, 0x19, 0x40}));

  std::int32_t block = 5;
  // A FoxPro memo column holds its block number as a 4-byte integer with the low byte first. In a
  // fresh record it reads as no memo.
  EXPECT_FALSE(t.Get(3, ftInteger, block));
  t.Set(3, ftInteger, std::int32_t{12});
  EXPECT_TRUE(t.Get(3, ftInteger, block));
  EXPECT_EQ(block, 12);
  EXPECT_EQ(t.FieldBytes(3), (Bytes{12, 0, 0, 0}));
}

TEST(FieldValues, NullFlagsOfLevel25) {
  // A FoxPro table whose second field is nullable: flags bit 2 in its descriptor.
  TTempFolder folder;
  Bytes bytes = TableBytes(0x30, 3, {{"NAME", 'C', 4}, {"NUM", 'I', 4}, {"_NullFlags", '0', 1}}, {});
  // Descriptors are 32 bytes each behind the 32-byte header, with the flags at byte 18. These
  // lines make NUM and then NAME nullable.
  bytes[32 + 32 + 18] = 2;
  bytes[32 + 18] = 2;
  WriteFileBytes(folder.File("nulls.dbf"), bytes);
  TDbfFile table;
  table.SetFileName(folder.File("nulls.dbf"));
  table.SetMode(pfReadOnly);
  table.Open();
  ASSERT_NE(table.NullField(), nullptr);
  Bytes record(static_cast<std::size_t>(table.RecordSize()));
  table.InitRecord(record.data());

  const std::int32_t five = 5;
  table.SetFieldData(1, ftInteger, &five, record.data(), false);
  table.SetFieldData(0, ftString, "ab", record.data(), false);
  std::int32_t value = 0;
  EXPECT_TRUE(table.GetFieldData(1, ftInteger, record.data(), nullptr, false));
  EXPECT_TRUE(table.GetFieldData(1, ftInteger, record.data(), &value, false));
  EXPECT_EQ(value, 5);
  EXPECT_TRUE(table.GetFieldData(0, ftString, record.data(), nullptr, false));

  table.SetFieldData(1, ftInteger, nullptr, record.data(), false);
  table.SetFieldData(0, ftString, nullptr, record.data(), false);
  const std::uint8_t flags = record[static_cast<std::size_t>(table.NullField()->Offset())];
  // The two nullable columns take the two low bits of the flag field; both are set after both
  // values were cleared.
  EXPECT_EQ(flags & 0x03, 0x03);
  EXPECT_FALSE(table.GetFieldData(1, ftInteger, record.data(), nullptr, false));
  EXPECT_FALSE(table.GetFieldData(1, ftInteger, record.data(), &value, false))
      << "a null integer has no value also when one is asked for";
  EXPECT_FALSE(table.GetFieldData(0, ftString, record.data(), nullptr, false));
  // Read where it lies, a null text is empty whatever its bytes, and a binary field no text.
  EXPECT_EQ(table.StringFieldBytes(*table.FieldDefs()[0], record.data()), std::string_view());
  EXPECT_EQ(table.StringFieldBytes(*table.FieldDefs()[1], record.data()), std::nullopt);
  // Writing a value has to take the null flag away again, or the new text would still read as
  // empty.
  table.SetFieldData(0, ftString, "ab", record.data(), false);
  EXPECT_EQ(table.StringFieldBytes(*table.FieldDefs()[0], record.data()), std::string_view("ab"));
}

TEST(FieldValues, FieldInfoByNameInAnyCase) {
  TFieldTable t(xBaseIV, {{"Name", 'C', 5}, {"Ort", 'C', 5}});
  ASSERT_NE(t.Table().GetFieldInfo("ort"), nullptr);
  EXPECT_EQ(t.Table().GetFieldInfo("ort")->FieldName(), "ORT");
  // The very same definition object is returned, not a copy, so pointers can be compared.
  EXPECT_EQ(t.Table().GetFieldInfo("NAME"), t.Table().FieldDefs()[0]);
  EXPECT_EQ(t.Table().GetFieldInfo("PLZ"), nullptr);
  std::int32_t value = 0;
  // A missing record and a column number beyond the two defined ones both give "no value" instead
  // of a read through a bad pointer.
  EXPECT_FALSE(t.Table().GetFieldData(0, ftInteger, nullptr, &value, false));
  EXPECT_FALSE(t.Table().GetFieldData(7, ftInteger, t.Record.data(), &value, false));
}

}  // namespace
