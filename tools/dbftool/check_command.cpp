#include <ostream>
#include <string>
#include <vector>

#include "engine/table/table_check.h"
#include "tools/dbftool/command.h"

namespace {

// One kind of check: adds a line to Damage for every fault it finds in the table's files.
using TTableCheck = void (*)(const std::string& TableFile, std::vector<std::string>& Damage);

// Every check "check" runs, in this order; checks of other files of a table join here.
constexpr TTableCheck kChecks[] = {CheckTableFiles};

}  // namespace

int RunCheckCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  if (Args.size() != 1) {
    Err << "Usage: dbftool check FILE\n";
    return 2;
  }
  std::vector<std::string> damage;
  for (const TTableCheck check : kChecks) check(Args[0], damage);
  if (damage.empty()) {
    Out << "ok\n";
    return 0;
  }
  for (const std::string& line : damage) Out << Args[0] << ": " << line << '\n';
  return 1;
}
