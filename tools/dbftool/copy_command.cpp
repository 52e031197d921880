/*
 * Copies a table into a new file, optionally at another level and with datetimes as text.
 * Arguments are parsed and the destination is checked before the source is opened, so a refused
 * call creates nothing.
 */
#include <filesystem>
#include <ostream>

#include "engine/dataset/dbf_dataset.h"
#include "platform/os/file_system.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/field_definition_text.h"
#include "tools/dbftool/terminal_progress.h"

int RunCopyCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> files;
  // 0 means that no level was given and the source's level is kept.
  std::int32_t level = 0;
  bool dateTimeAsText = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] == "--level") {
      // The bounds test comes first, so --level as the last argument is refused without reading
      // past the end.
      if (i + 1 >= Args.size() || !ParseCount(Args[i + 1], level) ||
          (level != 3 && level != 4 && level != 7 && level != 25)) {
        Err << "dbftool copy: --level takes 3, 4, 7 or 25\n";
        return 2;
      }
      ++i;
    } else if (Args[i] == "--datetime-as-text") {
      dateTimeAsText = true;
    } else {
      // An unknown option also lands here and normally leads to the usage text through the wrong
      // count.
      files.push_back(Args[i]);
    }
  }
  if (files.size() != 2) {
    Err << "Usage: dbftool copy SOURCE DESTINATION [--level 3|4|7|25] [--datetime-as-text]\n";
    return 2;
  }
  const std::string destination = std::filesystem::absolute(files[1]).lexically_normal().string();
  // Creating empties the file: never over an existing table.
  if (os::FileExists(destination)) {
    Err << "dbftool copy: \"" << files[1] << "\" exists already\n";
    return 1;
  }
  TDbfDataSet source;
  source.SetTableName(std::filesystem::absolute(files[0]).lexically_normal().string());
  source.SetReadOnly(true);
  source.Open();
  TDbfDataSet copy;
  copy.CopyFrom(source, destination, dateTimeAsText, level != 0 ? level : source.TableLevel(),
                TerminalProgress("copying"));
  Out << "copied " << source.PhysicalRecordCount() << " records to " << files[1] << '\n';
  return 0;
}
