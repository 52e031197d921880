// check while another program appends to the table: every run says "ok", or that the table
// changed while it looked; never damage that is not there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <iostream>
#include <string>

#include "engine/dataset/dbf_dataset.h"
#include "tests/platform/os/child_process.h"
#include "tests/tools/dbftool/damaged_table_fixture.h"
#include "tools/dbftool/command.h"

TEST(DbftoolCheckWhileWriting, ReportsNoDamageThatAWriterInTheMiddleOfItsWorkLeaves) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  const std::string table = fixture.Folder.File("t.dbf");
  const std::string stop = fixture.Folder.File("stop");
  // Another program: a process of its own (the engine serves one thread) that appends records
  // with memos and keys in both tags until told to stop.
  TChildProcess writer([&](const TChildProcess::TChannel& Channel) {
    TDbfDataSet dataSet;
    dataSet.SetTableName(table);
    dataSet.Open();
    for (int i = 0; !std::filesystem::exists(stop); ++i) {
      if (i == 20) Channel.Signal();
      dataSet.Append();
      dataSet.FieldByName("NAME").SetAsString("Writer" + std::to_string(i));
      dataSet.FieldByName("N").SetAsString(std::to_string(i));
      dataSet.FieldByName("M").SetAsString(std::string(static_cast<std::size_t>(100 + i % 900), 'w'));
      dataSet.Post();
      // A pace a person's program keeps, and the table stays small enough to check quickly.
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    dataSet.Close();
    return 0;
  });
  ASSERT_EQ(writer.WaitForSignal(), 'r');
  // The header's count as the writer last left it.
  const auto counted = [&] {
    std::ifstream in(table, std::ios::binary);
    unsigned char bytes[8] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    return bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (bytes[7] << 24);
  };
  int clean = 0;
  for (int run = 0; run < 8; ++run) {
    // Every check starts after a further append of the writer's, however fast either runs.
    const int before = counted();
    for (int wait = 0; wait < 10000 && counted() <= before; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const TRun check = RunCommand(RunCheckCommand, {table});
    const bool changed = check.Out.find("the table changed while check looked at it") != std::string::npos;
    EXPECT_TRUE((check.Status == 0 && check.Out.rfind("ok", 0) == 0) || (check.Status == 1 && changed))
        << "run " << run << ": " << check.Out;
    clean += check.Status == 0 ? 1 : 0;
    // The writer's turn between two checks, however quick they are.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  WriteWholeFile(stop, "");
  EXPECT_EQ(writer.Finish(), 0);
  const TRun after = RunCommand(RunCheckCommand, {table});
  EXPECT_EQ(after.Status, 0) << after.Out;
  // The writer went on beside every check.
  EXPECT_GT(std::atoi(after.Out.substr(after.Out.find(' ') + 1).c_str()), 24 + 20) << after.Out;
  std::cout << clean << " of 8 checks ran clean beside the writer; then " << after.Out;
}
