/*
 * Creates an empty table from command-line arguments. They are sorted into a level, a file name
 * and column definitions, and the definitions become a field list that the dataset creates the
 * table from. Wrong arguments return 2, an existing file returns 1.
 */
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/table/field_defs.h"
#include "platform/os/file_system.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/field_definition_text.h"

int RunCreateCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  std::string fileName;
  std::int32_t level = 4;
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] == "--level") {
      if (i + 1 >= Args.size() || !ParseCount(Args[i + 1], level) ||
          (level != 3 && level != 4 && level != 7 && level != 25)) {
        Err << "dbftool create: --level takes 3, 4, 7 or 25\n";
        return 2;
      }
      // Steps over the level's value, which would otherwise be taken as the file name or a column.
      ++i;
    } else if (fileName.empty()) {
      fileName = Args[i];
    } else {
      columns.push_back(Args[i]);
    }
  }
  if (fileName.empty() || columns.empty()) {
    Err << "Usage: dbftool create FILE [--level 3|4|7|25] NAME:TYPE[:SIZE[:DECIMALS]] ...\n";
    return 2;
  }
  const std::string path = std::filesystem::absolute(fileName).lexically_normal().string();
  // Creating empties the file: never over an existing table.
  if (os::FileExists(path)) {
    Err << "dbftool create: \"" << fileName << "\" exists already\n";
    return 1;
  }

  TDbfDataSet dataSet;
  dataSet.SetTableLevel(level);
  dataSet.SetTableName(path);
  TDbfFieldDefs defs;
  defs.SetDbfVersion(level == 3 ? xBaseIII : level == 7 ? xBaseVII : level == 25 ? xFoxPro : xBaseIV);
  // All definitions are parsed before CreateTableEx runs, so a malformed one, even the last, ends
  // the command before that call.
  for (const std::string& column : columns)
    if (!AddFieldDefinition(column, defs, "create", Err)) return 2;
  dataSet.CreateTableEx(&defs);
  Out << "created " << fileName << " with " << defs.Count() << " fields\n";
  return 0;
}
