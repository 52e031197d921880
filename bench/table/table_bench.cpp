// Appending and reading back customer records: a level-4 table with the fourteen default
// columns next to SQLite holding the same rows, each row written as it is inserted (as the
// engine's default append writes each record) or all in one transaction (as the buffered
// append gathers them).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/table/customer_rows.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"

namespace {

void DbfAppend(benchmark::State& State, TPagedFileMode Mode, bool BufferAhead) {
  const std::int64_t count = State.range(0);
  for (auto _ : State) {
    const std::string fileName = CreateCustomerTable("append.dbf");
    TDbfFile table;
    table.SetFileName(fileName);
    table.SetMode(Mode);
    table.Open();
    table.SetBufferAhead(BufferAhead);
    AppendCustomers(table, count);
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
    AppendCustomers(table, count);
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

// All rows in one transaction: written together at the commit, as the buffered append does.
void BM_SqliteAppend(benchmark::State& State) {
  const std::int64_t count = State.range(0);
  for (auto _ : State) {
    sqlite3* db = CreateUnsyncedSqliteTable("append.sqlite");
    SqliteFill(db, count, true);
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * count);
}

// Every row in the file when its insert returns, as the engine's default append has every
// record: exclusive use and no journal, the cheapest way SQLite has to do that.
void BM_SqliteAppendEachRowWritten(benchmark::State& State) {
  const std::int64_t count = State.range(0);
  for (auto _ : State) {
    sqlite3* db = CreateUnsyncedSqliteTable("append.sqlite");
    WriteEachRowThrough(db);
    SqliteFill(db, count, false);
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * count);
}

void BM_SqliteReadByRowid(benchmark::State& State) {
  const std::int64_t count = State.range(0);
  sqlite3* db = CreateSqliteTable("read.sqlite");
  SqliteFill(db, count, true);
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
BENCHMARK(BM_SqliteAppendEachRowWritten)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfReadByRecordNumber)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfReadByRecordNumberBuffered)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteReadByRowid)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfAppendShared)->Arg(kRecords / 10)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return RunBenchmarksThenRemove(argc, argv, Folder()); }
