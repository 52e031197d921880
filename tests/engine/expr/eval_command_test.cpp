#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A level-3 table in the Windows ANSI code page, written byte by byte: NAME C10, NUM N5,
// AMT N8.2, BORN D8, OK L1; the third record is deleted.
std::string TableBytes() {
  struct TColumn {
    const char* Name;
    char Letter;
    int Size, Decimals;
  };
  const TColumn columns[] = {{"NAME", 'C', 10, 0}, {"NUM", 'N', 5, 0}, {"AMT", 'N', 8, 2},
                             {"BORN", 'D', 8, 0},  {"OK", 'L', 1, 0}};
  const std::vector<std::string> records = {
      " M\xFCller       42    3.5020240307T",
      " Smith        -5    0.10        F",
      "*Gone          1    1.00        ?",
  };
  const int recordSize = 1 + 10 + 5 + 8 + 8 + 1;
  const int headerSize = 32 + 32 * 5 + 1;
  std::string bytes(static_cast<std::size_t>(headerSize), '\0');
  bytes[0] = 0x03;
  bytes[1] = 124;
  bytes[2] = 1;
  bytes[3] = 1;
  bytes[4] = static_cast<char>(records.size());
  bytes[8] = static_cast<char>(headerSize & 0xFF);
  bytes[9] = static_cast<char>(headerSize >> 8);
  bytes[10] = static_cast<char>(recordSize);
  bytes[29] = 0x03;
  for (std::size_t i = 0; i < std::size(columns); ++i) {
    char* descriptor = bytes.data() + 32 + 32 * i;
    std::snprintf(descriptor, 11, "%s", columns[i].Name);
    descriptor[11] = columns[i].Letter;
    descriptor[16] = static_cast<char>(columns[i].Size);
    descriptor[17] = static_cast<char>(columns[i].Decimals);
  }
  bytes[static_cast<std::size_t>(headerSize) - 1] = 0x0D;
  for (const std::string& record : records) {
    EXPECT_EQ(record.size(), static_cast<std::size_t>(recordSize));
    bytes += record;
  }
  bytes += '\x1A';
  return bytes;
}

class EvalCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/pelmarin-eval-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Folder = pattern;
    std::ofstream(Folder / "people.dbf", std::ios::binary) << TableBytes();
  }
  void TearDown() override { std::filesystem::remove_all(Folder); }

  struct TRun {
    int Status;
    std::string Out, Err;
  };

  TRun Eval(const std::string& Arguments) {
    const char* bin = std::getenv("PELMARIN_BIN");
    const std::string tool = std::string(bin != nullptr ? bin : ".") + "/dbftool";
    const std::filesystem::path out = Folder / "out.txt";
    const std::filesystem::path err = Folder / "err.txt";
    const std::string command = "LANG=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 '" + tool + "' eval '" +
                                (Folder / "people.dbf").string() + "' " + Arguments + " > '" + out.string() +
                                "' 2> '" + err.string() + "'";
    const int status = std::system(command.c_str());
    const auto read = [](const std::filesystem::path& file) {
      std::ifstream in(file, std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    return TRun{WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(out), read(err)};
  }

  std::filesystem::path Folder;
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
