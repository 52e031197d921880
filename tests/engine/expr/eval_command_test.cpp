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
  bytes[headerSize + 2 * recordSize] = '*';
  return bytes;
}

class EvalCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes(Folder.File("people.dbf"), PeopleTable()); }

  struct TRun {
    int Status;
    std::string Out, Err;
  };

  TRun Eval(const std::string& Arguments) {
    const std::string err = Folder.File("err.txt");
    const TProcessResult run =
        RunProcess("LANG=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 " + ShellQuoted(BuiltTool("dbftool")) + " eval " +
                   ShellQuoted(Folder.File("people.dbf")) + " " + Arguments + " 2> " + ShellQuoted(err));
    const std::vector<std::uint8_t> errBytes = ReadFileBytes(err);
    return TRun{run.Status, run.Out, std::string(errBytes.begin(), errBytes.end())};
  }

  TTempFolder Folder;
};

TEST_F(EvalCommandTest, PrintsOneLinePerLiveRecordInEachKindsForm) {
  const struct {
    const char* Arguments;
    std::string Output;
  } cases[] = {
      {"NAME", "M\xC3\xBCller    \nSmith     \n"},
      {"\"UPPER(NAME) + '|'\" --translated", "M\xC3\x9CLLER|\nSMITH|\n"},
      {"'NUM * 2'", "84\n-10\n"},
      {"'AMT / 4'", "0.875\n0.025\n"},
      {"BORN", "2024-03-07\n1899-12-30\n"},
      {"\"DTOS(BORN)\"", "20240307\n18991230\n"},
      {"OK", "T\nF\n"},
      {"\"NAME = 'sm*'\" --translated --partial", "F\nT\n"},
      {"\"NAME = 'sm*'\" --translated --partial --case-sensitive", "F\nF\n"},
      {"\"NAME = 'smith'\"", "F\nF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Arguments);
    const TRun run = Eval(c.Arguments);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, c.Output);
  }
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

}  // namespace
