/*
 * Empties a table once the user has confirmed it with --yes.
 */
#include <ostream>

#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_indexes_option.h"

int RunZapCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> args = Arguments;
  // Taken out first so that index files are not counted as tables.
  const std::vector<std::string> ndx = TakeNdxOptions(args);
  bool confirmed = false;
  std::vector<std::string> files;
  for (const std::string& arg : args) {
    if (arg == "--yes") confirmed = true;
    else files.push_back(arg);
  }
  if (files.size() != 1) {
    Err << "Usage: dbftool zap TABLE --yes [--ndx NDXFILE]...\n";
    return 2;
  }
  // Checked before the table is opened, so an unconfirmed call never touches it.
  if (!confirmed) {
    Err << "dbftool zap: this removes every record of " << files[0] << " for good; give --yes to do it\n";
    return 2;
  }
  std::unique_ptr<TDbfFile> table = OpenTableForRebuild(files[0], ndx);
  // Zap removes the records, so the number for the message is read beforehand.
  const std::int32_t before = table->RecordCount();
  table->Zap();
  table->Close();
  Out << "removed " << before << " records from " << files[0] << '\n';
  return 0;
}
