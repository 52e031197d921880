/*
 * Runs the built dbftool's eval command as a separate process against two small tables and checks
 * what reaches the caller: exit status, standard output and standard error. The fixture writes
 * both tables into a temporary folder before a test, and Eval assembles the shell command and
 * collects the result, so the cases go through real shell quoting and code page conversion.
 * Successful output has one line per live record, two in either table. The statuses expected are 0
 * for success, 1 for an expression that fails to compile or run, and 2 for wrong usage.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// A level-3 table in the Windows ANSI code page: NAME C10, NUM N5, AMT N8.2, BORN D8, OK L1;
// the third record is deleted.
std::vector<std::uint8_t> PeopleTable() {
  // The rows below have no separators, so each must fill these widths exactly: 10 + 5 + 8 + 8 + 1
  // = 32 characters. A changed width has to be repeated in the rows and in recordSize.
  const std::vector<TColumn> columns = {
      {"NAME", 'C', 10}, {"NUM", 'N', 5}, {"AMT", 'N', 8, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1}};
  std::vector<std::uint8_t> bytes = TableBytes(0x03, 0x03, columns,
                                               {
                                                   "M\xFCller       42    3.5020240307T",
                                                   "Smith        -5    0.10        F",
                                                   "Gone          1    1.00        ?",
                                               });
  const std::size_t headerSize = 32 + 32 * columns.size() + 1;
  const std::size_t recordSize = 1 + 10 + 5 + 8 + 8 + 1;
  // A record starts with its deletion flag, where an asterisk means deleted. The header takes 32 +
  // 32 * 5 + 1 = 193 bytes and a record 33, so the third record's flag is at 193 + 66 = 259.
  bytes[headerSize + 2 * recordSize] = '*';
  return bytes;
}

// The same kind of table in code page 850 (language driver 2): Müller and CRÈME, stored as
// 850 bytes (u-umlaut 81, E-grave D4).
std::vector<std::uint8_t> OemPeopleTable() {
  const std::vector<TColumn> columns = {
      {"NAME", 'C', 10}, {"NUM", 'N', 5}, {"AMT", 'N', 8, 2}, {"BORN", 'D', 8}, {"OK", 'L', 1}};
  return TableBytes(0x03, 0x02, columns,
                    {
                        "M\x81ller       42    3.5020240307T",
                        "CR\xD4ME        -5    0.10        F",
                    });
}

// Eval puts this directly in front of the tool's path, so the trailing space is needed; the shell
// then sets the variables for that one process.
constexpr const char* kGermanEnvironment = "LANG=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 ";

class EvalCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileBytes(Folder.File("people.dbf"), PeopleTable());
    WriteFileBytes(Folder.File("oem.dbf"), OemPeopleTable());
  }

  struct TRun {
    int Status;
    std::string Out, Err;
  };

  // Arguments go to the shell as they are, so a case must carry its own quotes; the table path and
  // the tool path are quoted here. Standard error is sent to a file to keep it apart from Out.
  TRun Eval(const std::string& Arguments, const std::string& Table = "people.dbf",
            const std::string& Environment = kGermanEnvironment) {
    const std::string err = Folder.File("err.txt");
    const TProcessResult run =
        RunProcess(Environment + ShellQuoted(BuiltTool("dbftool")) + " eval " +
                   ShellQuoted(Folder.File(Table)) + " " + Arguments + " 2> " + ShellQuoted(err));
    // The shell creates and truncates err.txt at each run, so it exists even without messages and
    // holds none from the run before.
    const std::vector<std::uint8_t> errBytes = ReadFileBytes(err);
    return TRun{run.Status, run.Out, std::string(errBytes.begin(), errBytes.end())};
  }

  TTempFolder Folder;
};

// An untranslated NAME keeps its padding to ten characters, which is why it does not equal
// 'smith', while --translated drops the padding before the '|'. A blank date counts as day 0,
// 1899-12-30, in arithmetic, so BORN + 1 gives 1899-12-31, yet by itself it prints as an empty
// line.
TEST_F(EvalCommandTest, PrintsOneLinePerLiveRecordInEachKindsForm) {
  const struct {
    const char* Arguments;
    std::string Output;
  } cases[] = {
      {"NAME", "M\xC3\xBCller    \nSmith     \n"},
      {"\"UPPER(NAME) + '|'\" --translated", "M\xC3\x9CLLER|\nSMITH|\n"},
      {"'NUM * 2'", "84\n-10\n"},
      {"'AMT / 4'", "0.875\n0.025\n"},
      {"BORN", "2024-03-07\n\n"},
      {"\"DTOS(BORN)\"", "20240307\n        \n"},
      {"\"BORN + 1\"", "2024-03-08\n1899-12-31\n"},
      {"OK", "T\nF\n"},
      {"\"NAME = 'sm*'\" --translated --partial", "F\nT\n"},
      {"\"NAME = 'sm*'\" --translated --partial --case-sensitive", "F\nF\n"},
      {"\"NAME = 'smith'\"", "F\nF\n"},
      // the record's own number and the table's record count, the deleted third counted
      {"\"STR(RECNO(), 2) + STR(RECCOUNT(), 2) + IIF(DELETED(), '*', ' ')\"", " 1 3 \n 2 3 \n"},
      {"\"DTOC(BORN)\"", "03/07/24\n  /  /  \n"},
      {"\"DTOC(BORN)\" --date-format DD.MM.YYYY", "07.03.2024\n  .  .    \n"},
      {"\".NOT. EMPTY(BORN) .AND. YEAR(BORN) = 2024\"", "T\nF\n"},
      {"\"LEFT(NAME, 3) + DTOS(BORN)\"", "M\xC3\xBCl20240307\nSmi        \n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = Eval(c.Arguments);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Output);
  }
}

TEST_F(EvalCommandTest, HelpListsTheOperatorsAndFunctions) {
  for (const char* command : {"eval --help", "--help"}) {
    SCOPED_TRACE(command);
    const TProcessResult run = RunProcess(ShellQuoted(BuiltTool("dbftool")) + " " + command);
    EXPECT_EQ(run.Status, 0);
    for (const char* part : {".AND.", "^ **", "$", "SUBSTR/SUBS(text, number [, number])", "IIF(logical, value, value)",
                             "STR(number [, number [, number]])", "CTOD(text)", "DELETED()", "INLIST(value, value [, value ...])"})
      EXPECT_NE(run.Out.find(part), std::string::npos) << part;
  }
  // DD.MM is refused as wrong usage, hence status 2, and the message must name the option at
  // fault.
  const TRun wrong = Eval("NAME --date-format DD.MM");
  EXPECT_EQ(wrong.Status, 2);
  EXPECT_NE(wrong.Err.find("--date-format"), std::string::npos);
}

TEST_F(EvalCommandTest, CompileErrorsGoToStandardErrorWithStatusOne) {
  const struct {
    const char* Arguments;
    std::string Message;
  } cases[] = {
      {"1e5", "'1e5' is not a valid integer value\n"},
      {"NOPE", "Index based on unknown field \"NOPE\".\n"},
      {"\"UPPER(NAME, NAME)\"", "Function or operand has too many arguments\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = Eval(c.Arguments);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, c.Message);
  }
}

// The expressions are written in UTF-8, but SUBSTR counts characters of the table's code page:
// MÜLLER is seven UTF-8 bytes, yet a length of 6 takes all of it and leaves the padding off. The ß
// has no capital in either code page and stays as it is.
TEST_F(EvalCommandTest, TextOutsideAsciiIsTakenInTheCodePageOfTheTextsCompared) {
  const struct {
    const char* Table;
    const char* Arguments;
    std::string Output;
  } cases[] = {
      // Code page 1252.
      {"people.dbf", "\"UPPER(NAME) = 'MÜLLER'\" --translated", "T\nF\n"},
      {"people.dbf", "\"SUBSTR(UPPER(NAME), 1, 6) = 'MÜLLER'\"", "T\nF\n"},
      {"people.dbf", "\"UPPER('straße')\"", "STRAßE\nSTRAßE\n"},
      {"people.dbf", "\"LOWER(NAME)\" --translated", "müller\nsmith\n"},
      // Code page 850: raw text is mapped and compared in the table's own code page.
      {"oem.dbf", "\"LOWER(NAME)\"", "müller    \ncrème     \n"},
      {"oem.dbf", "\"LOWER(NAME)\" --translated", "müller\ncrème\n"},
      {"oem.dbf", "\"SUBSTR(UPPER(NAME), 1, 6) = 'MÜLLER'\"", "T\nF\n"},
      {"oem.dbf", "\"UPPER(NAME) = 'MÜLLER'\" --translated", "T\nF\n"},
      {"oem.dbf", "\"UPPER('straße')\"", "STRAßE\nSTRAßE\n"},
      {"oem.dbf", "\"NAME = '*èM*'\" --partial", "F\nT\n"},
      {"oem.dbf", "\"NAME = '*èM*'\" --partial --case-sensitive", "F\nF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + " " + c.Arguments);
    const TRun run = Eval(c.Arguments, c.Table);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Output);
  }
}

TEST_F(EvalCommandTest, CaseMappingIsTheSameUnderATurkishLocale) {
  // Under Turkish rules i would become a dotted capital, which code page 1254 holds.
  for (const char* table : {"people.dbf", "oem.dbf"}) {
    SCOPED_TRACE(table);
    const TRun run = Eval("\"UPPER('index') + LOWER('ISTANBUL')\" --translated", table, "LANG=tr_TR.UTF-8 ");
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "INDEXistanbul\nINDEXistanbul\n");
  }
}

TEST_F(EvalCommandTest, NumbersFromTenToTheEighteenthAndLongChains) {
  std::string chain;
  // The 1100 values run from 1000 to 2099 and match neither 42 nor -5, so the result rests on the
  // last comparison.
  for (int i = 0; i < 1100; ++i) chain += "NUM = " + std::to_string(1000 + i) + " OR ";
  // 1E+20 takes five characters, so 25 blanks fill the width of 30.
  const std::string big = std::string(25, ' ') + "1E+20\n";
  const struct {
    std::string Arguments;
    std::string Output;
  } cases[] = {
      {"\"STR(1.0e20, 30, 2)\"", big + big},
      {"\"STR(1.0e18)\"", "     1E+18\n     1E+18\n"},
      {"\"STR(AMT * 1.0e20, 12, 2)\"", std::string(5, ' ') + "3.5E+20\n" + std::string(7, ' ') + "1E+19\n"},
      {"\"" + chain + "NUM = 42\"", "T\nF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments.substr(0, 40));
    const TRun run = Eval(c.Arguments);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Output);
  }
}

// NUM is 42 and -5, so the widths asked for in the last case are 342 and 295, both above 255. A
// constant width of 300 is reported once, without a record number. Blanks alone count as an empty
// expression.
TEST_F(EvalCommandTest, RefusesEmptyExpressionsUnstorableTextAndOversizedStr) {
  const struct {
    const char* Table;
    const char* Arguments;
    int Status;
    std::string Message;
  } cases[] = {
      {"people.dbf", "''", 2, "dbftool eval: the expression is empty\n"},
      {"people.dbf", "'  '", 2, "dbftool eval: the expression is empty\n"},
      {"oem.dbf", "\"NAME = '€'\"", 1,
       "dbftool eval: the expression holds \"€\" (U+20AC), which code page 850 cannot hold\n"},
      {"people.dbf", "\"NAME = 'Ā'\" --translated", 1,
       "dbftool eval: the expression holds \"Ā\" (U+0100), which code page 1252 cannot hold\n"},
      {"people.dbf", "\"STR(42, 300)\"", 1, "STR width or decimals 300 is above 255\n"},
      // From a field the width is known only when the expression runs: each record says so.
      {"people.dbf", "\"STR(AMT, NUM + 300)\"", 1,
       "record 1: STR width or decimals 342 is above 255\nrecord 2: STR width or decimals 295 is above 255\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = Eval(c.Arguments, c.Table);
    EXPECT_EQ(run.Status, c.Status);
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(run.Err, c.Message);
  }
}

}  // namespace
