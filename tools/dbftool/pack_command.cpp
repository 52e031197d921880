/*
 * Rebuilds a table without its deleted records and reports how many were kept and removed.
 */
#include <ostream>

#include "engine/index/table_restructure.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_indexes_option.h"
#include "tools/dbftool/terminal_progress.h"

int RunPackCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  // TakeNdxOptions removes what it takes, hence the copy.
  std::vector<std::string> args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(args);
  if (args.size() != 1) {
    Err << "Usage: dbftool pack TABLE [--ndx NDXFILE]...\n";
    return 2;
  }
  std::unique_ptr<TDbfFile> table = OpenTableForRebuild(args[0], ndx);
  // Read before the rebuild because the removed count is a difference: 10 before and 7 kept gives
  // 3.
  const std::int32_t before = table->RecordCount();
  const TRestructureResult result = RestructureTable(*table, nullptr, true, TerminalProgress("packing"));
  table->Close();
  Out << "packed " << args[0] << ": " << result.RecordCount << " records kept, " << before - result.RecordCount
      << " removed\n";
  // Damaged memos are reported, but the exit code stays 0.
  if (result.DamagedMemos > 0)
    Err << "dbftool pack: " << result.DamagedMemos << " memos were damaged and kept as far as they could be read\n";
  return 0;
}
