/*
 * Compares the CSV text of dbftool's dump command with expected bytes, and has other programs
 * write or read the same files as a second opinion on the format. Some tables come from a Python
 * script run in the test's folder, some are raw bytes, and some are written by the engine itself.
 * The engine's level-4 table also goes to a Python and a Perl reader, so an error shared by the
 * engine's writing and reading would still show. Tables written by the engine are closed before
 * another process opens them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Runs a Python script with the system's Python (which has the dBase oracles) in Folder.
TProcessResult RunOracle(const TTempFolder& Folder, const std::string& Script) {
  // The script runs with Folder as its working directory, so the bare file names in it land there.
  // The unnamed stream that writes it closes at the end of its statement, before Python starts.
  // Error output is merged in, so a failed ASSERT on the status prints the Python traceback.
  const std::string file = Folder.File("oracle.py");
  std::ofstream(file) << Script;
  return RunProcess("cd " + ShellQuoted(Folder.Path()) + " && " + OraclePython() + " " +
                    ShellQuoted(file) + " 2>&1");
}

TProcessResult Dump(const std::string& Arguments) {
  // Warnings on standard error are dropped, so Out holds the CSV text alone and can be compared as
  // a whole.
  return RunProcess(BuiltTool("dbftool") + " dump " + Arguments + " 2>/dev/null");
}

class DbfToolDump : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so each test of this fixture needs the
    // system's Python to be found.
    if (OraclePython().empty()) GTEST_SKIP() << "the system's Python is missing";
  }
  // Googletest builds a new fixture object for each test, so the tests share no files.
  TTempFolder Folder;
};

// python3-dbf writes a dBase III table with a memo file in code page 850.
TEST_F(DbfToolDump, DBaseIIITableWrittenByAnotherProgram) {
  const TProcessResult oracle = RunOracle(Folder, R"(
import dbf, datetime
t = dbf.Table('kunden.dbf', 'name C(20); betrag N(8,2); ok L; seit D; notiz M', dbf_type='db3', codepage='cp850')
t.open(dbf.READ_WRITE)
t.append(('Müller', 3.5, True, datetime.date(2014, 5, 17), 'Größe\r\nzweite Zeile, "zitiert"'))
t.append(('Äpfel & Öl', -12.25, False, None, ''))
t.append(('gelöscht', 1, False, datetime.date(1999, 12, 31), 'x' * 700))
t.append(('Straße', 0, True, datetime.date(2000, 2, 29), 'ü' * 1030))
dbf.delete(t[2])
t.close()
)");
  ASSERT_EQ(oracle.Status, 0) << oracle.Out;
  const std::string file = ShellQuoted(Folder.File("kunden.dbf"));
  const std::string longUmlauts = [] {
    std::string text;
    // The 1030 letters take one byte each in code page 850 and two in UTF-8, so 2060 bytes are
    // expected. The stored text is longer than two 512-byte memo blocks, so reading has to go on
    // across block borders.
    for (int i = 0; i < 1030; ++i) text += "\xC3\xBC";
    return text;
  }();

  const TProcessResult live = Dump(file);
  EXPECT_EQ(live.Status, 0);
  // The record the script deleted, index 2, is left out. A value with a comma, a quote or a line
  // break stands in quotes with its inner quotes doubled; the missing date and the empty memo
  // leave nothing between the commas.
  EXPECT_EQ(live.Out,
            "NAME,BETRAG,OK,SEIT,NOTIZ\r\n"
            "M\xC3\xBCller,3.50,T,2014-05-17,\"Gr\xC3\xB6\xC3\x9F" "e\r\nzweite Zeile, \"\"zitiert\"\"\"\r\n"
            "\xC3\x84pfel & \xC3\x96l,-12.25,F,,\r\n"
            "Stra\xC3\x9F" "e,0.00,T,2000-02-29," + longUmlauts + "\r\n");

  // With --deleted a first column is added: a star for the deleted record, nothing for a live one.
  // The 700 letters also show that the memo of a deleted record is still read.
  const TProcessResult all = Dump(file + " --deleted");
  EXPECT_EQ(all.Status, 0);
  EXPECT_EQ(all.Out.substr(0, all.Out.find("\r\n")), "_deleted,NAME,BETRAG,OK,SEIT,NOTIZ");
  EXPECT_NE(all.Out.find("\r\n,\xC3\x84pfel & \xC3\x96l,-12.25,F,,\r\n"), std::string::npos);
  EXPECT_NE(all.Out.find("\r\n*,gel\xC3\xB6scht,1.00,F,1999-12-31," + std::string(700, 'x') + "\r\n"),
            std::string::npos);

  const TProcessResult info = RunProcess(BuiltTool("dbftool") + " info " + file);
  EXPECT_NE(info.Out.find("language driver: 2\ncode page: 850 (the table's language driver)\nproduction index"),
            std::string::npos)
      << info.Out;

  // Without its memo file the table still opens; every memo reads as empty.
  std::filesystem::remove(Folder.File("kunden.dbt"));
  const TProcessResult withoutMemos = Dump(file);
  EXPECT_EQ(withoutMemos.Status, 0);
  EXPECT_EQ(withoutMemos.Out,
            "NAME,BETRAG,OK,SEIT,NOTIZ\r\n"
            "M\xC3\xBCller,3.50,T,2014-05-17,\r\n"
            "\xC3\x84pfel & \xC3\x96l,-12.25,F,,\r\n"
            "Stra\xC3\x9F" "e,0.00,T,2000-02-29,\r\n");
}

// python3-dbf writes a Visual FoxPro table with binary columns and an ".fpt" memo file.
TEST_F(DbfToolDump, FoxProTableWrittenByAnotherProgram) {
  const TProcessResult oracle = RunOracle(Folder, R"(
import dbf, datetime
t = dbf.Table('fox.dbf', 'name C(20); betrag N(8,2); ok L; seit D; notiz M; anzahl I; zeit T; preis Y; wert B',
              dbf_type='vfp', codepage='cp1252')
t.open(dbf.READ_WRITE)
t.append(('Müller', 3.5, True, datetime.date(2014, 5, 17), 'Größe' * 100, 42,
          datetime.datetime(2000, 1, 1, 12, 0, 0), 12.5, 6.25))
t.append(('Ökonom', -1, False, datetime.date(1970, 1, 1), 'kurz, mit Komma', -7,
          datetime.datetime(1999, 12, 31, 23, 59, 58), -0.75, -1.5))
t.close()
)");
  ASSERT_EQ(oracle.Status, 0) << oracle.Out;
  std::string repeated;
  for (int i = 0; i < 100; ++i) repeated += "Gr\xC3\xB6\xC3\x9F" "e";
  const TProcessResult live = Dump(ShellQuoted(Folder.File("fox.dbf")));
  EXPECT_EQ(live.Status, 0);
  // The binary columns show their own forms: currency with four decimals (12.5000), a double with
  // just the digits it needs (6.25), and a time stamp as date and time with a blank between them.
  // The memo with a comma is quoted, the long one without is not.
  EXPECT_EQ(live.Out,
            "NAME,BETRAG,OK,SEIT,NOTIZ,ANZAHL,ZEIT,PREIS,WERT\r\n"
            "M\xC3\xBCller,3.50,T,2014-05-17," + repeated + ",42,2000-01-01 12:00:00,12.5000,6.25\r\n"
            "\xC3\x96konom,-1.00,F,1970-01-01,\"kurz, mit Komma\",-7,1999-12-31 23:59:58,-0.7500,-1.5\r\n");
}

// Character and number fields as other programs leave them: separators and line breaks in a
// character field, stars, blanks and blanks around numbers, zero padding and zero damage, a
// letter of code page 437. Each value reads as it did one by one.
TEST_F(DbfToolDump, CharacterAndNumberFieldsAsStored) {
  // Each record is 8 bytes of NAME and 7 of AMOUNT without a deletion mark. Where zero bytes
  // occur, the length 8 is passed along, because a string built from the literal alone would end
  // at the first zero and shift AMOUNT to the left.
  const std::vector<std::string> records = {
      std::string("a,b     ") + "  12.50",  std::string("x\"y     ") + "*******",
      std::string("l\r\nz    ") + "       ", std::string("ab\0\0\0\0\0\0", 8) + " -3.00 ",
      std::string("\x81" "ber    ") + "   7   ", std::string("a\0b     ", 8) + "1x     ",
      std::string("  lead  ") + "       "};
  WriteFileBytes(Folder.File("raw.dbf"), TableBytes(0x03, 0x01, {{"NAME", 'C', 8}, {"AMOUNT", 'N', 7, 2}}, records));
  const TProcessResult dump = Dump(ShellQuoted(Folder.File("raw.dbf")));
  EXPECT_EQ(dump.Status, 0);
  // Zeros behind "ab" count as padding, but a zero between letters makes the whole text empty.
  // Stars, blanks and "1x" give no number. A number keeps its stored digits: "   7   " comes out
  // as 7, not 7.00, although the column has two decimals. Leading blanks stay in text, as in "
  // lead".
  EXPECT_EQ(dump.Out,
            "NAME,AMOUNT\r\n\"a,b\",12.50\r\n\"x\"\"y\",\r\n\"l\r\nz\",\r\nab,-3.00\r\n\xC3\xBC" "ber,7\r\n,\r\n"
            "  lead,\r\n");
}

// A customer-style level-4 table with a memo column, written by the engine, read by python3-dbfread.
TEST_F(DbfToolDump, Level4TableWrittenByTheEngineReadsInAnotherProgram) {
  const std::string name = Folder.File("engine.dbf");
  struct TRow { const char* name; double amount; bool ok; TDateTime date; std::string memo; };
  const std::vector<TRow> rows = {
      {"M\xFCller", 3.5, true, *TryEncodeDate(2014, 5, 17), "Gr\xF6\xDF" "e\r\nzweite Zeile"},
      {"\xC4pfel", -12.25, false, *TryEncodeDate(1999, 12, 31), std::string(600, 'y')},
      {"ohne", 0, true, *TryEncodeDate(2000, 2, 29), ""},
  };
  {
    // Name, mode, level and language driver are set before Open; the columns follow with
    // FinishCreate, after which the record size is known and the buffer can be made.
    TDbfFile table;
    table.SetFileName(name);
    table.SetMode(pfExclusiveCreate);
    table.SetDbfVersion(xBaseIV);
    table.SetFileLangId(0x57);  // code page 1252
    table.Open();
    TDbfFieldDefs defs;
    defs.SetDbfVersion(xBaseIV);
    defs.Add("Name", ftString, 20);
    defs.Add("Mehr", ftMemo, 0);
    defs.Add("Betrag", ftFloat, 10)->SetPrecision(2);
    defs.Add("Ok", ftBoolean, 0);
    defs.Add("Seit", ftDate, 0);
    table.FinishCreate(defs, 512);
    ASSERT_NE(table.MemoFile(), nullptr);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (const TRow& row : rows) {
      table.InitRecord(record.data());
      table.SetFieldData(0, ftString, row.name, record.data(), false);
      os::TMemoryStream memo(std::vector<std::uint8_t>(row.memo.begin(), row.memo.end()));
      std::int32_t block = 0;
      table.MemoFile()->WriteMemo(block, 0, memo);
      // Writing an empty memo leaves the block at 0, and the field is then cleared rather than
      // given the number 0. Both readers below show the memo of "ohne" as missing, None in Python
      // and undef in Perl.
      table.SetFieldData(1, ftInteger, block != 0 ? &block : nullptr, record.data(), false);
      table.SetFieldData(2, ftFloat, &row.amount, record.data(), false);
      // SetFieldData takes an untyped pointer and a boolean is passed as 16 bits; the address of
      // the one-byte bool would make it read past the value.
      const std::int16_t ok = row.ok;
      table.SetFieldData(3, ftBoolean, &ok, record.data(), false);
      table.SetFieldData(4, ftDate, &row.date, record.data(), false);
      table.Insert(record.data());
    }
    table.Close();
  }
  // python3-dbfread counts the length word of a dBase IV memo without its 8-byte block header
  // and so shows the 8 padding blanks behind each text; libdbd-xbase-perl reads them exactly.
  const TProcessResult oracle = RunOracle(Folder, R"(
import dbfread
for r in dbfread.DBF('engine.dbf', encoding='cp1252'):
    memo = r['MEHR'].rstrip(' ') if r['MEHR'] is not None else None
    print(ascii([r['NAME'], memo, r['BETRAG'], r['OK'], str(r['SEIT'])]))
)");
  ASSERT_EQ(oracle.Status, 0) << oracle.Out;
  // Python's ascii() writes letters beyond ASCII as escapes, so the comparison does not hang on
  // the encoding of the console. The names are asked for in capitals, as the engine stores them.
  EXPECT_EQ(oracle.Out,
            "['M\\xfcller', 'Gr\\xf6\\xdfe\\r\\nzweite Zeile', 3.5, True, '2014-05-17']\n"
            "['\\xc4pfel', '" + std::string(600, 'y') + "', -12.25, False, '1999-12-31']\n"
            "['ohne', None, 0.0, True, '2000-02-29']\n");

  // Perl prints the deletion mark first, then the stored bytes in code page 1252 without
  // converting them. Its memo text is compared untrimmed, so padding counted into the memo length
  // would fail here, while the Python script strips blanks at the end.
  std::ofstream(Folder.File("oracle.pl"))
      << "use XBase; my $t = new XBase 'engine.dbf' or die XBase->errstr;\n"
         "for my $i (0 .. $t->last_record) {\n"
         "  print join('|', map { defined $_ ? $_ : 'undef' } $t->get_record($i)), \"\\n\";\n"
         "}\n";
  const TProcessResult perl =
      RunProcess("cd " + ShellQuoted(Folder.Path()) + " && perl oracle.pl 2>&1");
  ASSERT_EQ(perl.Status, 0) << perl.Out;
  EXPECT_EQ(perl.Out,
            "0|M\xFCller|Gr\xF6\xDF" "e\r\nzweite Zeile|3.5|1|20140517\n"
            "0|\xC4pfel|" + std::string(600, 'y') + "|-12.25|0|19991231\n"
            "0|ohne|undef|0|1|20000229\n");
}

// Level-7 binary columns, written by the engine, as dump shows them.
TEST_F(DbfToolDump, Level7BinaryColumns) {
  const std::string name = Folder.File("level7.dbf");
  {
    TDbfFile table;
    table.SetFileName(name);
    table.SetMode(pfExclusiveCreate);
    table.SetDbfVersion(xBaseVII);
    table.SetFileLangId(0x57);
    table.Open();
    TDbfFieldDefs defs;
    defs.SetDbfVersion(xBaseVII);
    defs.Add("Nr", ftAutoInc, 0);
    defs.Add("Menge", ftInteger, 0);
    // The native type 'O' is set by hand to get the 8-byte binary double of level 7 for a float
    // column.
    defs.Add("Wert", ftFloat, 0)->SetNativeFieldType('O');
    defs.Add("Zeit", ftDateTime, 0);
    defs.Add("Text", ftString, 10);
    table.FinishCreate(defs, 512);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    const std::int32_t amount = -42;
    const double value = 2.5;
    // A TDateTime counts days, with the time of day as the fraction, so a date and a time add up.
    const TDateTime moment = *TryEncodeDate(2024, 2, 29) + *TryEncodeTime(13, 45, 30, 0);
    table.InitRecord(record.data());
    table.SetFieldData(1, ftInteger, &amount, record.data(), false);
    table.SetFieldData(2, ftFloat, &value, record.data(), false);
    table.SetFieldData(3, ftDateTime, &moment, record.data(), false);
    table.SetFieldData(4, ftString, "a \"b\", c", record.data(), false);
    table.Insert(record.data());
    table.InitRecord(record.data());  // a record without values
    table.Insert(record.data());
    table.Close();
  }
  const TProcessResult live = Dump(ShellQuoted(name));
  EXPECT_EQ(live.Status, 0);
  // Column 0 is not set by the test, yet the records come out numbered 0 and 1. The second one,
  // inserted straight after InitRecord, shows that untouched binary columns read as missing and
  // not as 0.
  EXPECT_EQ(live.Out,
            "NR,MENGE,WERT,ZEIT,TEXT\r\n"
            "0,-42,2.5,2024-02-29 13:45:30,\"a \"\"b\"\", c\"\r\n"
            "1,,,,\r\n");
}

}  // namespace
