// Index orders through the dataset next to SQLite, on 100,000 and 1,000,000 customers: scrolling
// from the first to the last record in index order against an ORDER BY that uses an index,
// Locate of 10,000 random customer numbers through the index against point queries, and a
// filter expression over all records against the same WHERE clause. Every record reached is
// read whole (every field as text), as a grid row or a report needs it.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/table/customer_rows.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"

namespace {

// With PELMARIN_BENCH_READ_IN set, each side's files go to the disk, leave the page cache and are
// read in once more before anything is timed: the kernel then holds them in the large pieces its
// read-ahead makes, as it holds a table read from the disk, instead of the pages each writer's
// writes left (a copy out of pages of 4 KiB costs about three times as much).
void ReadInAgain(const std::string& Name) {
  if (std::getenv("PELMARIN_BENCH_READ_IN") == nullptr) return;
  const int file = ::open(Name.c_str(), O_RDONLY);
  if (file < 0) std::abort();
  ::fsync(file);
  ::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED);
  std::vector<char> buffer(1 << 20);
  off_t at = 0;
  for (ssize_t read = 0; (read = ::pread(file, buffer.data(), buffer.size(), at)) > 0;) at += read;
  ::close(file);
}

constexpr std::int32_t kLocates = 10000;
// Postal codes from 50000 to 59999: about one customer in nine.
constexpr const char* kFilter = "PLZ >= '50000' AND PLZ < '60000'";

// The customer table with the tags NAME and KUNDENNR, one per size, made once.
const std::string& DbfTable(std::int64_t Count) {
  static std::map<std::int64_t, std::string> tables;
  auto found = tables.find(Count);
  if (found != tables.end()) return found->second;
  const std::string fileName = CreateCustomerTable("customers" + std::to_string(Count) + ".dbf");
  {
    TDbfFile table;
    table.SetFileName(fileName);
    table.SetMode(pfExclusiveOpen);
    table.SetProductionIndexOpener(IndexEngineOpener());
    table.Open();
    table.SetBufferAhead(true);
    AppendCustomers(table, Count);
    table.SetBufferAhead(false);
    OpenIndex(table, "NAME", "NAME", {}, true);
    OpenIndex(table, "KUNDENNR", "KUNDENNR", {}, true);
  }
  ReadInAgain(fileName);
  return tables.emplace(Count, fileName).first->second;
}

sqlite3* SqliteTable(std::int64_t Count) {
  static std::map<std::int64_t, sqlite3*> tables;
  auto found = tables.find(Count);
  if (found != tables.end()) return found->second;
  sqlite3* db = CreateSqliteTable("customers" + std::to_string(Count) + ".sqlite");
  SqliteFill(db, Count);
  Check(sqlite3_exec(db, "CREATE INDEX byname ON customers(Name)", nullptr, nullptr, nullptr), db);
  Check(sqlite3_exec(db, "CREATE INDEX bynumber ON customers(Kundennr)", nullptr, nullptr, nullptr), db);
  ReadInAgain(Folder() + "/customers" + std::to_string(Count) + ".sqlite");
  return tables.emplace(Count, db).first->second;
}

// Opened shared, as the application opens its table.
void OpenDataSet(TDbfDataSet& DataSet, std::int64_t Count) {
  // The first call for a size also builds the table. The benchmarks call this ahead of their timed
  // loops, so that cost stays out of the results.
  DataSet.SetTableName(DbfTable(Count));
  DataSet.Open();
}

// Turns each field of the current record into text and adds up the lengths. The sum goes to
// DoNotOptimize in the callers, which keeps the conversions from being optimized away.
std::uint64_t ReadFields(TDbfDataSet& DataSet) {
  std::uint64_t bytes = 0;
  for (std::int32_t i = 0; i < DataSet.FieldCount(); ++i) bytes += DataSet.Fields(i).AsString().size();
  return bytes;
}

// The SQLite counterpart of ReadFields. sqlite3_column_text returns null for an SQL NULL, which
// counts as an empty string here because std::string must not be built from a null pointer.
std::uint64_t ReadColumns(sqlite3_stmt* Statement) {
  std::uint64_t bytes = 0;
  for (int c = 0; c < sqlite3_column_count(Statement); ++c) {
    const unsigned char* text = sqlite3_column_text(Statement, c);
    bytes += std::string(text != nullptr ? reinterpret_cast<const char*>(text) : "").size();
  }
  return bytes;
}

std::vector<std::string> RandomCustomerNumbers(std::int64_t Count) {
  // A fixed seed, so Locate and the point queries look up the same 10,000 numbers. The range
  // includes both ends, so each number belongs to a customer, and a number may come up more than
  // once.
  std::mt19937_64 random(42);
  std::uniform_int_distribution<std::int64_t> pick(1, Count);
  std::vector<std::string> numbers;
  for (std::int32_t i = 0; i < kLocates; ++i) numbers.push_back("K" + std::to_string(pick(random)));
  return numbers;
}

