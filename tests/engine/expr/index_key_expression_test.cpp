/*
 * Writes small DBF files into a temporary folder, runs the built dbftool on them as a child
 * process and judges index tags by exit status and printed walk. A walk prints one line per key in
 * index order: the record number, a tab and the key. Two tests share a fixture that writes its
 * table afresh for each; the collation test builds its own table under another language driver and
 * compares two tags on it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/temp_folder.h"

namespace {

// Index tags on expressions of the kind other dBase programs write, made, walked and kept
// current through dbftool on a level-4 table: NAME C12, DATUM D8, NUM N4.
class IndexKeyExpressionTest : public ::testing::Test {
 protected:
  // Rows are fixed-width text of 12 + 8 + 4 = 24 characters, and NUM repeats the row's position,
  // so it agrees with the record number a walk prints.
  void SetUp() override {
    const std::vector<TColumn> columns = {{"NAME", 'C', 12}, {"DATUM", 'D', 8}, {"NUM", 'N', 4}};
    WriteFileBytes(Folder.File("t.dbf"), TableBytes(0x03, 0x57, columns,
                                                    {
                                                        "Zorro       20240307   1",
                                                        "Abel                   2",
                                                        "Abel        19991231   3",
                                                        "Mueller Bern20200101   4",
                                                    }));
  }

  // Merges the error output into Out, where the refusal test looks for the message.
  TProcessResult Tool(const std::string& Arguments) {
    return RunProcess(ShellQuoted(BuiltTool("dbftool")) + " " + Arguments + " 2>&1");
  }

  std::string Table() { return ShellQuoted(Folder.File("t.dbf")); }

  TTempFolder Folder;
};

TEST_F(IndexKeyExpressionTest, ATagOnLeftAndDtosIsMadeWalkedAndKeptCurrent) {
  // The key is 10 + 8 = 18 characters wide: Abel without a date has 4 letters, 6 blanks from the
  // name and 8 from the date, hence the 14 blanks below.
  ASSERT_EQ(Tool("index create " + Table() + " NK \"LEFT(NAME,10)+DTOS(DATUM)\"").Status, 0);
  // A blank date gives blanks, as dBase computes the key, so Abel without a date comes first.
  const std::string keys = "2\tAbel" + std::string(14, ' ') + "\n"
                           "3\tAbel      19991231\n"
                           "4\tMueller Be20200101\n"
                           "1\tZorro     20240307\n";
  TProcessResult walk = Tool("index keys " + Table() + " NK");
  EXPECT_EQ(walk.Status, 0);
  EXPECT_EQ(walk.Out, keys);

  const std::string csv = "NAME,DATUM,NUM\nAbel,2000-01-01,5\n";
  WriteFileBytes(Folder.File("more.csv"), std::vector<std::uint8_t>(csv.begin(), csv.end()));
  ASSERT_EQ(Tool("append " + Table() + " " + ShellQuoted(Folder.File("more.csv"))).Status, 0);
  // The tag is not made again after the append, so record 5 can stand before Mueller only if the
  // append itself put its key there.
  walk = Tool("index keys " + Table() + " NK");
  EXPECT_EQ(walk.Out, "2\tAbel" + std::string(14, ' ') + "\n"
                      "3\tAbel      19991231\n"
                      "5\tAbel      20000101\n"
                      "4\tMueller Be20200101\n"
                      "1\tZorro     20240307\n");
  const TProcessResult check = Tool("check " + Table());
  EXPECT_EQ(check.Status, 0) << check.Out;
}

TEST_F(IndexKeyExpressionTest, KeysOfOneLengthAreAcceptedAndVaryingOnesRefused) {
  // The length must follow from the expression, not the record: UPPER(NAME) + STR(NUM, 4) has 12 +
  // 4 = 16, and both branches of the accepted IIF have 12. 'a' and 'bb' differ, LEFT takes its
  // count from a field, and day names run from 6 letters to 9.
  const struct {
    const char* Expression;
    bool Accepted;
  } cases[] = {
      {"UPPER(NAME) + STR(NUM, 4)", true},
      {"SUBSTR(NAME, 3) + DTOC(DATUM)", true},
      {"IIF(NUM > 2, NAME, SPACE(12))", true},
      {"PADR(TRIM(NAME), 12)", true},
      {"NAME - 'x'", true},
      {"TRIM(NAME)", false},
      {"ALLTRIM(NAME) + DTOS(DATUM)", false},
      {"IIF(NUM > 2, 'a', 'bb')", false},
      {"LEFT(NAME, NUM)", false},
      {"CDOW(DATUM)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Expression);
    const TProcessResult made = Tool("index create " + Table() + " X \"" + c.Expression + "\"");
    EXPECT_EQ(made.Status == 0, c.Accepted) << made.Out;
    if (!c.Accepted) {
      EXPECT_NE(made.Out.find("an index key must have one length"), std::string::npos) << made.Out;
    }
    // The cases share the tag name X, so an accepted one must go before the next; after a refusal
    // the status does not matter.
    Tool("index delete " + Table() + " X");
  }
}

}  // namespace

namespace {

// Takes the text before each line's tab, so "2\tAbel\n3\tBert" gives 2 and 3, and an empty walk
// gives an empty list. Each line must hold a tab, as the search for it does not stop at the line's
// end.
std::vector<std::string> RecordNumbers(const std::string& Walk) {
  std::vector<std::string> numbers;
  for (std::size_t start = 0; start < Walk.size();) {
    const std::size_t end = Walk.find('\n', start);
    numbers.push_back(Walk.substr(start, Walk.find('\t', start) - start));
    start = end == std::string::npos ? Walk.size() : end + 1;
  }
  return numbers;
}

TEST(IndexKeyExpressionCollation, AnExpressionTagSortsItsTextByTheTablesCollation) {
  TTempFolder folder;
  // Language driver 0x58 (Windows West European): the collation puts a before Z and the
  // umlaut beside its letter, unlike the bytes.
  const std::vector<TColumn> columns = {{"NAME", 'C', 12}, {"DATUM", 'D', 8}};
  // The names differ within their first 10 characters, so the date never decides and both tags
  // must give one order.
  WriteFileBytes(folder.File("w.dbf"), TableBytes(0x03, 0x58, columns,
                                                  {
                                                      "Zorro       20240101",
                                                      "\xC4rger       20200101",
                                                      "anton       20000101",
                                                      "Abel                ",
                                                      "Bert        19990101",
                                                  }));
  const std::string tool = ShellQuoted(BuiltTool("dbftool"));
  const std::string table = ShellQuoted(folder.File("w.dbf"));
  ASSERT_EQ(RunProcess(tool + " index create " + table + " NK \"LEFT(NAME,10)+DTOS(DATUM)\" 2>&1").Status, 0);
  ASSERT_EQ(RunProcess(tool + " index create " + table + " BYNAME NAME 2>&1").Status, 0);
  const std::vector<std::string> byExpression = RecordNumbers(RunProcess(tool + " index keys " + table + " NK").Out);
  const std::vector<std::string> byName = RecordNumbers(RunProcess(tool + " index keys " + table + " BYNAME").Out);
  // Two empty walks would compare equal, so the count is checked too.
  EXPECT_EQ(byExpression.size(), 5u);
  EXPECT_EQ(byExpression, byName);
  // Not the order of the bytes, where Z (and A) come before a and the umlaut last.
  EXPECT_NE(byExpression, (std::vector<std::string>{"4", "5", "1", "3", "2"}));
}

}  // namespace
