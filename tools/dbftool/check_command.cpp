#include <ostream>

#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_indexes_option.h"

int RunCheckCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(args);
  if (args.size() != 1) {
    Err << "Usage: dbftool check TABLE [--ndx FILE]...\n";
    return 2;
  }
  std::unique_ptr<TDbfFile> table = OpenTableWithIndexes(args[0], pfReadOnly, ndx);
  std::size_t problems = 0;
  std::size_t orders = 0;
  for (TIndexFile* file : OpenIndexFiles(*table)) {
    orders += static_cast<std::size_t>(file->TagCount());
    for (const std::string& problem : CheckIndexFile(*table, *file)) {
      Out << file->FileName().substr(file->FileName().find_last_of('/') + 1) << ": " << problem << '\n';
      ++problems;
    }
  }
  Out << (problems == 0 ? "ok" : std::to_string(problems) + " problems") << ": " << table->RecordCount()
      << " records, " << orders << " index orders\n";
  return problems == 0 ? 0 : 1;
}