void BM_DataSetScrollInIndexOrder(benchmark::State& State) {
  TDbfDataSet dataSet;
  OpenDataSet(dataSet, State.range(0));
  for (auto _ : State) {
    // Selecting the order is part of the timed work, as preparing the ORDER BY statement is in
    // BM_SqliteOrderByName. The name is changed again at the end of the pass with the clock
    // stopped.
    dataSet.SetIndexName("NAME");
    std::uint64_t bytes = 0;
    std::int64_t records = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
      bytes += ReadFields(dataSet);
      ++records;
    }
    // Guards the comparison: a walk that ended early or visited a record twice would give another
    // count and is reported as an error instead of a time.
    if (records != State.range(0)) State.SkipWithError("the walk missed records");
    benchmark::DoNotOptimize(bytes);
    State.PauseTiming();
    dataSet.SetIndexName("");
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_SqliteOrderByName(benchmark::State& State) {
  sqlite3* db = SqliteTable(State.range(0));
  for (auto _ : State) {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM customers ORDER BY Name", -1, &select, nullptr), db);
    std::uint64_t bytes = 0;
    std::int64_t records = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
      bytes += ReadColumns(select);
      ++records;
    }
    sqlite3_finalize(select);
    if (records != State.range(0)) State.SkipWithError("the scan missed rows");
    benchmark::DoNotOptimize(bytes);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// Locate leaves the dataset on the record it found, and ReadFields then reads that record whole,
// so both the search and the fetch are measured.
void BM_DataSetLocateThroughIndex(benchmark::State& State) {
  TDbfDataSet dataSet;
  OpenDataSet(dataSet, State.range(0));
  const std::vector<std::string> numbers = RandomCustomerNumbers(State.range(0));
  for (auto _ : State) {
    std::uint64_t bytes = 0;
    for (const std::string& number : numbers) {
      if (!dataSet.Locate("KUNDENNR", {number}, 0)) State.SkipWithError("a customer was not found");
      bytes += ReadFields(dataSet);
    }
    benchmark::DoNotOptimize(bytes);
  }
  State.SetItemsProcessed(State.iterations() * kLocates);
}

void BM_SqlitePointQueries(benchmark::State& State) {
  sqlite3* db = SqliteTable(State.range(0));
  const std::vector<std::string> numbers = RandomCustomerNumbers(State.range(0));
  sqlite3_stmt* select = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT * FROM customers WHERE Kundennr = ?", -1, &select, nullptr), db);
  for (auto _ : State) {
    std::uint64_t bytes = 0;
    for (const std::string& number : numbers) {
      // SQLITE_STATIC lets SQLite use the string in place without a copy. That holds because the
      // vector is neither changed nor destroyed before the statement is finalized.
      sqlite3_bind_text(select, 1, number.c_str(), static_cast<int>(number.size()), SQLITE_STATIC);
      if (sqlite3_step(select) != SQLITE_ROW) State.SkipWithError("a customer was not found");
      bytes += ReadColumns(select);
      sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(bytes);
  }
  // Only the statement is released; the connection belongs to SqliteTable and serves later
  // benchmarks.
  sqlite3_finalize(select);
  State.SetItemsProcessed(State.iterations() * kLocates);
}

void BM_DataSetFilterExpression(benchmark::State& State) {
  TDbfDataSet dataSet;
  OpenDataSet(dataSet, State.range(0));
  dataSet.SetFilter(kFilter);
  std::int64_t expected = 0;
  // Works out how many postal codes begin with 5, taking them as 10000 + i % 89999, which must
  // match the generated rows. Customers 40,000 to 49,999 get 50000 to 59999, and the pattern
  // repeats every 89,999 customers: 10,000 matches in 100,000 customers and 110,000 in 1,000,000.
  for (std::int64_t i = 1; i <= State.range(0); ++i) expected += (10000 + i % 89999) / 10000 == 5 ? 1 : 0;
  // Switched on once: switching it on reads up to the first match (the forty thousandth
  // customer) before the walk reads from the first record again, a second pass the WHERE scan
  // does not make.
  dataSet.SetFiltered(true);
  for (auto _ : State) {
    std::uint64_t bytes = 0;
    std::int64_t records = 0;
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
      bytes += ReadFields(dataSet);
      ++records;
    }
    if (records != expected) State.SkipWithError("the filter kept other records");
    benchmark::DoNotOptimize(bytes);
  }
  // Items are the records examined, not the ones kept, and the WHERE benchmark counts the same
  // way.
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// SqliteTable indexes only Name and Kundennr, so this condition on PLZ has to scan the whole
// table, as the filter does. Its limits repeat kFilter and have to change together with it.
void BM_SqliteWhere(benchmark::State& State) {
  sqlite3* db = SqliteTable(State.range(0));
  for (auto _ : State) {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM customers WHERE PLZ >= '50000' AND PLZ < '60000'", -1, &select, nullptr),
          db);
    std::uint64_t bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW) bytes += ReadColumns(select);
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(bytes);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

}  // namespace

// Three passes per size, all on the same cached table, so no benchmark may change the rows.
BENCHMARK(BM_DataSetScrollInIndexOrder)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteOrderByName)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetLocateThroughIndex)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqlitePointQueries)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetFilterExpression)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteWhere)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return RunBenchmarksThenRemove(argc, argv, Folder()); }
