// Table maintenance over the customer rows next to SQLite: packing a table of which a third of
// the records are deleted (flagged beforehand, or flagged in the run) against DELETE plus VACUUM, and restructuring it with one field added
// against ALTER TABLE ... ADD COLUMN followed by rewriting the table (CREATE TABLE ... AS SELECT).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/table/customer_rows.h"
#include "engine/index/table_restructure.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"

namespace {

// Times the removal of deleted records and the addition of a field on customer tables, each next
// to SQL that leads to a similar result. Both operations change the table they run on, so every
// iteration fills a new one while the timer is paused. The timed part then opens the DBF table,
// has RestructureTable do the work and closes it; on the SQLite side it runs the statements and
// closes the database. Rates are given in records of the original table, deleted ones included.
constexpr std::int64_t kRecords = 1000000;

// A customer table of Count records, every third flagged deleted when asked.
std::string FilledTable(const std::string& Name, std::int64_t Count, bool DeleteEveryThird) {
  // The callback gets each record's number and bytes before it is stored. An asterisk in byte 0 is
  // the DBF deletion mark, so with the flag set, numbers divisible by 3 are stored as already
  // deleted.
  return FilledCustomerTable(Name, Count, [DeleteEveryThird](std::int64_t i, std::vector<std::uint8_t>& record) {
    if (DeleteEveryThird && i % 3 == 0) record[0] = '*';
  });
}

void OpenExclusive(TDbfFile& Table, const std::string& FileName) {
  Table.SetFileName(FileName);
  Table.SetMode(pfExclusiveOpen);
  Table.Open();
}

void BM_DbfPack(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    const std::string fileName = FilledTable("pack.dbf", State.range(0), true);
    State.ResumeTiming();
    TDbfFile table;
    OpenExclusive(table, fileName);
    // No new field definitions and true for packing: the fields stay as they are and the flagged
    // records are dropped.
    RestructureTable(table, nullptr, true);
    table.Close();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// The same work as DELETE plus VACUUM: every third record flagged deleted as the dataset
// deletes one (locked, flagged, written), then the pack.
void BM_DbfDeleteAndPack(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    const std::string fileName = FilledTable("pack.dbf", State.range(0), false);
    State.ResumeTiming();
    TDbfFile table;
    OpenExclusive(table, fileName);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    // Starts at 3 and steps by 3, the same choice as i % 3 == 0 in FilledTable: of 10 records it
    // takes 3, 6 and 9.
    for (std::int32_t recNo = 3; recNo <= table.RecordCount(); recNo += 3) {
      // One buffer serves the whole sequence: it is passed to the lock, flagged, and handed to
      // RecordDeleted, and the lock is released only after that.
      table.LockRecord(recNo, record.data());
      record[0] = '*';
      table.RecordDeleted(recNo, record.data());
      table.UnlockRecord(recNo, record.data());
    }
    RestructureTable(table, nullptr, true);
    table.Close();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_SqliteDeleteAndVacuum(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    std::filesystem::remove(Folder() + "/pack.sqlite");
    sqlite3* db = CreateSqliteTable("pack.sqlite");
    SqliteFill(db, State.range(0));
    State.ResumeTiming();
    // rowid % 3 = 0 picks the same third of the rows as the DBF benchmarks.
    Check(sqlite3_exec(db, "DELETE FROM customers WHERE rowid % 3 = 0", nullptr, nullptr, nullptr), db);
    // DELETE only marks pages as free inside the file; VACUUM rebuilds the file without them,
    // which is the counterpart of the pack. It cannot run within a transaction, and here the
    // DELETE has already committed by itself.
    Check(sqlite3_exec(db, "VACUUM", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_DbfRestructureAddField(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    const std::string fileName = FilledTable("restructure.dbf", State.range(0), false);
    // A result of 0 from rfind at position 0 is a prefix test: restructure_1.dbf would be removed,
    // while restructure.dbf, filled just above, stays.
    for (const auto& entry : std::filesystem::directory_iterator(Folder()))
      if (entry.path().filename().string().rfind("restructure_", 0) == 0) std::filesystem::remove(entry.path());
    State.ResumeTiming();
    TDbfFile table;
    OpenExclusive(table, fileName);
    TDbfFieldDefs defs;
    // Starting from a copy of the table's own definitions keeps all existing fields; the new one
    // is added behind them.
    defs.Assign(table.FieldDefs());
    TDbfFieldDef* added = defs.AddFieldDef();
    added->SetFieldName("BRANCHE");
    added->SetFieldType(ftString);
    added->SetSize(20);
    // New definitions and false for packing: the records are rewritten with the added field, and
    // none are dropped for being deleted.
    RestructureTable(table, &defs, false);
    table.Close();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_SqliteAddColumnAndRewrite(benchmark::State& State) {
  for (auto _ : State) {
    State.PauseTiming();
    std::filesystem::remove(Folder() + "/restructure.sqlite");
    sqlite3* db = CreateSqliteTable("restructure.sqlite");
    SqliteFill(db, State.range(0));
    State.ResumeTiming();
    // ADD COLUMN changes only the schema and leaves the stored rows alone, so the copy into a
    // second table is what makes SQLite rewrite every row as the restructure does. The drop and
    // rename then give the copy the old name, all in one transaction.
    Check(sqlite3_exec(db,
                       "BEGIN; ALTER TABLE customers ADD COLUMN Branche TEXT;"
                       "CREATE TABLE rebuilt AS SELECT * FROM customers; DROP TABLE customers;"
                       "ALTER TABLE rebuilt RENAME TO customers; COMMIT",
                       nullptr, nullptr, nullptr),
          db);
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

}  // namespace

// Two sizes, 100,000 and 1,000,000 records, show whether the time grows in step with the table.
BENCHMARK(BM_DbfPack)->Arg(100000)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfDeleteAndPack)->Arg(100000)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteDeleteAndVacuum)->Arg(100000)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfRestructureAddField)->Arg(100000)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteAddColumnAndRewrite)->Arg(100000)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return RunBenchmarksThenRemove(argc, argv, Folder()); }
