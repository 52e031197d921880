// dbftool import: a new table from a SQLite table or a CSV file, its fields chosen from the data.

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/field_defs.h"
#include "platform/os/code_pages.h"
#include "platform/os/file_system.h"
#include "platform/os/user_locale.h"
#include "tools/dbftool/command.h"
#include "tools/dbftool/field_choice.h"
#include "tools/dbftool/field_definition_text.h"
#include "tools/dbftool/import_source.h"
#include "tools/dbftool/message_text.h"
#include "tools/dbftool/storable_text.h"

namespace {

constexpr const char* kImportUsage =
    "Usage: dbftool import SOURCE.sqlite|SOURCE.csv TABLE [--level 3|4|7|25] [--table NAME] [--replace-unstorable]\n";

// The dot is part of the result: "DATA.CSV" gives ".csv". Only A to Z are changed, whatever the
// locale.
std::string LowerExtension(const std::string& FileName) {
  std::string extension = std::filesystem::path(FileName).extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension;
}

// One column on its way into a field.
struct TImportColumn {
  TFieldChoice Choice;
  std::string FieldName;
  // Kind and Decimals are settled after the first reading of the source; until then these are mere
  // defaults.
  TChosenKind Kind = ckText;
  std::int32_t Decimals = 0;
  // Found in the open data set and not owned here; it must not be used once that data set is gone.
  TField* Field = nullptr;
};

// Removes the files of a table the import made unless it finished.
class TMadeTable {
 public:
  explicit TMadeTable(std::string Path) : FPath(std::move(Path)) {}
  ~TMadeTable() {
    if (FKept) return;
    // Takes the errors of remove, which would otherwise throw out of a destructor. A memo file
    // that was never made is no error.
    std::error_code ignored;
    for (const char* extension : {".dbf", ".dbt", ".fpt"})
      std::filesystem::remove(std::filesystem::path(FPath).replace_extension(extension), ignored);
  }
  // A copy would remove the files at its own end, even after Keep was called on the other.
  TMadeTable(const TMadeTable&) = delete;
  TMadeTable& operator=(const TMadeTable&) = delete;
  void Keep() { FKept = true; }

 private:
  std::string FPath;
  bool FKept = false;
};

const char* KindName(TChosenKind Kind) {
  switch (Kind) {
    case ckText: return "C";
    case ckMemo: return "M";
    case ckBlob: return "binary memo";
    case ckNumber: return "N";
    case ckLogical: return "L";
    case ckDate: return "D";
    case ckDateTime: return "date-time";
  }
  return "";
}

}  // namespace

