#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/ntx_check.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/companion_file_name.h"
#include "engine/table/table_check.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_indexes_option.h"

namespace {

// One kind of check: adds a line to Damage for every fault it finds in the table's files.
using TTableCheck = void (*)(const std::string& TableFile, std::vector<std::string>& Damage);

// Every table-level check "check" runs, in this order; checks of other files of a table join here.
constexpr TTableCheck kChecks[] = {CheckTableFiles};

// Every file of the table as it stands: size and time of the last write of each, and the table's
// main header. Another program that writes while check reads changes it.
std::string ChangeStamp(const std::string& Table, const std::vector<std::string>& Ndx) {
  std::vector<std::string> files{Table};
  for (const char* extension : {".dbt", ".fpt", ".mdx"}) files.push_back(CompanionFileName(Table, extension));
  files.insert(files.end(), Ndx.begin(), Ndx.end());
  std::string stamp;
  for (const std::string& file : files) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    const auto time = std::filesystem::last_write_time(file, error);
    stamp += std::to_string(error ? 0 : size) + ':' + std::to_string(time.time_since_epoch().count()) + ';';
  }
  std::ifstream in(Table, std::ios::binary);
  char header[32] = {};
  in.read(header, sizeof header);
  return stamp + std::string(header, sizeof header);
}

int CheckOnce(const std::vector<std::string>& args, const std::vector<std::string>& ndx, std::ostream& Out) {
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

// Tries this often when other programs write to the table meanwhile.
constexpr int kCheckAttempts = 5;
// A finding is looked at again after this long: a writer caught between its record and its
// header (bytes behind the count) has finished by then, and the stamp tells.
constexpr std::chrono::milliseconds kSettleTime{10};

}  // namespace

int RunCheckCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> args = Arguments;
  const std::vector<std::string> ndx = TakeNdxOptions(args);
  if (args.size() != 1) {
    Err << "Usage: dbftool check TABLE [--ndx FILE]...\n";
    return 2;
  }
  // The files are read without holding other programs off; a picture taken while one of them
  // wrote is thrown away and taken again.
  for (int attempt = 0; attempt < kCheckAttempts; ++attempt) {
    const std::string before = ChangeStamp(args[0], ndx);
    std::ostringstream out;
    const int status = CheckOnce(args, ndx, out);
    if (status != 0) std::this_thread::sleep_for(kSettleTime);
    if (ChangeStamp(args[0], ndx) != before) continue;
    Out << out.str();
    return status;
  }
  Out << args[0] << ": the table changed while check looked at it (another program is writing to it); "
                    "nothing is reported: check again when the writing has stopped\n";
  return 1;
}
