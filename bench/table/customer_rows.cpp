/*
 * Makes the same numbered customers for both sides of a comparison, as dBase records and as SQLite
 * rows. CustomerValues derives a row from its number alone, so AppendCustomers and SqliteFill
 * store equal data without sharing any state but the folder. A table is created empty first and
 * filled afterwards. The value order has to follow DefaultColumns, since both sides match values
 * to columns by position.
 */
#include "bench/table/customer_rows.h"

#include <cstdlib>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/default_customer_columns.h"
#include "engine/table/field_defs.h"

std::string Folder() {
  static std::string folder = [] {
    // mkdtemp replaces the six X in place, so pattern holds the real path afterwards. The static
    // keeps that one path for the whole process.
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmarin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

// The values of customer number I, one text per column (the note stays empty).
std::vector<std::string> CustomerValues(std::int64_t I) {
  const std::string n = std::to_string(I);
  // The postal code runs from 10000 to 99998 and then repeats: customer 40000 gets 50000, customer
  // 89999 gets 10000 again. With five digits throughout, comparing the codes as text orders them
  // as numbers. The filter benchmark counts its expected matches with this same formula.
  return {"Firma " + n, "Name " + n, "Vorname " + n, "Herr", "Hauptstrasse " + n, std::to_string(10000 + I % 89999),
          "Musterstadt", "Deutschland", "0301234" + n, "0301235" + n, "0170123" + n, "kunde" + n + "@example.de",
          "", "K" + n};
}

// The record image of those values: deletion flag, then each field padded with blanks.
void FillRecord(const TDbfFile& Table, const std::vector<std::string>& Values, std::vector<std::uint8_t>& Record) {
  // Record must already have the table's record size. The blanks also set the deletion flag to
  // "not deleted" and stay in place for blob fields, which are skipped below.
  std::memset(Record.data(), ' ', Record.size());
  const TDbfFieldDefs& defs = Table.FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TDbfFieldDef* field = defs.GetItem(i);
    if (field->IsBlob()) continue;
    const std::string& value = Values[static_cast<std::size_t>(i)];
    // A value longer than its field is cut, so it can't run into the next one.
    std::memcpy(Record.data() + field->Offset(), value.data(),
                std::min<std::size_t>(value.size(), static_cast<std::size_t>(field->Size())));
  }
}

namespace {

TXBaseVersion BenchTableVersion() {
  const char* value = std::getenv("PELMARIN_BENCH_LEVEL");
  // Text that is not a number gives 0 and so level 4, like any other level not named below.
  const int level = value != nullptr ? std::atoi(value) : 4;
  return level == 25 ? xFoxPro : level == 7 ? xBaseVII : xBaseIV;
}

}  // namespace

std::string ProductionIndexOf(const std::string& TableFileName) {
  // Cuts four characters, so the name needs a three-letter extension: customers.dbf becomes
  // customers.mdx at level 4.
  return TableFileName.substr(0, TableFileName.size() - 4) + (BenchTableVersion() == xFoxPro ? ".cdx" : ".mdx");
}

std::string CreateCustomerTable(const std::string& Name) {
  const std::string fileName = Folder() + "/" + Name;
  TDbfFile table;
  table.SetFileName(fileName);
  table.SetMode(pfExclusiveCreate);
  table.SetDbfVersion(BenchTableVersion());
  table.Open();
  TDbfFieldDefs defs;
  for (const TDefaultColumn& column : DefaultColumns) defs.Add(column.Name, column.Kind, column.Length);
  table.FinishCreate(defs, 512);
  return fileName;
}

void Check(int Result, sqlite3* Db) {
  // sqlite3_step reports success as SQLITE_ROW or SQLITE_DONE, not SQLITE_OK.
  if (Result != SQLITE_OK && Result != SQLITE_DONE && Result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::abort();
  }
}

sqlite3* CreateSqliteTable(const std::string& Name) {
  const std::string fileName = Folder() + "/" + Name;
  // Benchmarks reuse a name in each iteration; CREATE TABLE would fail on the file left from the
  // last one.
  std::filesystem::remove(fileName);
  sqlite3* db = nullptr;
  if (sqlite3_open(fileName.c_str(), &db) != SQLITE_OK) std::abort();
  std::string sql = "CREATE TABLE customers (";
  for (std::size_t i = 0; i < std::size(DefaultColumns); ++i)
    sql += std::string(i ? ", " : "") + DefaultColumns[i].Name + " TEXT";
  sql += ")";
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
  return db;
}

sqlite3* CreateUnsyncedSqliteTable(const std::string& Name) {
  sqlite3* db = CreateSqliteTable(Name);
  // The setting belongs to this connection and is not stored in the file.
  Check(sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db);
  return db;
}

void WriteEachRowThrough(sqlite3* Db) {
  Check(sqlite3_exec(Db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=OFF", nullptr, nullptr, nullptr), Db);
}

void AppendCustomers(TDbfFile& Table, std::int64_t Count,
                     const std::function<void(std::int64_t, std::vector<std::uint8_t>&)>& Adjust) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  for (std::int64_t i = 1; i <= Count; ++i) {
    // Refills the whole image, so nothing Adjust changed in one record carries over to the next.
    FillRecord(Table, CustomerValues(i), record);
    if (Adjust) Adjust(i, record);
    Table.Insert(record.data());
  }
}

std::string FilledCustomerTable(const std::string& Name, std::int64_t Count,
                                const std::function<void(std::int64_t, std::vector<std::uint8_t>&)>& Adjust) {
  const std::string fileName = CreateCustomerTable(Name);
  TDbfFile table;
  table.SetFileName(fileName);
  table.SetMode(pfExclusiveOpen);
  table.Open();
  table.SetBufferAhead(true);
  AppendCustomers(table, Count, Adjust);
  return fileName;
}

void SqliteFill(sqlite3* Db, std::int64_t Count, bool OneTransaction) {
  if (OneTransaction) Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(Db, "INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr), Db);
  for (std::int64_t i = 1; i <= Count; ++i) {
    const std::vector<std::string> values = CustomerValues(i);
    // The 14 matches the placeholders above and the size of CustomerValues; parameters count from
    // 1. SQLITE_TRANSIENT has SQLite copy each text.
    for (int c = 0; c < 14; ++c)
      sqlite3_bind_text(insert, c + 1, values[static_cast<std::size_t>(c)].c_str(),
                        static_cast<int>(values[static_cast<std::size_t>(c)].size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), Db);
    // A statement that has been stepped takes new bindings only after a reset.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (OneTransaction) Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
}

