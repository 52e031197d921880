#pragma once

// A SQLite database as dbftool's export and import use it: a connection and prepared
// statements owned by guard objects; every failure raises std::runtime_error with SQLite's own
// message and the file name.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// A name quoted as an SQL identifier ("a""b"), so that names taken from files never change
// what a statement does.
std::string SqlIdentifier(std::string_view Name);

class TSqliteStatement;

class TSqliteDatabase {
 public:
  // Opens FileName read-only, or for writing (creating it when it is missing).
  TSqliteDatabase(const std::string& FileName, bool Write);
  ~TSqliteDatabase();
  TSqliteDatabase(const TSqliteDatabase&) = delete;
  TSqliteDatabase& operator=(const TSqliteDatabase&) = delete;

  // Runs statements that return no rows.
  void Execute(const std::string& Sql);
  TSqliteStatement Prepare(const std::string& Sql);
  // True when the database has a table (or view) of that name, in any case.
  bool HasTable(const std::string& Name);

  [[noreturn]] void Fail(const std::string& What) const;
  sqlite3* Handle() const { return FDb; }
  const std::string& FileName() const { return FFileName; }

 private:
  sqlite3* FDb = nullptr;
  std::string FFileName;
};

// A prepared statement: bind (1-based), step, read columns (0-based), reset.
class TSqliteStatement {
 public:
  TSqliteStatement(TSqliteDatabase& Db, sqlite3_stmt* Statement) : FDb(&Db), FStatement(Statement) {}
  ~TSqliteStatement();
  TSqliteStatement(TSqliteStatement&& Other) noexcept : FDb(Other.FDb), FStatement(Other.FStatement) {
    Other.FStatement = nullptr;
  }
  TSqliteStatement(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(const TSqliteStatement&) = delete;
  TSqliteStatement& operator=(TSqliteStatement&&) = delete;

  // The bound text and blobs must live until the statement is stepped.
  void BindNull(int Index);
  void BindInteger(int Index, std::int64_t Value);
  void BindReal(int Index, double Value);
  void BindText(int Index, std::string_view Value);
  void BindBlob(int Index, std::string_view Value);
  // Runs the statement one step: true while it gives a row.
  bool Step();
  // Makes the statement ready to run again; the bound values stay until bound anew.
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int Column) const;
  // The declared type of a result column that is a table's column; empty for none.
  std::string ColumnDeclaredType(int Column) const;
  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int ColumnType(int Column) const;
  std::int64_t ColumnInteger(int Column) const;
  double ColumnReal(int Column) const;
  // Text in UTF-8 or the bytes of a blob.
  std::string_view ColumnBytes(int Column, bool Blob) const;

 private:
  TSqliteDatabase* FDb;
  sqlite3_stmt* FStatement;
};

// BEGIN on construction; ROLLBACK on destruction unless committed.
class TSqliteTransaction {
 public:
  explicit TSqliteTransaction(TSqliteDatabase& Db) : FDb(Db) { FDb.Execute("BEGIN"); }
  ~TSqliteTransaction();
  TSqliteTransaction(const TSqliteTransaction&) = delete;
  TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;
  void Commit();

 private:
  TSqliteDatabase& FDb;
  bool FDone = false;
};
