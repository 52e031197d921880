// dbftool locate: the first record with the given field values, found as the dataset finds it
// (through an index on the one key field when there is one, else by walking the records).

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "platform/os/code_pages.h"
#include "engine/messages/table_messages.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/csv_dumper.h"

namespace {

constexpr const char* kLocateUsage =
    "Usage: dbftool locate TABLE FIELD=VALUE[;FIELD=VALUE...] [--partial] [--case-insensitive]\n";

}  // namespace

int RunLocateCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  TLocateOptions options = 0;
  std::vector<std::string> positional;
  bool unknownOption = false;
  for (const std::string& arg : Args) {
    if (arg == "--partial") options |= loPartialKey;
    else if (arg == "--case-insensitive") options |= loCaseInsensitive;
    else if (arg.rfind("--", 0) == 0) unknownOption = true;
    else positional.push_back(arg);
  }
  if (unknownOption || positional.size() != 2) {
    Err << kLocateUsage;
    return 2;
  }
  // Field names and values; the values are the user's text, in the ANSI code page as the
  // dataset's fields take it.
  std::string keyFields;
  std::vector<TKeyValue> keyValues;
  std::string rest = positional[1];
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string pair = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end + 1);
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos || equals == 0) {
      Err << "dbftool locate: \"" << pair << "\" is not FIELD=VALUE\n";
      return 2;
    }
    const std::optional<std::string> value = os::FromUtf8(0, pair.substr(equals + 1));
    if (!value) {
      Err << "dbftool locate: the value of " << pair.substr(0, equals) << " cannot be written in the ANSI code page\n";
      return 1;
    }
    keyFields += (keyFields.empty() ? "" : ";") + pair.substr(0, equals);
    keyValues.emplace_back(*value);
  }
  if (keyValues.empty()) {
    Err << kLocateUsage;
    return 2;
  }
  const std::filesystem::path path = std::filesystem::absolute(positional[0]).lexically_normal();
  TDbfDataSet ds;
  ds.SetFilePath(path.parent_path().string());
  ds.SetTableName(path.filename().string());
  ds.SetReadOnly(true);
  ds.Open();
  if (ds.DbfFile() == nullptr) {
    Err << "dbftool: " << NoUsableHeaderMessage(positional[0]) << '\n';
    return 1;
  }
  if (!ds.Locate(keyFields, keyValues, options)) {
    Err << "not found\n";
    return 1;
  }
  TCsvDumper dumper(*ds.DbfFile(), Err);
  Out << dumper.HeaderLine("_recno");
  Out << dumper.RecordLine(ds.PhysicalRecNo(), reinterpret_cast<const std::uint8_t*>(ds.CurrentRecord()),
                           std::to_string(ds.PhysicalRecNo()));
  return 0;
}
