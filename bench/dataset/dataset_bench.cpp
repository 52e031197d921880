// Walking a million customer records through the dataset (first, next to the end, every field
// read as text) next to SQLite scanning the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/default_customer_columns.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"

namespace {

constexpr std::int32_t kRecords = 1'000'000;

constexpr int kColumnCount = static_cast<int>(std::size(DefaultColumns));

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "pelmarin-dataset-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

// The texts of customer I, one per column; the note stays empty.
std::vector<std::string> Customer(std::int32_t I) {
  const std::string n = std::to_string(I);
  return {"Firma " + n,      "Name " + n,   "Vorname " + n, I % 2 ? "Herr" : "Frau", "Hauptstra\xDF" "e " + n,
          std::to_string(10000 + I % 89999), "M\xFCnchen",   "Deutschland",   "089 " + n,  "089 9" + n,
          "0170 " + n,      "kunde" + n + "@example.de", "", "K" + n};
}

// The customer table filled straight through the table file, so that only the walk is measured.
void MakeDbfTable() {
  TDbfFile table;
  table.SetFileName(Folder() + "customers.dbf");
  table.SetMode(pfExclusiveCreate);
  table.SetDbfVersion(xBaseIV);
  table.Open();
  TDbfFieldDefs defs;
  for (const TDefaultColumn& column : DefaultColumns) defs.Add(column.Name, column.Kind, column.Length);
  table.FinishCreate(defs, 512);
  table.SetBufferAhead(true);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (std::int32_t i = 1; i <= kRecords; ++i) {
    const std::vector<std::string> values = Customer(i);
    std::memset(record.data(), ' ', record.size());
    for (int c = 0; c < kColumnCount; ++c) {
      const TDbfFieldDef& field = *table.FieldDefs().Items(c);
      if (field.IsBlob()) continue;
      const std::string& value = values[static_cast<std::size_t>(c)];
      std::memcpy(record.data() + field.Offset(), value.data(),
                  std::min<std::size_t>(value.size(), static_cast<std::size_t>(field.Size())));
    }
    table.Insert(record.data());
  }
  table.Close();
}

void Check(int Result, sqlite3* Db) {
  if (Result != SQLITE_OK && Result != SQLITE_DONE && Result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::abort();
  }
}

sqlite3* MakeSqliteTable() {
  sqlite3* db = nullptr;
  if (sqlite3_open((Folder() + "customers.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
  std::string sql = "CREATE TABLE customers (";
  for (int c = 0; c < kColumnCount; ++c) sql += std::string(c ? ", " : "") + DefaultColumns[c].Name + " TEXT";
  Check(sqlite3_exec(db, (sql + ")").c_str(), nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr), db);
  for (std::int32_t i = 1; i <= kRecords; ++i) {
    const std::vector<std::string> values = Customer(i);
    for (int c = 0; c < kColumnCount; ++c)
      sqlite3_bind_text(insert, c + 1, values[static_cast<std::size_t>(c)].c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  return db;
}

void DataSetWalk(benchmark::State& State, bool Exclusive) {
  static const bool made = (MakeDbfTable(), true);
  benchmark::DoNotOptimize(made);
  for (auto _ : State) {
    TDbfDataSet dataSet;
    dataSet.SetTableName(Folder() + "customers.dbf");
    dataSet.SetExclusive(Exclusive);
    dataSet.Open();
    std::vector<TField*> fields;
    for (std::int32_t i = 0; i < dataSet.FieldCount(); ++i) fields.push_back(&dataSet.Fields(i));
    std::uint64_t bytes = 0;
    std::int32_t records = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
      for (TField* field : fields) bytes += field->AsString().size();
      ++records;
    }
    if (records != kRecords) State.SkipWithError("the walk missed records");
    benchmark::DoNotOptimize(bytes);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}

// Shared use, as the application opens its table: every record is read from the file.
void BM_DataSetWalkShared(benchmark::State& State) { DataSetWalk(State, false); }
// Exclusive use: reads go through the table's read-ahead buffer.
void BM_DataSetWalkExclusive(benchmark::State& State) { DataSetWalk(State, true); }

void BM_SqliteScan(benchmark::State& State) {
  static sqlite3* const db = MakeSqliteTable();
  for (auto _ : State) {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM customers", -1, &select, nullptr), db);
    std::uint64_t bytes = 0;
    std::int32_t records = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < kColumnCount; ++c) {
        const unsigned char* text = sqlite3_column_text(select, c);
        bytes += std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "").size();
      }
      ++records;
    }
    sqlite3_finalize(select);
    if (records != kRecords) State.SkipWithError("the scan missed rows");
    benchmark::DoNotOptimize(bytes);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}

}  // namespace

BENCHMARK(BM_DataSetWalkShared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetWalkExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteScan)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(Folder());
  return 0;
}
