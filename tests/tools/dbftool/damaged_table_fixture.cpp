#include "tests/tools/dbftool/damaged_table_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <sstream>

#include "tools/dbftool/command.h"

TRun RunCommand(int (*Command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
                const std::vector<std::string>& Args) {
  std::ostringstream out, err;
  TRun run;
  try {
    run.Status = Command(Args, out, err);
  } catch (const std::exception& error) {
    err << "dbftool: " << error.what() << '\n';
    run.Status = 1;
  }
  run.Out = out.str();
  run.Err = err.str();
  return run;
}


std::string Dir(const TTempFolder& Folder, std::size_t N) { return Folder.File("c" + std::to_string(N)); }

void BuildFixture(TFixture& F) {

  const std::string table = F.Folder.File("t.dbf");
  ASSERT_EQ(RunCommand(RunCreateCommand, {table, "--level", "4", "NAME:C:20", "N:N:8:2", "D:D", "M:M"}).Status, 0);
  std::string csv = "NAME,N,D,M\n";
  for (int i = 1; i <= 24; ++i) {
    const std::string memo = i % 5 == 0 ? std::string(700, static_cast<char>('a' + i % 26)) : "memo " + std::to_string(i);
    csv += "Name" + std::to_string((i * 7) % 24) + "," + std::to_string(i * 3 - 20) + ".5,2024-01-" +
           std::to_string(1 + i % 28) + "," + memo + "\n";
  }
  WriteWholeFile(F.Folder.File("in.csv"), csv);
  ASSERT_EQ(RunCommand(RunAppendCommand, {table, F.Folder.File("in.csv")}).Status, 0);
  ASSERT_EQ(RunCommand(RunIndexCommand, {"create", table, "NAME", "NAME"}).Status, 0);
  ASSERT_EQ(RunCommand(RunIndexCommand, {"create", table, "NUM", "N"}).Status, 0);
  ASSERT_EQ(RunCommand(RunIndexCommand, {"create", table, F.Folder.File("n.ndx"), "UPPER(NAME)"}).Status, 0);
  for (int p = 0; p < 4; ++p) F.Files[p] = ReadWholeFile(F.Folder.File(kFileNames[p]));
  const std::string& t = F.Files[paTable];
  auto le16 = [&](std::size_t at) { return static_cast<std::uint8_t>(t[at]) | static_cast<std::uint8_t>(t[at + 1]) << 8; };
  F.HeaderSize = le16(8);
  F.RecordSize = le16(10);
  F.Records = 24;
  for (int r = 0; r < F.Records; ++r) {
    const std::string field = t.substr(static_cast<std::size_t>(F.HeaderSize + r * F.RecordSize + F.RecordSize - 10), 10);
    F.MemoBlocks.push_back(std::atoll(field.c_str()));
  }
}

