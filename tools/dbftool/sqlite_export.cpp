// dbftool export to SQLite: one table with the fields as columns, written in one transaction.

#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/os/file_system.h"
#include "tools/dbftool/field_values.h"
#include "tools/dbftool/sqlite_database.h"
#include "tools/dbftool/table_export.h"

namespace {

// The declared type of a field's column. Logicals, dates and date-times carry their meaning in
// the declared type (SQLite stores them as 0/1 and ISO text): readers that convert by declared
// type (Python's sqlite3 with PARSE_DECLTYPES) and dbftool import find them again.
std::string DeclaredType(const TDbfFile& Table, int Column) {
  switch (Table.FieldDefs()[Column]->NativeFieldType()) {
    case 'L': return "BOOLEAN";
    case 'D': return "DATE";
    case '@': case 'T': return "TIMESTAMP";
    default: break;
  }
  switch (ColumnKind(Table, Column)) {
    case TFieldValue::fvInteger: return "INTEGER";
    case TFieldValue::fvReal: return "REAL";
    case TFieldValue::fvBlob: return "BLOB";
    default: return "TEXT";
  }
}

void Bind(TSqliteStatement& Insert, int Index, const TFieldValue& Value) {
  switch (Value.Kind) {
    case TFieldValue::fvNull: Insert.BindNull(Index); break;
    case TFieldValue::fvInteger: Insert.BindInteger(Index, Value.Integer); break;
    case TFieldValue::fvReal: Insert.BindReal(Index, Value.Real); break;
    case TFieldValue::fvBlob: Insert.BindBlob(Index, Value.Text); break;
    case TFieldValue::fvText: Insert.BindText(Index, Value.Text); break;
  }
}

// Removes a database file the export made when the export does not finish.
class TMadeFile {
 public:
  explicit TMadeFile(const std::string& FileName) : FFileName(FileName), FMade(!os::FileExists(FileName)) {}
  ~TMadeFile() {
    if (!FMade || FKept) return;
    std::error_code ignored;
    std::filesystem::remove(FFileName, ignored);
    std::filesystem::remove(FFileName + "-journal", ignored);
  }
  TMadeFile(const TMadeFile&) = delete;
  TMadeFile& operator=(const TMadeFile&) = delete;
  void Keep() { FKept = true; }

 private:
  std::string FFileName;
  bool FMade;
  bool FKept = false;
};

}  // namespace

std::optional<std::int64_t> ExportToSqlite(const TExportRequest& Request, std::ostream& Err) {
  TDbfFile& table = *Request.Table;
  TFieldValueReader values(table, Err);
  TMadeFile made(Request.OutFile);
  std::int64_t written = 0;
  bool walked = false;
  {
    TSqliteDatabase db(Request.OutFile, true);
    if (db.HasTable(Request.TableName))
      throw std::runtime_error("\"" + Request.OutFile + "\" has a table \"" + Request.TableName +
                               "\" already (--table NAME chooses another name)");
    TSqliteTransaction transaction(db);
    std::string create = "CREATE TABLE " + SqlIdentifier(Request.TableName) + " (";
    std::string insert = "INSERT INTO " + SqlIdentifier(Request.TableName) + " VALUES (";
    int parameters = 0;
    const auto addColumn = [&](const std::string& Name, const std::string& Type) {
      if (parameters > 0) {
        create += ", ";
        insert += ", ";
      }
      create += SqlIdentifier(Name) + " " + Type;
      insert += "?" + std::to_string(++parameters);
    };
    if (Request.WithDeleted) addColumn("_deleted", "BOOLEAN");
    for (const int column : values.Columns()) addColumn(values.FieldName(column), DeclaredType(table, column));
    db.Execute(create + ")");
    TSqliteStatement statement = db.Prepare(insert + ")");
    // Bound text and blobs must outlive the step; their room is kept from record to record.
    std::vector<TFieldValue> row(values.Columns().size());
    walked = ForEachRecordInOrder(table, Request.Order, Err, [&](std::int32_t RecNo, const std::vector<std::uint8_t>& Record) {
      const bool deleted = Record[0] == '*';
      if (deleted && !Request.WithDeleted) return;
      int index = 0;
      if (Request.WithDeleted) statement.BindInteger(++index, deleted ? 1 : 0);
      for (std::size_t i = 0; i < row.size(); ++i) {
        values.Read(RecNo, values.Columns()[i], Record.data(), row[i]);
        Bind(statement, ++index, row[i]);
      }
      statement.Step();
      statement.Reset();
      ++written;
    });
    if (walked) transaction.Commit();
  }
  if (!walked) return std::nullopt;
  made.Keep();
  return written;
}
