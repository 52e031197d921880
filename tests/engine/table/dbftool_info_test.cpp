/*
 * Runs dbftool's info command, and dump beside it, on tables written by the engine or put together
 * byte by byte, and checks output, error text and exit status. RunDbfTool keeps the two output
 * streams apart, because a table that opens with a warning must still give clean standard output.
 * The tables lie in a temporary folder that is also used for the captured error text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "engine/table/table_file.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Status stays -1 until a run has filled it in, so an unused result does not look like a success.
struct TRunResult {
  std::string Out;
  std::string Err;
  int Status = -1;
};

// Runs dbftool with the arguments; standard error goes to a file beside the table.
TRunResult RunDbfTool(const std::string& Arguments, const TTempFolder& Folder) {
  // Each run writes the same file again, so it has to be read before the next call in that folder.
  const std::string errFile = Folder.File("stderr.txt");
  const TProcessResult run = RunProcess(BuiltTool("dbftool") + " " + Arguments + " 2>" + errFile);
  TRunResult result;
  result.Out = run.Out;
  result.Status = run.Status;
  const std::vector<std::uint8_t> err = ReadFileBytes(errFile);
  result.Err.assign(err.begin(), err.end());
  return result;
}

// The code page line belongs to the language drivers; the rest is checked here.
std::string WithoutCodePageLine(const std::string& Text) {
  std::istringstream in(Text);
  std::string line;
  std::string kept;
  // The search from position 0 matches at the front of a line only, so a field name or value
  // containing the words is kept. Each kept line gets a line end, even a last one that had none.
  while (std::getline(in, line))
    if (line.rfind("code page:", 0) != 0) kept += line + "\n";
  return kept;
}

}  // namespace

TEST(DbfToolInfo, ShowsTheNewCustomerTable) {
  TTempFolder folder;
  const std::string name = folder.File("customers.dbf");
  {
    // The inner block ends the table's life before the tool opens the file.
    TDbfFile table;
    table.SetFileName(name);
    table.SetMode(pfExclusiveCreate);
    table.SetDbfVersion(xBaseIV);
    table.SetFileLangId(97);  // what a German locale with code page 1252 gives new tables
    table.Open();
    TDbfFieldDefs defs;
    DefineCustomerFields(defs);
    table.FinishCreate(defs, 512);
  }
  const TRunResult result = RunDbfTool("info " + name, folder);
  EXPECT_EQ(result.Status, 0) << result.Err;
  // The sizes follow from the fields: 32 + 14 * 32 + 1 = 481 for the header, and 1 + 12 * 45 + 10
  // + 10 = 561 for a record, where the first byte is the deletion mark and the memo column holds a
  // ten-digit block number.
  EXPECT_EQ(WithoutCodePageLine(result.Out),
            "level: 4\n"
            "version: 0x8B\n"
            "records: 0\n"
            "header size: 481\n"
            "record size: 561\n"
            "language driver: 97\n"
            "production index: no\n"
            "fields: 14\n"
            "FIRMA C 45 0\n"
            "NAME C 45 0\n"
            "VORNAME C 45 0\n"
            "ANREDE C 45 0\n"
            "STRASSENR C 45 0\n"
            "PLZ C 10 0\n"
            "ORT C 45 0\n"
            "LAND C 45 0\n"
            "TELEFON C 45 0\n"
            "FAX C 45 0\n"
            "HANDY C 45 0\n"
            "EMAIL C 45 0\n"
            "MEHR M 10 0\n"
            "KUNDENNR C 45 0\n");
}

TEST(DbfToolInfo, UnusableTablesFailWithAMessage) {
  TTempFolder folder;
  struct TCase {
    const char* What;
    std::vector<std::uint8_t> Bytes;
    const char* Message;
  };
  std::vector<std::uint8_t> zeroSizes = TableBytes(0x03, 0x57, {{"A", 'C', 1}}, {});
  // Bytes 8 and 9 hold the header size, low byte first. Zero there is reported as a header
  // problem, while the zero in byte 0 below is a version no table has.
  zeroSizes[8] = zeroSizes[9] = 0;
  std::vector<std::uint8_t> badVersion = TableBytes(0x03, 0x57, {{"A", 'C', 1}}, {});
  badVersion[0] = 0;
  const TCase cases[] = {
      {"forced closing", zeroSizes, "header"},
      {"damaged", badVersion, "Invalid DBF file."},
  };
  for (const TCase& c : cases) {
    const std::string name = folder.File("bad.dbf");
    WriteFileBytes(name, c.Bytes);
    const TRunResult result = RunDbfTool("info " + name, folder);
    EXPECT_EQ(result.Status, 1) << c.What;
    EXPECT_NE(result.Err.find(c.Message), std::string::npos) << c.What << ": " << result.Err;
    // The tool has to fail before it prints a first line, so a caller reading standard output gets
    // no half report.
    EXPECT_TRUE(result.Out.empty()) << c.What;
  }
  const TRunResult missing = RunDbfTool("info " + folder.File("none.dbf"), folder);
  EXPECT_EQ(missing.Status, 1);
  EXPECT_NE(missing.Err.find("Open: file not found: \"" + folder.File("none.dbf") + "\"."), std::string::npos)
      << missing.Err;

  const TRunResult help = RunDbfTool("--help", folder);
  EXPECT_EQ(help.Status, 0);
  EXPECT_NE(help.Out.find("info FILE"), std::string::npos);
}

// Names are shown like values, in UTF-8 from the table's code page (936 here).
TEST(DbfToolInfo, NamesOfAMultiByteCodePageInUtf8) {
  TTempFolder folder;
  const std::string name = folder.File("gbk.dbf");
  WriteFileBytes(name, TableBytes(0x03, 122, {{"\xC9\xE8\xBC\xC6", 'C', 4}, {"ok", 'L', 1}}, {"\xD6\xD0\xCE\xC4T"}));
  const TRunResult info = RunDbfTool("info " + name, folder);
  // The size stays 4 because it counts stored bytes: two characters of two bytes each, which
  // become six in UTF-8. Capitalizing turns "ok" into OK and has to leave the two-byte characters
  // alone.
  EXPECT_NE(info.Out.find("\n\xE8\xAE\xBE\xE8\xAE\xA1 C 4 0\nOK L 1 0\n"), std::string::npos) << info.Out;
  const TRunResult dump = RunDbfTool("dump " + name, folder);
  EXPECT_EQ(dump.Out, "\xE8\xAE\xBE\xE8\xAE\xA1,OK\r\n\xE4\xB8\xAD\xE6\x96\x87,T\r\n");
}

// A level-7 table whose language driver name is empty or names no code page opens in the
// default code page, and info and dump say so.
TEST(DbfToolInfo, Level7TableWithoutALanguageDriverNameOpensAndSaysSo) {
  TTempFolder folder;
  for (const std::string& driver : {std::string(), std::string("Paradox")}) {
    // A level-7 header by hand: 68 bytes with the driver name at 32, one field descriptor of 48
    // with type and size at its bytes 32 and 33, and the end byte 0x0D at 116. That makes the
    // header size 117, and the record size is 4, the deletion mark and three letters.
    std::vector<std::uint8_t> bytes(68 + 48 + 1, 0);
    bytes[0] = 0x04;
    bytes[4] = 1;
    bytes[8] = 117;
    bytes[10] = 4;
    std::copy(driver.begin(), driver.end(), bytes.begin() + 32);
    std::memcpy(&bytes[68], "NAME", 4);
    bytes[68 + 32] = 'C';
    bytes[68 + 33] = 3;
    bytes[116] = 0x0D;
    for (char c : std::string(" abc")) bytes.push_back(static_cast<std::uint8_t>(c));
    const std::string name = folder.File("seven.dbf");
    WriteFileBytes(name, bytes);
    const TRunResult info = RunDbfTool("info " + name, folder);
    EXPECT_EQ(info.Status, 0) << info.Err;
    EXPECT_NE(info.Out.find("level: 7\n"), std::string::npos) << info.Out;
    // The search stops before the number, which is the default code page and not fixed by the
    // table.
    EXPECT_NE(info.Err.find("the language driver name '" + driver + "' names no code page; the table is read in code page "),
              std::string::npos)
        << info.Err;
    const TRunResult dump = RunDbfTool("dump " + name, folder);
    EXPECT_EQ(dump.Out, "NAME\r\nabc\r\n");
    EXPECT_NE(dump.Err.find("names no code page"), std::string::npos) << dump.Err;
  }
}
