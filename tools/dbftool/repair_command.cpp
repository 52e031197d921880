/*
 * Turns the command line into TRepairOptions, has RepairTable do the work and prints its report.
 * The status is 0 when nothing is left unrepaired, 1 when something is, and 2 for wrong usage.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/index/table_repair.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_indexes_option.h"

int RunRepairCommand(const std::vector<std::string>& Arguments, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> args = Arguments;
  TRepairOptions options;
  for (const std::string& ndx : TakeNdxOptions(args))
    options.NdxFiles.push_back(std::filesystem::absolute(ndx).lexically_normal().string());
  for (auto it = args.begin(); it != args.end();) {
    if (*it == "--no-backup") {
      options.Backup = false;
      // erase returns the element after the removed one, so the iterator advances only in the
      // other branch.
      it = args.erase(it);
    } else {
      ++it;
    }
  }
  // An unknown option beside the table makes two arguments and so ends here.
  if (args.size() != 1) {
    Err << "Usage: dbftool repair TABLE [--no-backup] [--ndx NDXFILE]...\n";
    return 2;
  }
  const std::string table = std::filesystem::absolute(args[0]).lexically_normal().string();
  const TRepairReport report = RepairTable(table, options);
  for (const std::string& backup : report.Backups) Out << "kept a copy: " << backup << '\n';
  for (const std::string& change : report.Changes) Out << "repaired: " << change << '\n';
  for (const std::string& left : report.Unrepaired) Out << "not repaired: " << left << '\n';
  if (report.Changes.empty() && report.Unrepaired.empty()) Out << "nothing to repair\n";
  return report.Unrepaired.empty() ? 0 : 1;
}
