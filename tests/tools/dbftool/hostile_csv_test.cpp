/*
 * Feeds dbftool append with CSV that a table cannot hold unchanged, and checks exit status,
 * summary, line reports and the rows a later dump shows. Each case of the first test creates,
 * fills and dumps its own table under one locale setting, since that decides the code page.
 * RunTool keeps standard output and error apart for exact comparison, and DumpedRows turns the
 * dump into rows. The second test stores an unstorable character with replacement switched on.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/engine/table/process_runner.h"
#include "tools/dbftool/csv_records.h"

namespace {

// German users get tables in code page 1252, US English ones in 850 (ANSI 1252 for both).
constexpr const char* kGerman = "LC_ALL=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 ";
// Used where a character must exist in 1252 but not in 850, such as the euro sign.
constexpr const char* kEnglish = "LC_ALL=en_US.UTF-8 PELMARIN_CODEPAGES=1252,850 ";

struct TRun {
  int Status;
  std::string Out, Err;
};

// Sends standard error to a file in Folder and reads it back once the process has ended. Each call
// overwrites that file, so the text is copied into the result.
TRun RunTool(TTempFolder& Folder, const std::string& CommandLine) {
  const std::string err = Folder.File("err.txt");
  const TProcessResult run = RunProcess(CommandLine + " 2> " + ShellQuoted(err));
  std::ifstream in(err, std::ios::binary);
  return TRun{run.Status, run.Out, std::string(std::istreambuf_iterator<char>(in), {})};
}

// The records of a dump, without its header line.
std::vector<std::vector<std::string>> DumpedRows(const std::string& Csv) {
  std::vector<std::vector<std::string>> rows;
  const std::vector<TCsvRecord> records = ParseCsvRecords(Csv);
  // Starts at 1 to skip the header; empty output gives no rows.
  for (std::size_t i = 1; i < records.size(); ++i) rows.push_back(records[i].Values);
  return rows;
}

using TRows = std::vector<std::vector<std::string>>;

TEST(DbftoolHostileCsvTest, LinesTheTableCannotHoldAsTheyAreAreRefusedOrReported) {
  // Built with an explicit length, because a zero byte inside a plain literal would end the string
  // there. Joining it with + keeps the bytes behind it.
  const std::string z(1, '\0');
  // Rows are in table order, NAME, AMOUNT, NOTE, and a column the CSV leaves out comes back empty.
  // A refused line gives status 1 while the other lines are still added; a value merely cut gives
  // status 0. So abcdefghijkl, 12 bytes for a field of 10, is stored as abcdefghij with a report.
  // A header naming a field twice stops the run before any summary, hence the empty Out.
  const struct {
    const char* What;
    const char* Environment;
    std::string Csv;
    const char* Options;
    int Status;
    std::string Out, Err;
    TRows Rows;
  } cases[] = {
      {"zero byte in a character value", kGerman, "NAME,NOTE\nA" + z + "B,x\nC,y\n", "", 1, "added 1 records\n",
       "line 2: field NAME: the value \"A\\0B\" holds a zero byte (\\0)\n", {{"C", "", "y"}}},
      {"zero byte in a number", kGerman, "NAME,AMOUNT\nA,1" + z + "2\n", "", 1, "added 0 records\n",
       "line 2: field AMOUNT: the value \"1\\02\" holds a zero byte (\\0)\n", {}},
      {"zero byte in a memo is kept", kGerman, "NAME,NOTE\nA,x" + z + "y\n", "", 0, "added 1 records\n", "",
       {{"A", "", "x" + z + "y"}}},
      {"a field named twice", kGerman, "NAME,AMOUNT,name\nA,1,B\n", "", 1, "",
       "dbftool append: the header names the field \"name\" twice\n", {}},
      {"values longer than their field", kGerman, "NAME,NOTE\nabcdefghijkl,x\nshort,y\n\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84,z\n", "", 0,
       // Lengths count in the table's code page: six umlauts are 12 bytes of UTF-8 but fit.
       "added 3 records; 1 value cut to fit the field\n",
       "line 2: field NAME: a value of 12 bytes in the table's code page cut to the field's 10\n",
       {{"abcdefghij", "", "x"}, {"short", "", "y"}, {"\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84\xC3\x84", "", "z"}}},
      {"euro and OE into code page 850", kEnglish, "NAME,NOTE\n\xC5\x92uvre,a\nplain,b\n5 \xE2\x82\xAC,c\nok,\xE2\x82\xAC\n", "",
       1, "added 1 records\n",
       "line 2: field NAME: \"\xC5\x92\" (U+0152) cannot be stored in code page 850 (--replace-unstorable stores a "
       "replacement)\n"
       "line 4: field NAME: \"\xE2\x82\xAC\" (U+20AC) cannot be stored in code page 850 (--replace-unstorable stores a "
       "replacement)\n"
       "line 5: field NOTE: \"\xE2\x82\xAC\" (U+20AC) cannot be stored in code page 850 (--replace-unstorable stores a "
       "replacement)\n",
       {{"plain", "", "b"}}},
      {"a character outside the ANSI code page", kGerman, "NAME\n\xC4\x80\n", "", 1, "added 0 records\n",
       "line 2: field NAME: \"\xC4\x80\" (U+0100) cannot be stored in code page 1252 (--replace-unstorable stores a "
       "replacement)\n",
       {}},
      {"bytes that are not UTF-8", kGerman, "NAME\nA\xFF\n", "", 1, "added 0 records\n",
       "line 2: field NAME: a byte sequence that is not UTF-8 cannot be stored in code page 1252 "
       "(--replace-unstorable stores a replacement)\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // A new folder per case, since create does not accept a table that already exists.
    TTempFolder folder;
    const std::string table = folder.File("t.dbf");
    // The setting is put in front of every command, so create, append and dump agree on the code
    // page.
    const std::string dbftool = c.Environment + ShellQuoted(BuiltTool("dbftool"));
    ASSERT_EQ(0, RunProcess(dbftool + " create " + ShellQuoted(table) + " NAME:C:10 AMOUNT:N:8:2 NOTE:M >/dev/null").Status);
    {
      std::ofstream csv(folder.File("in.csv"), std::ios::binary);
      csv << c.Csv;
    }
    const TRun append =
        RunTool(folder, dbftool + " append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv")) + " " + c.Options);
    EXPECT_EQ(append.Status, c.Status);
    EXPECT_EQ(append.Out, c.Out);
    // Compared whole, so an additional or missing report fails as well as a wrong one.
    EXPECT_EQ(append.Err, c.Err);
    const TRun dump = RunTool(folder, dbftool + " dump " + ShellQuoted(table));
    EXPECT_EQ(dump.Status, 0) << dump.Err;
    // Shows that a refused line leaves no partly filled record behind.
    EXPECT_EQ(DumpedRows(dump.Out), c.Rows);
  }
}

// The same euro value is refused in the cases above; with the option its line counts as added and
// the status is 0.
TEST(DbftoolHostileCsvTest, ReplacingUnstorableTextIsTheUsersChoice) {
  TTempFolder folder;
  const std::string table = folder.File("t.dbf");
  const std::string dbftool = kEnglish + ShellQuoted(BuiltTool("dbftool"));
  ASSERT_EQ(0, RunProcess(dbftool + " create " + ShellQuoted(table) + " NAME:C:10 >/dev/null").Status);
  {
    std::ofstream csv(folder.File("in.csv"), std::ios::binary);
    csv << "NAME\n5 \xE2\x82\xAC\nplain\n";
  }
  const TRun append = RunTool(folder, dbftool + " append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv")) +
                                      " --replace-unstorable");
  EXPECT_EQ(append.Status, 0) << append.Err;
  EXPECT_EQ(append.Out, "added 2 records\n");
  const TRun dump = RunTool(folder, dbftool + " dump " + ShellQuoted(table));
  const TRows rows = DumpedRows(dump.Out);
  // Guards the indexing below if a line was not stored.
  ASSERT_EQ(rows.size(), 2u);
  // The three UTF-8 bytes of the euro sign become a single question mark.
  EXPECT_EQ(rows[0][0], "5 ?");
  EXPECT_EQ(rows[1][0], "plain");
}

}  // namespace
