// dbftool import from SQLite: the rows of one table, each value with its storage class.

#include <sqlite3.h>

#include <stdexcept>
#include <vector>

#include "tools/dbftool/import_source.h"
#include "tools/dbftool/sqlite_database.h"

namespace {

class TSqliteSource : public TImportSource {
 public:
  TSqliteSource(const std::string& FileName, const std::string& Table) : FDb(FileName, false) {
    std::string table = Table;
    if (table.empty()) {
      std::vector<std::string> tables;
      TSqliteStatement list = FDb.Prepare(
          "SELECT name FROM sqlite_schema WHERE type IN ('table','view') AND name NOT LIKE 'sqlite_%' ORDER BY name");
      while (list.Step()) tables.emplace_back(list.ColumnBytes(0, false));
      if (tables.size() != 1) {
        std::string names;
        for (const std::string& name : tables) names += (names.empty() ? "" : ", ") + name;
        throw std::runtime_error("\"" + FileName + "\" holds " +
                                 (tables.empty() ? std::string("no table") : "the tables " + names) +
                                 (tables.empty() ? "" : "; --table NAME chooses one"));
      }
      table = tables.front();
    } else if (!FDb.HasTable(table)) {
      throw std::runtime_error("\"" + FileName + "\" has no table \"" + table + "\"");
    }
    FRows = std::make_unique<TSqliteStatement>(FDb.Prepare("SELECT * FROM " + SqlIdentifier(table)));
    for (int c = 0; c < FRows->ColumnCount(); ++c) {
      FNames.push_back(FRows->ColumnName(c));
      FDeclaredTypes.push_back(FRows->ColumnDeclaredType(c));
    }
  }

  bool TextIsTyped() const override { return true; }

  void Rewind() override {
    FRows->Reset();
    FRow = 0;
  }

  bool Next(std::vector<TImportCell>& Cells) override {
    if (!FRows->Step()) return false;
    ++FRow;
    Cells.resize(FNames.size());
    for (std::size_t c = 0; c < Cells.size(); ++c) {
      TImportCell& cell = Cells[c];
      const int column = static_cast<int>(c);
      cell.Text.clear();
      switch (FRows->ColumnType(column)) {
        case SQLITE_INTEGER:
          cell.Kind = TImportCell::icInteger;
          cell.Integer = FRows->ColumnInteger(column);
          break;
        case SQLITE_FLOAT:
          cell.Kind = TImportCell::icReal;
          cell.Real = FRows->ColumnReal(column);
          break;
        case SQLITE_TEXT:
          cell.Kind = TImportCell::icText;
          cell.Text.assign(FRows->ColumnBytes(column, false));
          break;
        case SQLITE_BLOB:
          cell.Kind = TImportCell::icBlob;
          cell.Text.assign(FRows->ColumnBytes(column, true));
          break;
        default:
          cell.Kind = TImportCell::icNull;
          break;
      }
    }
    return true;
  }

  std::string Where() const override { return "row " + std::to_string(FRow); }

 private:
  TSqliteDatabase FDb;
  std::unique_ptr<TSqliteStatement> FRows;
  std::int64_t FRow = 0;
};

}  // namespace

std::unique_ptr<TImportSource> OpenSqliteSource(const std::string& FileName, const std::string& Table) {
  return std::make_unique<TSqliteSource>(FileName, Table);
}
