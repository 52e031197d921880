#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "engine/table/field_defs.h"
#include "platform/os/file_system.h"
#include "tools/dbftool/command.h"

namespace {

struct TKindName {
  const char* Name;
  TFieldType Kind;
};

constexpr TKindName kKinds[] = {
    {"string", ftString},   {"memo", ftMemo},   {"boolean", ftBoolean},   {"integer", ftInteger},
    {"largeint", ftLargeint}, {"float", ftFloat}, {"date", ftDate}, {"datetime", ftDateTime},
};

constexpr const char* kLetters = "CNFLDMI";

std::vector<std::string> Split(const std::string& text, char delimiter) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(delimiter, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return parts;
    start = end + 1;
  }
}

bool ParseNumber(const std::string& text, std::int32_t& value) {
  if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::stoi(text);
  return true;
}

// Adds the column NAME:TYPE[:SIZE[:DECIMALS]] to Defs; false with a message when it is malformed.
bool AddColumn(const std::string& column, TDbfFieldDefs& Defs, std::ostream& Err) {
  const std::vector<std::string> parts = Split(column, ':');
  if (parts.size() < 2 || parts.size() > 4 || parts[0].empty()) {
    Err << "dbftool create: column \"" << column << "\" is not NAME:TYPE[:SIZE[:DECIMALS]]\n";
    return false;
  }
  std::int32_t size = 0, decimals = 0;
  if ((parts.size() > 2 && !ParseNumber(parts[2], size)) || (parts.size() > 3 && !ParseNumber(parts[3], decimals))) {
    Err << "dbftool create: size and decimals of \"" << column << "\" must be numbers\n";
    return false;
  }
  TDbfFieldDef* def = Defs.AddFieldDef();
  def->SetFieldName(parts[0]);
  const std::string& type = parts[1];
  bool known = false;
  for (const TKindName& kind : kKinds) {
    if (type == kind.Name) {
      def->SetFieldType(kind.Kind);
      known = true;
    }
  }
  if (!known && type.size() == 1 && std::string(kLetters).find(static_cast<char>(std::toupper(type[0]))) != std::string::npos) {
    def->SetNativeFieldType(type[0]);
    known = true;
  }
  if (!known) {
    Err << "dbftool create: unknown type \"" << type << "\" (use string, memo, boolean, integer, largeint, "
        << "float, date, datetime or one of C N F L D M I)\n";
    return false;
  }
  if (parts.size() > 2) def->SetSize(size);
  if (parts.size() > 3) def->SetPrecision(decimals);
  return true;
}

}  // namespace

int RunCreateCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  std::string fileName;
  std::int32_t level = 4;
  std::vector<std::string> columns;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    if (Args[i] == "--level") {
      if (i + 1 >= Args.size() || !ParseNumber(Args[i + 1], level) ||
          (level != 3 && level != 4 && level != 7 && level != 25)) {
        Err << "dbftool create: --level takes 3, 4, 7 or 25\n";
        return 2;
      }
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
  for (const std::string& column : columns)
    if (!AddColumn(column, defs, Err)) return 2;
  dataSet.CreateTableEx(&defs);
  Out << "created " << fileName << " with " << defs.Count() << " fields\n";
  return 0;
}
