#include <ostream>
#include <string>
#include <vector>

#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/ntx_check.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_check.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_indexes_option.h"

namespace {

// One kind of check: adds a line to Damage for every fault it finds in the table's files.
using TTableCheck = void (*)(const std::string& TableFile, std::vector<std::string>& Damage);

// Every table-level check "check" runs, in this order; checks of other files of a table join here.
constexpr TTableCheck kChecks[] = {CheckTableFiles};

}  // namespace

int RunCheckCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(args);
  if (args.size() != 1) {
    Err << "Usage: dbftool check TABLE [--ndx FILE]...\n";
    return 2;
  }
  std::vector<std::string> damage;
  for (const TTableCheck check : kChecks) check(args[0], damage);
  if (!damage.empty()) {
    // The indexes of a damaged table cannot be judged against its records.
    for (const std::string& line : damage) Out << args[0] << ": " << line << '\n';
    return 1;
  }
  std::unique_ptr<TDbfFile> table;
  try {
    table = OpenTableWithIndexes(args[0], pfReadOnly, ndx);
  } catch (const EDbfError& error) {
    // An index file whose header or tag table does not hold together cannot be opened at all.
    Out << args[0] << ": " << error.what() << '\n';
    return 1;
  }
  std::size_t problems = 0;
  std::size_t orders = 0;
  for (TIndexFile* file : OpenIndexFiles(*table)) {
    orders += static_cast<std::size_t>(file->TagCount());
    for (const std::string& problem : CheckIndexFile(*table, *file)) {
      Out << file->FileName().substr(file->FileName().find_last_of('/') + 1) << ": " << problem << '\n';
      ++problems;
    }
  }
  for (TNtxIndexFile* file : OpenNtxFiles(*table)) {
    ++orders;
    for (const std::string& problem : CheckNtxIndex(*table, *file)) {
      Out << file->FileName().substr(file->FileName().find_last_of('/') + 1) << ": " << problem << '\n';
      ++problems;
    }
  }
  // Not damage, but the reason the table takes no changes, and files whose orders went unchecked.
  for (const std::string& refusal : table->ChangeRefusals()) Out << "changes refused: " << refusal << '\n';
  if (problems != 0) {
    Out << problems << " problems: " << table->RecordCount() << " records, " << orders << " index orders\n";
    return 1;
  }
  if (orders == 0)
    Out << "ok\n";
  else
    Out << "ok: " << table->RecordCount() << " records, " << orders << " index orders\n";
  return 0;
}