// Reads the source twice: the first pass measures every value and chooses the fields, the second
// writes the records. Returns 2 for wrong arguments, 1 when the import fails and 0 when it is
// done.
int RunImportCommand(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  std::vector<std::string> files;
  std::int32_t level = 4;
  std::string tableName;
  bool replaceUnstorable = false;
  for (std::size_t i = 0; i < Args.size(); ++i) {
    const bool hasValue = i + 1 < Args.size();
    if (Args[i] == "--level") {
      if (!hasValue || !ParseCount(Args[i + 1], level) || (level != 3 && level != 4 && level != 7 && level != 25)) {
        Err << "dbftool import: --level takes 3, 4, 7 or 25\n";
        return 2;
      }
      ++i;
    } else if (Args[i] == "--table" && hasValue) {
      // "--table" as the last argument has no value; it falls through to the test for "--" and
      // brings up the usage.
      tableName = Args[++i];
    } else if (Args[i] == "--replace-unstorable") {
      replaceUnstorable = true;
    } else if (Args[i].rfind("--", 0) == 0) {
      Err << kImportUsage;
      return 2;
    } else {
      files.push_back(Args[i]);
    }
  }
  const std::string extension = files.size() == 2 ? LowerExtension(files[0]) : std::string();
  const bool sqlite = extension == ".sqlite" || extension == ".sqlite3" || extension == ".db";
  // Only a SQLite source has tables to choose from, so --table with a CSV file is refused.
  if (files.size() != 2 || (!sqlite && extension != ".csv") || (!sqlite && !tableName.empty())) {
    Err << kImportUsage;
    return 2;
  }
  const std::string path = std::filesystem::absolute(files[1]).lexically_normal().string();
  // Importing makes a new table: never over an existing one.
  if (os::FileExists(path)) {
    Err << "dbftool import: \"" << files[1] << "\" exists already\n";
    return 1;
  }
  std::unique_ptr<TImportSource> source;
  try {
    source = sqlite ? OpenSqliteSource(files[0], tableName) : OpenCsvSource(files[0]);
  } catch (const std::exception& error) {
    Err << "dbftool import: " << error.what() << '\n';
    return 1;
  }

  // The fields, named and chosen from a first reading of every row. Text the table's code page
  // cannot hold stops the import before anything is made.
  const auto codePage = static_cast<std::uint32_t>(DbfGlobals().DefaultCreateCodePage());
  std::vector<TImportColumn> columns;
  // Shared by all columns, because FieldNameFor keeps each new name different from those already
  // in it.
  std::set<std::string> used;
  for (std::size_t c = 0; c < source->Names().size(); ++c) {
    columns.push_back({TFieldChoice(source->Names()[c], source->DeclaredTypes()[c], source->TextIsTyped()),
                       FieldNameFor(source->Names()[c], level, used)});
  }
  // Printable ASCII is stored as it stands where both code pages hold it so: no value of it can
  // be refused, converted or made longer.
  const bool asciiAsIs = os::PrintableAsciiAsIs(os::AnsiCodePage()) && os::PrintableAsciiAsIs(codePage);
  std::vector<TImportCell> cells;
  try {
    while (source->Next(cells)) {
      for (std::size_t c = 0; c < columns.size(); ++c) {
        // Relies on each row bringing at least as many cells as the source has names.
        const TImportCell& cell = cells[c];
        std::size_t stored = 0;
        if (cell.Kind == TImportCell::icText && asciiAsIs && os::IsPrintableAscii(cell.Text)) {
          // Each ASCII character is one byte in UTF-8 and in the table, so the length needs no
          // conversion.
          stored = cell.Text.size();
        } else if (cell.Kind == TImportCell::icText) {
          // A zero byte sends the column into a memo, which holds any byte.
          CheckStorable(columns[c].FieldName, true, cell.Text, codePage, replaceUnstorable);
          const std::optional<std::string> inTable = os::FromUtf8(codePage, cell.Text);
          // The field is sized by bytes in the table, not in UTF-8: "ä" takes two bytes in UTF-8
          // but one in code page 1252.
          stored = inTable ? inTable->size() : cell.Text.size();
        }
        columns[c].Choice.Take(cell, stored);
      }
    }
  } catch (const std::exception& error) {
    Err << "dbftool import: " << source->Where() << ": " << error.what() << "; nothing was imported\n";
    return 1;
  }
  TDbfFieldDefs defs;
  // Set before fields are added, as the kinds a field can have depend on the level. The last case
  // is level 4, the default.
  defs.SetDbfVersion(level == 3 ? xBaseIII : level == 7 ? xBaseVII : level == 25 ? xFoxPro : xBaseIV);
  for (TImportColumn& column : columns) {
    column.Kind = column.Choice.Kind(level);
    column.Decimals = column.Choice.Decimals();
    // Tested before TMadeTable and the data set exist, so there is no file to remove yet.
    if (column.Kind == ckBlob && level == 3) {
      Err << "dbftool import: column " << BytesInMessage(column.Choice.SourceName())
          << " holds binary data, which a level 3 table cannot; choose --level 4, 7 or 25\n";
      return 1;
    }
    AddChosenField(column.Choice, column.FieldName, level, defs);
  }

  // Declared outside the try block so that it outlives the data set: the table is closed first and
  // its files are removed afterwards, which Windows would refuse for files still open.
  TMadeTable made(path);
  std::int64_t imported = 0;
  try {
    TDbfDataSet dataSet;
    dataSet.SetTableLevel(level);
    dataSet.SetTableName(path);
    dataSet.CreateTableEx(&defs);
    // Comes before Open, since the bulk append below is asked for with baExclusiveOpenOnly.
    dataSet.SetExclusive(true);
    dataSet.Open();
    for (TImportColumn& column : columns) column.Field = dataSet.FindField(column.FieldName);
    TDbfBulkAppend bulk(dataSet, baExclusiveOpenOnly);
    // The first pass left the source at its end.
    source->Rewind();
    while (source->Next(cells)) {
      dataSet.Append();
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const TImportColumn& column = columns[c];
        // A null cell is not written, so the field stays as Append left it.
        if (cells[c].Kind == TImportCell::icNull || column.Field == nullptr) continue;
        const std::string text = CellText(cells[c], column.Kind, column.Decimals);
        // Text goes through the ANSI code page into the table's; blobs go as they are.
        const bool convert = column.Kind == ckText || column.Kind == ckMemo;
        column.Field->SetAsString(convert && !(asciiAsIs && os::IsPrintableAscii(text)) ? ToAnsi(text) : text);
      }
      dataSet.Post();
      ++imported;
    }
    // Kept inside the try block, so that an error while finishing also counts as a failed import
    // and the files are removed.
    bulk.Finish();
  } catch (const std::exception& error) {
    Err << "dbftool import: " << source->Where() << ": " << error.what() << "; nothing was imported\n";
    return 1;
  }
  // Reached only after all rows were posted and Finish returned; every earlier way out removes the
  // files.
  made.Keep();

  for (const TImportColumn& column : columns) {
    std::string upper = column.Choice.SourceName();
    for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // A mere change of case is not worth a note: "Amount" going into AMOUNT is silent, while
    // "Order No" is reported because a field name has no blank.
    if (upper != column.FieldName)
      Err << "dbftool import: column " << BytesInMessage(column.Choice.SourceName()) << " goes into field "
          << column.FieldName << '\n';
    if (column.Kind != ckNumber && column.Choice.TooWide())
      Err << "dbftool import: field " << column.FieldName << ": numbers too large for a number field kept as text\n";
    if (column.Kind == ckNumber && column.Choice.Rounded())
      Err << "dbftool import: field " << column.FieldName << ": numbers rounded to " << column.Decimals
          << " decimals to fit the widest number field\n";
  }
  Out << "imported " << imported << (imported == 1 ? " record" : " records") << " into " << files[1] << ":";
  for (std::size_t c = 0; c < columns.size(); ++c) {
    // Fields were added in the order of the columns, one for each, so the same index serves both.
    const TDbfFieldDef& def = *defs.GetItem(static_cast<int>(c));
    Out << (c ? ", " : " ") << def.FieldName() << ' ' << KindName(columns[c].Kind);
    if (columns[c].Kind == ckText) Out << '(' << def.Size() << ')';
    if (columns[c].Kind == ckNumber) Out << '(' << def.Size() << ',' << def.Precision() << ')';
  }
  Out << '\n';
  return 0;
}
