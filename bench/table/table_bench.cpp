// Appending and reading back customer records: a level-4 table with the fourteen default
// columns next to SQLite holding the same rows in one transaction.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/default_customer_columns.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"

namespace {

std::string Folder() {
  static std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmarin-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
  }();
  return folder;
}

// The values of customer number I, one text per column (the note stays empty).
std::vector<std::string> CustomerValues(std::int64_t I) {
  const std::string n = std::to_string(I);
  return {"Firma " + n, "Name " + n, "Vorname " + n, "Herr", "Hauptstrasse " + n, std::to_string(10000 + I % 89999),
          "Musterstadt", "Deutschland", "0301234" + n, "0301235" + n, "0170123" + n, "kunde" + n + "@example.de",
          "", "K" + n};
}

// The record image of those values: deletion flag, then each field padded with blanks.
void FillRecord(const TDbfFile& Table, const std::vector<std::string>& Values, std::vector<std::uint8_t>& Record) {
  std::memset(Record.data(), ' ', Record.size());
  const TDbfFieldDefs& defs = Table.FieldDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    const TDbfFieldDef* field = defs.GetItem(i);
    if (field->IsBlob()) continue;
    const std::string& value = Values[static_cast<std::size_t>(i)];
    std::memcpy(Record.data() + field->Offset(), value.data(),
                std::min<std::size_t>(value.size(), static_cast<std::size_t>(field->Size())));
  }
}

std::string CreateCustomerTable(const std::string& Name) {
  const std::string fileName = Folder() + "/" + Name;
  TDbfFile table;
  table.SetFileName(fileName);
  table.SetMode(pfExclusiveCreate);
  table.SetDbfVersion(xBaseIV);
  table.Open();
  TDbfFieldDefs defs;
  for (const TDefaultColumn& column : DefaultColumns) defs.Add(column.Name, column.Kind, column.Length);
  table.FinishCreate(defs, 512);
  return fileName;
}

void DbfAppend(benchmark::State& State, TPagedFileMode Mode, bool BufferAhead) {
  const std::int64_t count = State.range(0);
  for (auto _ : State) {
    const std::string fileName = CreateCustomerTable("append.dbf");
    TDbfFile table;
    table.SetFileName(fileName);
    table.SetMode(Mode);
    table.Open();
    table.SetBufferAhead(BufferAhead);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (std::int64_t i = 1; i <= count; ++i) {
      FillRecord(table, CustomerValues(i), record);
      table.Insert(record.data());
    }
    table.Close();
  }
  State.SetItemsProcessed(State.iterations() * count);
}

// One write per record, as the engine appends by default.
void BM_DbfAppendExclusive(benchmark::State& State) { DbfAppend(State, pfExclusiveOpen, false); }
// Records gathered in the 64 KiB buffer a bulk load may switch on.
void BM_DbfAppendExclusiveBuffered(benchmark::State& State) { DbfAppend(State, pfExclusiveOpen, true); }
// Shared use: header lock, re-read and write, record lock for every record.
void BM_DbfAppendShared(benchmark::State& State) { DbfAppend(State, pfReadWriteOpen, false); }

void DbfRead(benchmark::State& State, bool BufferAhead) {
  const std::int64_t count = State.range(0);
  const std::string fileName = CreateCustomerTable("read.dbf");
  {
    TDbfFile table;
    table.SetFileName(fileName);
    table.SetMode(pfExclusiveOpen);
    table.Open();
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (std::int64_t i = 1; i <= count; ++i) {
      FillRecord(table, CustomerValues(i), record);
      table.Insert(record.data());
    }
  }
  for (auto _ : State) {
    TDbfFile table;
    table.SetFileName(fileName);
    table.SetMode(pfReadOnly);
    table.Open();
    table.SetBufferAhead(BufferAhead);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    std::uint64_t sum = 0;
    for (std::int32_t recNo = 1; recNo <= count; ++recNo) {
      table.ReadRecord(recNo, record.data());
      sum += record[1];
    }
    benchmark::DoNotOptimize(sum);
  }
  State.SetItemsProcessed(State.iterations() * count);
}

void BM_DbfReadByRecordNumber(benchmark::State& State) { DbfRead(State, false); }
void BM_DbfReadByRecordNumberBuffered(benchmark::State& State) { DbfRead(State, true); }

void Check(int Result, sqlite3* Db) {
  if (Result != SQLITE_OK && Result != SQLITE_DONE && Result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::abort();
  }
}

sqlite3* CreateSqliteTable(const std::string& Name) {
  const std::string fileName = Folder() + "/" + Name;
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

void SqliteFill(sqlite3* Db, std::int64_t Count) {
  Check(sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr), Db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(Db, "INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr), Db);
  for (std::int64_t i = 1; i <= Count; ++i) {
    const std::vector<std::string> values = CustomerValues(i);
    for (int c = 0; c < 14; ++c)
      sqlite3_bind_text(insert, c + 1, values[static_cast<std::size_t>(c)].c_str(),
                        static_cast<int>(values[static_cast<std::size_t>(c)].size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), Db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr), Db);
}

void BM_SqliteAppend(benchmark::State& State) {
  const std::int64_t count = State.range(0);
  for (auto _ : State) {
    sqlite3* db = CreateSqliteTable("append.sqlite");
    SqliteFill(db, count);
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * count);
}

void BM_SqliteReadByRowid(benchmark::State& State) {
  const std::int64_t count = State.range(0);
  sqlite3* db = CreateSqliteTable("read.sqlite");
  SqliteFill(db, count);
  for (auto _ : State) {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM customers WHERE rowid = ?", -1, &select, nullptr), db);
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    std::uint64_t sum = 0;
    for (std::int64_t rowid = 1; rowid <= count; ++rowid) {
      sqlite3_bind_int64(select, 1, rowid);
      if (sqlite3_step(select) == SQLITE_ROW) {
        for (int c = 0; c < 14; ++c) sum += static_cast<std::uint64_t>(sqlite3_column_bytes(select, c));
      }
      sqlite3_reset(select);
    }
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_close(db);
  State.SetItemsProcessed(State.iterations() * count);
}

constexpr std::int64_t kRecords = 1000000;

}  // namespace

BENCHMARK(BM_DbfAppendExclusive)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfAppendExclusiveBuffered)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteAppend)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfReadByRecordNumber)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfReadByRecordNumberBuffered)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteReadByRowid)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfAppendShared)->Arg(kRecords / 10)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
