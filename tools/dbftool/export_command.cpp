// dbftool export: a table's records into a SQLite database or a JSON Lines file, the format
// chosen by the output file's extension.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/table_export.h"

namespace {

// Printed for a wrong number of files, an unknown or incomplete option, or a key range without an
// order.
constexpr const char* kExportUsage =
    "Usage: dbftool export TABLE OUT.sqlite|OUT.jsonl [--table NAME] [--order NAME [--from KEY] [--to KEY]] "
    "[--deleted]\n";

// Returns the extension with its dot, ASCII letters lowered, so "OUT.JSONL" gives ".jsonl"; a name
// without one gives an empty text, which matches no format.
std::string Extension(const std::string& FileName) {
  std::string extension = std::filesystem::path(FileName).extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

}  // namespace

// Fills one request from the options, settles the format before the table is touched, and hands
// the request to the matching exporter. Returns 2 for a wrong call, 1 when the table or the export
// fails, 0 otherwise.
int RunExportCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  TExportRequest request;
  std::vector<std::string> files;
  bool usage = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const std::string& arg = Args[i];
    const bool hasValue = i + 1 < Args.size();
    if (arg == "--deleted") request.WithDeleted = true;
    else if (arg == "--table" && hasValue) request.TableName = Args[++i];
    else if (arg == "--order" && hasValue) request.Order.Name = Args[++i];
    else if (arg == "--from" && hasValue) request.Order.From = Args[++i];
    else if (arg == "--to" && hasValue) request.Order.To = Args[++i];
    else if (arg.rfind("--", 0) == 0) usage = true;
    else files.push_back(arg);
  }
  // --from and --to bound the keys of an order, so either one without --order is refused; --order
  // alone walks the whole index.
  const bool ranged = !request.Order.From.empty() || !request.Order.To.empty();
  if (usage || files.size() != 2 || (ranged && request.Order.Name.empty())) {
    Err << kExportUsage;
    return 2;
  }
  const std::string extension = Extension(files[1]);
  const bool sqlite = extension == ".sqlite" || extension == ".sqlite3" || extension == ".db";
  const bool jsonLines = extension == ".jsonl" || extension == ".ndjson";
  if (!sqlite && !jsonLines) {
    Err << "dbftool export: \"" << files[1]
        << "\" names no format: end it in .sqlite, .sqlite3 or .db (SQLite) or .jsonl (JSON Lines)\n";
    return 2;
  }
  // This must come before the default name is filled in below: here a name that is not empty can
  // only be one the user gave.
  if (jsonLines && !request.TableName.empty()) {
    Err << "dbftool export: --table names the table of a SQLite database\n";
    return 2;
  }
  // The normalized path also supplies the default table name: "data/../stock.dbf" gives "stock".
  const std::filesystem::path path = std::filesystem::absolute(files[0]).lexically_normal();
  TDbfFile table;
  table.SetFileName(path.string());
  table.SetMode(pfReadOnly);
  // The production index only when an order asks for it: a damaged index file must not stop an
  // export in physical order.
  if (!request.Order.Name.empty()) table.SetProductionIndexOpener(IndexEngineOpener());
  table.Open();
  if (table.ForceClose()) {
    Err << "dbftool: " << files[0] << ": the table has no usable header (header or record size 0)\n";
    return 1;
  }
  // The request keeps only the table's address, so the table must stay open and alive until the
  // exporter returns.
  request.Table = &table;
  request.OutFile = files[1];
  if (request.TableName.empty()) request.TableName = path.stem().string();
  const std::optional<std::int64_t> written =
      sqlite ? ExportToSqlite(request, Err) : ExportToJsonLines(request, Err);
  // An empty optional is a failure; a count of 0 is a success and prints "0 records".
  if (!written) return 1;
  Out << "exported " << *written << (*written == 1 ? " record" : " records") << " to " << files[1];
  if (sqlite) Out << " (table \"" << request.TableName << "\")";
  Out << '\n';
  return 0;
}
