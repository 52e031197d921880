// check while another program appends to the table: every run says "ok", or that the table
// changed while it looked; never damage that is not there.
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <string>
#include <thread>

#include "engine/dataset/dbf_dataset.h"
#include "tests/tools/dbftool/damaged_table_fixture.h"
#include "tools/dbftool/command.h"

TEST(DbftoolCheckWhileWriting, ReportsNoDamageThatAWriterInTheMiddleOfItsWorkLeaves) {
  TFixture fixture;
  ASSERT_NO_FATAL_FAILURE(BuildFixture(fixture));
  const std::string table = fixture.Folder.File("t.dbf");
  std::atomic<bool> stop{false};
  std::atomic<int> appended{0};
  // Another writer, with a file description of its own: records with memos, keys in both tags.
  std::thread writer([&] {
    TDbfDataSet dataSet;
    dataSet.SetTableName(table);
    dataSet.Open();
    while (!stop) {
      dataSet.Append();
      dataSet.FieldByName("NAME").SetAsString("Writer" + std::to_string(appended.load()));
      dataSet.FieldByName("N").SetAsString(std::to_string(appended.load()));
      dataSet.FieldByName("M").SetAsString(std::string(static_cast<std::size_t>(100 + appended.load() % 900), 'w'));
      dataSet.Post();
      ++appended;
    }
    dataSet.Close();
  });
  int clean = 0;
  for (int run = 0; run < 8; ++run) {
    const TRun check = RunCommand(RunCheckCommand, {table});
    const bool changed = check.Out.find("the table changed while check looked at it") != std::string::npos;
    EXPECT_TRUE((check.Status == 0 && check.Out.rfind("ok", 0) == 0) || (check.Status == 1 && changed))
        << "run " << run << " after " << appended << " appends: " << check.Out;
    clean += check.Status == 0 ? 1 : 0;
  }
  stop = true;
  writer.join();
  EXPECT_GT(appended.load(), 0);
  const TRun after = RunCommand(RunCheckCommand, {table});
  EXPECT_EQ(after.Status, 0) << after.Out;
  std::cout << clean << " of 8 checks ran clean beside " << appended << " appends\n";
}
