/*
 * Wraps the SQLite C interface so that handles are released by destructors and errors become
 * exceptions. A connection prepares statements; a statement is bound, stepped, read and reset, and
 * reports failures through its connection's Fail, so the connection must outlive it. A transaction
 * guard rolls back unless Commit succeeded.
 */
#include "tools/dbftool/sqlite_database.h"

#include <sqlite3.h>

#include <stdexcept>

std::string SqlIdentifier(std::string_view Name) {
  std::string quoted = "\"";
  for (const char c : Name) {
    // A quote inside a quoted identifier is written twice; a single one would end the name early.
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

TSqliteDatabase::TSqliteDatabase(const std::string& FileName, bool Write) : FFileName(FileName) {
  // One thread uses a connection: SQLite need not lock its own structures.
  const int flags = (Write ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX;
  // No URI names: a file name is only ever a file name.
  const int result = sqlite3_open_v2(FileName.c_str(), &FDb, flags, nullptr);
  if (result != SQLITE_OK) {
    // SQLite may hand back a handle even when opening fails. The message is copied before the
    // close, because its text belongs to the connection.
    const std::string message = FDb != nullptr ? sqlite3_errmsg(FDb) : sqlite3_errstr(result);
    // A destructor does not run for an object whose constructor throws, so the handle is released
    // here.
    sqlite3_close(FDb);
    FDb = nullptr;
    throw std::runtime_error("\"" + FileName + "\": " + message);
  }
  sqlite3_extended_result_codes(FDb, 1);
  // A database another program is writing is waited for a while, not refused at once.
  sqlite3_busy_timeout(FDb, 5000);
}

// Statements have to be finalized first: sqlite3_close refuses to close a connection that still
// has some.
TSqliteDatabase::~TSqliteDatabase() { sqlite3_close(FDb); }

void TSqliteDatabase::Fail(const std::string& What) const {
  // sqlite3_errmsg describes the latest call on the connection, so Fail must come directly after
  // the call that failed.
  throw std::runtime_error("\"" + FFileName + "\": " + What + ": " + sqlite3_errmsg(FDb));
}

void TSqliteDatabase::Execute(const std::string& Sql) {
  if (sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail("SQLite");
}

TSqliteStatement TSqliteDatabase::Prepare(const std::string& Sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(FDb, Sql.c_str(), static_cast<int>(Sql.size()), &statement, nullptr) != SQLITE_OK)
    Fail("SQLite");
  return TSqliteStatement(*this, statement);
}

bool TSqliteDatabase::HasTable(const std::string& Name) {
  // NOCASE folds only the ASCII letters, just as SQLite does when it compares table names.
  TSqliteStatement query =
      Prepare("SELECT 1 FROM sqlite_schema WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE");
  query.BindText(1, Name);
  return query.Step();
}

// Finalizing null does nothing, which lets a moved-from statement be destroyed.
TSqliteStatement::~TSqliteStatement() { sqlite3_finalize(FStatement); }

namespace {
void Check(TSqliteDatabase& Db, int Result) {
  if (Result != SQLITE_OK) Db.Fail("SQLite");
}
}  // namespace

void TSqliteStatement::BindNull(int Index) { Check(*FDb, sqlite3_bind_null(FStatement, Index)); }
void TSqliteStatement::BindInteger(int Index, std::int64_t Value) {
  Check(*FDb, sqlite3_bind_int64(FStatement, Index, Value));
}
void TSqliteStatement::BindReal(int Index, double Value) { Check(*FDb, sqlite3_bind_double(FStatement, Index, Value)); }
void TSqliteStatement::BindText(int Index, std::string_view Value) {
  // SQLITE_STATIC makes SQLite keep the pointer without copying the bytes.
  Check(*FDb, sqlite3_bind_text64(FStatement, Index, Value.data(), Value.size(), SQLITE_STATIC, SQLITE_UTF8));
}
void TSqliteStatement::BindBlob(int Index, std::string_view Value) {
  Check(*FDb, sqlite3_bind_blob64(FStatement, Index, Value.data(), Value.size(), SQLITE_STATIC));
}

bool TSqliteStatement::Step() {
  const int result = sqlite3_step(FStatement);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  FDb->Fail("SQLite");
}

// The result is ignored: it repeats the error of the last step, which Step has already thrown.
void TSqliteStatement::Reset() { sqlite3_reset(FStatement); }

int TSqliteStatement::ColumnCount() const { return sqlite3_column_count(FStatement); }
std::string TSqliteStatement::ColumnName(int Column) const {
  const char* name = sqlite3_column_name(FStatement, Column);
  return name != nullptr ? name : "";
}
std::string TSqliteStatement::ColumnDeclaredType(int Column) const {
  const char* type = sqlite3_column_decltype(FStatement, Column);
  return type != nullptr ? type : "";
}
int TSqliteStatement::ColumnType(int Column) const { return sqlite3_column_type(FStatement, Column); }
std::int64_t TSqliteStatement::ColumnInteger(int Column) const { return sqlite3_column_int64(FStatement, Column); }
double TSqliteStatement::ColumnReal(int Column) const { return sqlite3_column_double(FStatement, Column); }
std::string_view TSqliteStatement::ColumnBytes(int Column, bool Blob) const {
  const void* bytes = Blob ? sqlite3_column_blob(FStatement, Column) : sqlite3_column_text(FStatement, Column);
  // Asked after the text or blob, since fetching text may convert the value and change its size.
  // The view lasts only until the next step, reset or finalize.
  const int size = sqlite3_column_bytes(FStatement, Column);
  if (bytes == nullptr || size <= 0) return {};
  return std::string_view(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
}

TSqliteTransaction::~TSqliteTransaction() {
  // Goes past Execute, which could throw out of a destructor.
  if (!FDone) sqlite3_exec(FDb.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void TSqliteTransaction::Commit() {
  FDb.Execute("COMMIT");
  // Set only after COMMIT succeeded; if it throws, the destructor still rolls back.
  FDone = true;
}
