// The price of having each change on the disk when it returns: the same customers appended
// through the dataset with its changes synced (the default) and not synced, next to SQLite
// inserting the same rows with synchronous=FULL and synchronous=OFF (its rollback journal in
// both), in the same run. Record by record (a post each, an autocommit insert each) and in bulk
// (one bulk append, one transaction). The rows are the other benchmarks' customers (the note, a
// memo, left empty) with two tags, the SQLite table with two indexes.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/table/customer_rows.h"
#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"

namespace {

// The fourteen customer columns and two tags, made anew.
std::string MakeTable() {
  for (const char* extension : {".dbf", ".dbt", ".mdx"}) std::filesystem::remove(Folder() + "/durable" + extension);
  const std::string fileName = CreateCustomerTable("durable.dbf");
  TDbfDataSet dataSet;
  dataSet.SetTableName(fileName);
  dataSet.SetExclusive(true);
  dataSet.Open();
  dataSet.AddIndex("NAME", "NAME", {});
  dataSet.AddIndex("KUNDENNR", "KUNDENNR", {});
  return fileName;
}

void DbfAppend(benchmark::State& State, bool Sync, bool Bulk) {
  const std::int64_t count = State.range(0);
  for (auto _ : State) {
    State.PauseTiming();
    TDbfDataSet dataSet;
    dataSet.SetTableName(MakeTable());
    dataSet.SetExclusive(Bulk);
    dataSet.SetSyncChanges(Sync);
    dataSet.Open();
    State.ResumeTiming();
    {
      TDbfBulkAppend bulk(dataSet, baExclusiveOpenOnly);
      for (std::int64_t i = 1; i <= count; ++i) dataSet.AppendRecord(CustomerValues(i));
      bulk.Finish();
    }
    dataSet.Close();
  }
  State.SetItemsProcessed(State.iterations() * count);
}

void SqliteInsert(benchmark::State& State, bool Sync, bool OneTransaction) {
  const std::int64_t count = State.range(0);
  for (auto _ : State) {
    State.PauseTiming();
    sqlite3* db = CreateSqliteTable("durable.sqlite");
    Check(sqlite3_exec(db, Sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(db, "CREATE INDEX by_name ON customers(Name); CREATE INDEX by_number ON customers(Kundennr)",
                       nullptr, nullptr, nullptr),
          db);
    State.ResumeTiming();
    SqliteFill(db, count, OneTransaction);
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * count);
}

// Shared use, one post per customer: each post is one change.
void BM_DbfPostSynced(benchmark::State& State) { DbfAppend(State, true, false); }
void BM_DbfPostNotSynced(benchmark::State& State) { DbfAppend(State, false, false); }
void BM_SqliteInsertSynchronousFull(benchmark::State& State) { SqliteInsert(State, true, false); }
void BM_SqliteInsertSynchronousOff(benchmark::State& State) { SqliteInsert(State, false, false); }
// Exclusive use, one bulk append (one change) for all of them.
void BM_DbfBulkAppendSynced(benchmark::State& State) { DbfAppend(State, true, true); }
void BM_DbfBulkAppendNotSynced(benchmark::State& State) { DbfAppend(State, false, true); }
void BM_SqliteTransactionSynchronousFull(benchmark::State& State) { SqliteInsert(State, true, true); }
void BM_SqliteTransactionSynchronousOff(benchmark::State& State) { SqliteInsert(State, false, true); }

constexpr std::int64_t kPosts = 2000;
constexpr std::int64_t kBulk = 100000;

}  // namespace

BENCHMARK(BM_DbfPostSynced)->Arg(kPosts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DbfPostNotSynced)->Arg(kPosts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertSynchronousFull)->Arg(kPosts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteInsertSynchronousOff)->Arg(kPosts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DbfBulkAppendSynced)->Arg(kBulk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DbfBulkAppendNotSynced)->Arg(kBulk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteTransactionSynchronousFull)->Arg(kBulk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteTransactionSynchronousOff)->Arg(kBulk)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return RunBenchmarksThenRemove(argc, argv, Folder()); }
