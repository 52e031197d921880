/*
 * Checks the table engine against independent dBase programs in both directions: tables it creates
 * and fills are listed by a Python reader, and a table written by a Python library is opened by
 * the engine. The scripts run through a shell with their error output merged in, so a failure
 * appears in the compared text. The engine's table is destroyed before the reader starts, and the
 * library closes its own before the engine opens it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/table_file.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Runs a shell command and answers what it printed; the exit status must be 0.
std::string RunCommand(const std::string& Command) {
  const TProcessResult run = RunProcess(Command);
  // A failure is not thrown but added to the text, so an exact comparison with the result fails
  // and shows the cause.
  if (run.Status != 0) return run.Out + "\nexit status " + std::to_string(run.Status);
  return run.Out;
}

// Text must not be longer than Width, because the difference is unsigned and would wrap to a huge
// count. Widths are counted in bytes.
std::string Pad(const std::string& Text, std::size_t Width, bool Right = false) {
  const std::string blanks(Width - Text.size(), ' ');
  return Right ? blanks + Text : Text + blanks;
}

std::vector<std::uint8_t> Bytes(const std::string& Text) { return std::vector<std::uint8_t>(Text.begin(), Text.end()); }

}  // namespace

// Tables the engine creates and fills read back in an independent dBase reader.
TEST(TableOracle, EngineTablesReadInDbfread) {
  TTempFolder folder;
  for (const TXBaseVersion level : {xBaseIII, xBaseIV, xFoxPro}) {
    const std::string name = folder.File("oracle.dbf");
    CreateTable(name, level,
                {{"Name", {ftString, 10}}, {"Qty", {ftInteger, 0}}, {"Ok", {ftBoolean, 0}}, {"Born", {ftDate, 0}}},
                3);
    {
      TDbfFile table;
      table.SetFileName(name);
      table.SetMode(pfReadWriteOpen);
      table.Open();
      ASSERT_EQ(table.RecordSize(), 1 + 10 + 9 + 1 + 8);
      // Flag, NAME C 10, QTY N 9, OK L 1, BORN D 8.
      for (const std::string& record : {" " + Pad("M\xFCller", 10) + Pad("42", 9, true) + "T" + "20140517",
                                        "*" + Pad("Zweiter", 10) + Pad("-7", 9, true) + "F" + Pad("", 8)}) {
        // The umlaut is a single byte in code page 1252, so "Müller" fills 6 of its 10 bytes and
        // the record stays at 29.
        std::vector<std::uint8_t> buffer = Bytes(record);
        ASSERT_EQ(buffer.size(), 29u);
        table.Insert(buffer.data());
      }
    }
    const std::string script =
        "import dbfread,sys\n"
        "t=dbfread.DBF(sys.argv[1], encoding='cp1252', load=True)\n"
        "print(t.dbversion)\n"
        "print([(f.name,f.type,f.length,f.decimal_count) for f in t.fields])\n"
        "for r in t.records: print(list(r.values()))\n"
        "for r in t.deleted: print('deleted', list(r.values()))\n";
    // The script stands between double quotes in the shell command, so it may contain only single
    // quotes and nothing the shell would expand.
    const std::string output = RunCommand("/usr/bin/python3 -c \"" + script + "\" " + name + " 2>&1");
    const std::string expectedFields =
        "[('NAME', 'C', 10, 0), ('QTY', 'N', 9, 0), ('OK', 'L', 1, 0), ('BORN', 'D', 8, 0)]\n"
        "['Müller', 42, True, datetime.date(2014, 5, 17)]\n"
        "deleted ['Zweiter', -7, False, None]\n";
    // The text is searched for, not compared whole, because the script prints the version first
    // and that line is not checked.
    EXPECT_NE(output.find(expectedFields), std::string::npos) << int(level) << "\n" << output;
  }
}

// A dBase III table written by an independent program opens with its fields and records.
TEST(TableOracle, TablesWrittenByPythonDbfOpen) {
  TTempFolder folder;
  const std::string name = folder.File("written.dbf");
  const std::string script =
      "import dbf,sys\n"
      "t=dbf.Table(sys.argv[1], 'name C(12); qty N(6,2); ok L; born D', dbf_type='db3')\n"
      "t.open(dbf.READ_WRITE)\n"
      "t.append(('Anna', 1.5, True, dbf.Date(2020,2,29)))\n"
      "t.append(('Bert', -3, False, None))\n"
      "t.close()\n";
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"" + script + "\" " + name + " 2>&1"), "");

  TDbfFile table;
  table.SetFileName(name);
  table.SetMode(pfReadOnly);
  table.Open();
  EXPECT_EQ(table.DbfVersion(), xBaseIII);
  ASSERT_EQ(table.FieldDefs().Count(), 4);
  EXPECT_EQ(table.FieldDefs()[0]->FieldName(), "NAME");
  EXPECT_EQ(table.FieldDefs()[1]->FieldType(), ftFloat);
  EXPECT_EQ(table.FieldDefs()[1]->Precision(), 2);
  EXPECT_EQ(table.FieldDefs()[2]->FieldType(), ftBoolean);
  EXPECT_EQ(table.FieldDefs()[3]->FieldType(), ftDate);
  ASSERT_EQ(table.RecordCount(), 2);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  ASSERT_EQ(table.ReadRecord(1, record.data()), table.RecordSize());
  // The 28 bytes are the deletion flag, 12 for the name, 1.50 right-aligned in 6, the logical and
  // the date.
  EXPECT_EQ(std::string(record.begin(), record.end()), " Anna          1.50T20200229");
}
