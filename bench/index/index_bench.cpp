// Index orders over the customer rows next to SQLite (the tags in an MDX, or with
// PELMARIN_BENCH_LEVEL=25 in a FoxPro table's CDX): creating a tag on NAME against CREATE
// INDEX, random key searches against point queries on an indexed column, appending with four
// tags kept current against inserts into a table with four indexes, and walking in tag order
// against an ORDER BY that uses the index; reading records in an order with no locality at all
// against rows fetched by random rowid.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "bench/table/customer_rows.h"
#include "engine/index/index_file.h"
#include "engine/index/ntx_index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"

namespace {

// PELMARIN_BENCH_RECORDS runs the benchmarks on fewer (or more) customers than 1,000,000.
std::int64_t RecordsFromEnvironment() {
  const char* value = std::getenv("PELMARIN_BENCH_RECORDS");
  // atoll gives 0 for text that does not start with a number, so an unset, unreadable, zero or
  // negative value falls back to the default, while 50000 gives 50,000 customers.
  const long long count = value != nullptr ? std::atoll(value) : 0;
  return count > 0 ? count : 1000000;
}

// Set during static initialization. It has to stay above the BENCHMARK lines, which read it while
// they register: within one source file such objects are initialized in the order of their
// definition.
const std::int64_t kRecords = RecordsFromEnvironment();
constexpr std::int64_t kSearches = 100000;

// File name, open mode and index opener are all handed over before Open. Benchmarks that need no
// index leave this helper out and open the table themselves.
void OpenWithIndexes(TDbfFile& Table, const std::string& FileName) {
  Table.SetFileName(FileName);
  Table.SetMode(pfExclusiveOpen);
  Table.SetProductionIndexOpener(IndexEngineOpener());
  Table.Open();
}

// Puts the order's file next to the table: a table in /x and the order name give /x/name.ntx.
std::string NtxPath(const std::string& TableName, const std::string& Order) {
  return std::filesystem::path(TableName).parent_path().string() + "/" + Order + ".ntx";
}

// Ntx: a Clipper index file of its own instead of a tag of the production index.
void CreateOrderOnName(benchmark::State& State, bool Ntx) {
  // The table is filled once, before the timing loop, and each iteration builds the order over the
  // same records.
  const std::string fileName = FilledCustomerTable(Ntx ? "ntxcreate.dbf" : "create.dbf", State.range(0));
  for (auto _ : State) {
    TDbfFile table;
    OpenWithIndexes(table, fileName);
    OpenIndex(table, Ntx ? "name.ntx" : "NAME", "NAME", {}, true);
    // Closing belongs to the timed part, so whatever the index still has to write at that point is
    // counted.
    table.Close();
    State.PauseTiming();
    // The next iteration has to create the order again, so its file goes while the clock stands
    // still: the NTX file by its own path, the tag together with the production index that holds
    // it.
    std::filesystem::remove(Ntx ? NtxPath(fileName, "name") : ProductionIndexOf(fileName));
    State.ResumeTiming();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_DbfCreateTagOnName(benchmark::State& State) { CreateOrderOnName(State, false); }

void BM_SqliteCreateIndexOnName(benchmark::State& State) {
  sqlite3* db = CreateSqliteTable("create.sqlite");
  SqliteFill(db, State.range(0));
  for (auto _ : State) {
    Check(sqlite3_exec(db, "CREATE INDEX byname ON customers(Name)", nullptr, nullptr, nullptr), db);
    State.PauseTiming();
    // Dropping the index untimed lets the next iteration create one of the same name.
    Check(sqlite3_exec(db, "DROP INDEX byname", nullptr, nullptr, nullptr), db);
    State.ResumeTiming();
  }
  sqlite3_close(db);
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_DbfRandomKeySearches(benchmark::State& State) {
  const std::string fileName = FilledCustomerTable("search.dbf", State.range(0));
  TDbfFile table;
  OpenWithIndexes(table, fileName);
  // The order is created before the timing loop, so only the searches are measured.
  TIndexFile* index = OpenIndex(table, "KUNDENNR", "KUNDENNR", {}, true);
  index->SetIndexName("KUNDENNR");
  // The fixed seed draws the same sequence of customer numbers here, in BM_SqlitePointQueries and
  // in BM_NtxRandomKeySearches, so all three look up the same keys.
  std::mt19937_64 random(1);
  // One byte more than the key. The vector starts zeroed and the fill below leaves the last byte
  // out, so the blank-padded key is always followed by a zero.
  std::vector<std::uint8_t> key(static_cast<std::size_t>(index->KeyLen()) + 1);
  std::int64_t found = 0;
  for (auto _ : State) {
    for (std::int64_t i = 0; i < kSearches; ++i) {
      // The remainder runs from 0 to count - 1, so adding 1 gives K1 up to K followed by the
      // record count. Each number drawn is meant to be in the table, which the check after the
      // loop relies on.
      const std::string value = "K" + std::to_string(1 + random() % static_cast<std::uint64_t>(State.range(0)));
      // Blanks the whole key first, or a short number would keep the tail of a longer one: K42
      // after K98765 would read K42765.
      std::memset(key.data(), ' ', key.size() - 1);
      std::memcpy(key.data(), value.data(), value.size());
      if (index->SearchKey(key.data(), stEqual)) found += index->PhysicalRecNo() > 0;
    }
  }
  // Each search has to find a record, 100,000 per iteration. A miss turns the run into an error,
  // so that a fast but failing search is not reported as a result.
  if (found != kSearches * static_cast<std::int64_t>(State.iterations())) State.SkipWithError("key not found");
  State.SetItemsProcessed(State.iterations() * kSearches);
}

void BM_SqlitePointQueries(benchmark::State& State) {
  sqlite3* db = CreateSqliteTable("search.sqlite");
  SqliteFill(db, State.range(0));
  Check(sqlite3_exec(db, "CREATE INDEX bynumber ON customers(Kundennr)", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* select = nullptr;
  // Prepared once and reused, so parsing the SQL is not part of the search time. Only the rowid is
  // selected, which the index itself holds, so SQLite need not visit the table row, just as the
  // tag search stops at the record number.
  Check(sqlite3_prepare_v2(db, "SELECT rowid FROM customers WHERE Kundennr = ?", -1, &select, nullptr), db);
  std::mt19937_64 random(1);
  std::int64_t found = 0;
  for (auto _ : State) {
    for (std::int64_t i = 0; i < kSearches; ++i) {
      const std::string value = "K" + std::to_string(1 + random() % static_cast<std::uint64_t>(State.range(0)));
      // SQLite takes its own copy here, because value is gone at the end of each pass while the
      // binding outlasts the reset.
      sqlite3_bind_text(select, 1, value.c_str(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(select) == SQLITE_ROW) found += sqlite3_column_int64(select, 0) > 0;
      // Ends the query after its first row and readies the statement for the next binding.
      sqlite3_reset(select);
    }
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  benchmark::DoNotOptimize(found);
  State.SetItemsProcessed(State.iterations() * kSearches);
}

// Appends to a table with four tags; Buffered: the table (exclusive) written behind, and its
// index blocks with it, as a bulk append does (the same work as SQLite's one transaction).
void AppendWithFourTags(benchmark::State& State, bool Buffered, bool Ntx = false) {
  // Nothing is paused here: making the table and its empty orders is timed along with the appends,
  // as it is in the SQLite counterparts.
  for (auto _ : State) {
    const std::string fileName = CreateCustomerTable(Ntx ? "ntxappend4.dbf" : "append4.dbf");
    // Removed before the table is opened, so that the four tags are created anew and not met as
    // they were left by an earlier iteration.
    std::filesystem::remove(ProductionIndexOf(fileName));
    TDbfFile table;
    OpenWithIndexes(table, fileName);
    for (const char* tag : {"KUNDENNR", "NAME", "FIRMA", "PLZ"}) {
      // Ntx: one Clipper index file per order instead of the production index's tags.
      const std::string name = Ntx ? std::string(tag) + ".ntx" : std::string(tag);
      // The NTX files lie outside the production index, so each has to be removed by its own name.
      if (Ntx) std::filesystem::remove(std::filesystem::path(fileName).parent_path() / name);
      // The orders are created while the table is still empty, so all four have to take in a key
      // for every record appended.
      OpenIndex(table, name, tag, {}, true);
    }
    // Switched on only after the orders exist and off again before Close. Both calls are inside
    // the timed loop, so writes that were held back are counted too.
    if (Buffered) table.SetBufferAhead(true);
    AppendCustomers(table, State.range(0));
    if (Buffered) table.SetBufferAhead(false);
    table.Close();
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_DbfAppendWithFourTags(benchmark::State& State) { AppendWithFourTags(State, false); }
void BM_DbfAppendWithFourTagsBuffered(benchmark::State& State) { AppendWithFourTags(State, true); }

void CreateFourIndexes(sqlite3* Db) {
  // The same four columns as the tags in AppendWithFourTags; the column name also makes the index
  // name, as in byPLZ.
  for (const char* column : {"Kundennr", "Name", "Firma", "PLZ"})
    Check(sqlite3_exec(Db, (std::string("CREATE INDEX by") + column + " ON customers(" + column + ")").c_str(),
                       nullptr, nullptr, nullptr),
          Db);
}

void BM_SqliteInsertWithFourIndexes(benchmark::State& State) {
  for (auto _ : State) {
    sqlite3* db = CreateSqliteTable("append4.sqlite");
    // Created before the rows go in, so that each insert updates four indexes instead of the
    // indexes being built in one go at the end.
    CreateFourIndexes(db);
    SqliteFill(db, State.range(0));
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// Each row with its index entries in the file when its insert returns, as the record-by-record
// append has each record and its changed leaves.
void BM_SqliteInsertWithFourIndexesEachRowWritten(benchmark::State& State) {
  for (auto _ : State) {
    sqlite3* db = CreateUnsyncedSqliteTable("append4.sqlite");
    WriteEachRowThrough(db);
    CreateFourIndexes(db);
    // The false asks for no enclosing transaction, so each insert commits by itself.
    SqliteFill(db, State.range(0), false);
    sqlite3_close(db);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_DbfWalkInTagOrder(benchmark::State& State) {
  const std::string fileName = FilledCustomerTable("walk.dbf", State.range(0));
  TDbfFile table;
  OpenWithIndexes(table, fileName);
  TIndexFile* index = OpenIndex(table, "NAME", "NAME", {}, true);
  index->SetIndexName("NAME");
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (auto _ : State) {
    std::uint64_t sum = 0;
    index->First();
    // Next runs before the first read, so the loop counts on First leaving the position ahead of
    // the first entry. BM_NtxWalkInOrder differs: there First already stands on an entry.
    while (index->Next()) {
      table.ReadRecord(index->PhysicalRecNo(), record.data());
      // Byte 0 of a record is its deletion mark, so byte 1 is the first byte of field data. Adding
      // it up gives the read a result that is used.
      sum += record[1];
    }
    benchmark::DoNotOptimize(sum);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_SqliteOrderByIndexed(benchmark::State& State) {
  sqlite3* db = CreateSqliteTable("walk.sqlite");
  SqliteFill(db, State.range(0));
  Check(sqlite3_exec(db, "CREATE INDEX byname ON customers(Name)", nullptr, nullptr, nullptr), db);
  for (auto _ : State) {
    sqlite3_stmt* select = nullptr;
    // Prepared within the timed loop, a cost that is spread over all the rows of the walk.
    // Selecting every column makes SQLite go from each index entry to its table row, as the DBF
    // walk reads each record.
    Check(sqlite3_prepare_v2(db, "SELECT * FROM customers ORDER BY Name", -1, &select, nullptr), db);
    std::uint64_t sum = 0;
    while (sqlite3_step(select) == SQLITE_ROW) sum += static_cast<std::uint64_t>(sqlite3_column_bytes(select, 1));
    // The statement has to be finalized before the connection is closed, as sqlite3_close refuses
    // while one is open.
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_close(db);
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// Every record number once, shuffled: the order of a tag on a key unrelated to the order in
// which the records were entered, where held table blocks seldom serve a second read.
std::vector<std::int32_t> ShuffledRecordNumbers(std::int64_t Count) {
  std::vector<std::int32_t> numbers(static_cast<std::size_t>(Count));
  // Record numbers and the rowids of rows inserted in sequence both start at 1, so one list serves
  // both engines: a Count of 5 gives 1 to 5, then shuffled.
  std::iota(numbers.begin(), numbers.end(), 1);
  // The fixed seed gives both random-read benchmarks the same order for the same count.
  std::shuffle(numbers.begin(), numbers.end(), std::mt19937_64(42));
  return numbers;
}

void BM_DbfReadInRandomOrder(benchmark::State& State) {
  const std::string fileName = FilledCustomerTable("random.dbf", State.range(0));
  TDbfFile table;
  // Opened without the index opener, as the records are fetched by number alone.
  table.SetFileName(fileName);
  table.SetMode(pfExclusiveOpen);
  table.Open();
  // Shuffled before the timing loop, and the same order is used in every iteration.
  const std::vector<std::int32_t> order = ShuffledRecordNumbers(State.range(0));
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (auto _ : State) {
    std::uint64_t sum = 0;
    for (const std::int32_t recNo : order) {
      table.ReadRecord(recNo, record.data());
      sum += record[1];
    }
    benchmark::DoNotOptimize(sum);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_SqliteReadInRandomOrder(benchmark::State& State) {
  sqlite3* db = CreateSqliteTable("random.sqlite");
  SqliteFill(db, State.range(0));
  const std::vector<std::int32_t> order = ShuffledRecordNumbers(State.range(0));
  sqlite3_stmt* select = nullptr;
  // A lookup by rowid goes straight to the table's own tree with no index between, the nearest
  // match to reading a record by its number.
  Check(sqlite3_prepare_v2(db, "SELECT * FROM customers WHERE rowid = ?", -1, &select, nullptr), db);
  for (auto _ : State) {
    std::uint64_t sum = 0;
    for (const std::int32_t rowid : order) {
      sqlite3_bind_int(select, 1, rowid);
      if (sqlite3_step(select) == SQLITE_ROW) sum += static_cast<std::uint64_t>(sqlite3_column_bytes(select, 1));
      // Without the reset, binding the next rowid would be refused as misuse of a statement still
      // in progress.
      sqlite3_reset(select);
    }
    benchmark::DoNotOptimize(sum);
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

void BM_NtxCreateOnName(benchmark::State& State) { CreateOrderOnName(State, true); }

// The table of that name filled with Count customers, open with a new NTX order on Expression.
TNtxIndexFile& FilledTableWithNtx(TDbfFile& Table, const std::string& Name, std::int64_t Count,
                                  const std::string& Expression) {
  OpenWithIndexes(Table, FilledCustomerTable(Name + ".dbf", Count));
  OpenIndex(Table, Name + ".ntx", Expression, {}, true);
  // Seek, Key and RecNo are called on the NTX file itself, so it is fetched under the name it was
  // opened with just above.
  return *GetNtxIndexFile(Table, Name + ".ntx");
}

void BM_NtxRandomKeySearches(benchmark::State& State) {
  TDbfFile table;
  TNtxIndexFile& order = FilledTableWithNtx(table, "ntxsearch", State.range(0), "KUNDENNR");
  std::mt19937_64 random(1);
  // Just the key's bytes with no closing zero, since Seek is told the length.
  std::vector<std::uint8_t> key(static_cast<std::size_t>(order.KeyLen()));
  std::int64_t found = 0;
  for (auto _ : State) {
    for (std::int64_t i = 0; i < kSearches; ++i) {
      const std::string value = "K" + std::to_string(1 + random() % static_cast<std::uint64_t>(State.range(0)));
      std::memset(key.data(), ' ', key.size());
      std::memcpy(key.data(), value.data(), value.size());
      // A Seek that returns true is not taken as proof of a hit: the key it stands on has to equal
      // the wanted one in every byte, trailing blanks included, so K12 is not mistaken for K123.
      if (order.Seek(key.data(), order.KeyLen()) && std::memcmp(order.Key(), key.data(), key.size()) == 0)
        found += order.RecNo() > 0;
    }
  }
  // The same demand as for the tag searches: a single miss makes the run an error.
  if (found != kSearches * static_cast<std::int64_t>(State.iterations())) State.SkipWithError("key not found");
  State.SetItemsProcessed(State.iterations() * kSearches);
}

void BM_NtxAppendWithFourOrders(benchmark::State& State) { AppendWithFourTags(State, false, true); }
void BM_NtxAppendWithFourOrdersBuffered(benchmark::State& State) { AppendWithFourTags(State, true, true); }

void BM_NtxWalkInOrder(benchmark::State& State) {
  TDbfFile table;
  TNtxIndexFile& order = FilledTableWithNtx(table, "ntxwalk", State.range(0), "NAME");
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (auto _ : State) {
    std::uint64_t sum = 0;
    // First and Next both report whether they stand on an entry, so an empty order reads no record
    // at all.
    for (bool more = order.First(); more; more = order.Next()) {
      table.ReadRecord(order.RecNo(), record.data());
      sum += record[1];
    }
    benchmark::DoNotOptimize(sum);
  }
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

}  // namespace

// The argument is what the bodies read as State.range(0). One iteration is fixed because a single
// pass already covers all the records, or 100,000 searches; without it the library would choose
// the number of repeats itself.
BENCHMARK(BM_DbfCreateTagOnName)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteCreateIndexOnName)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfRandomKeySearches)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqlitePointQueries)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfAppendWithFourTags)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfAppendWithFourTagsBuffered)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsertWithFourIndexes)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteInsertWithFourIndexesEachRowWritten)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfWalkInTagOrder)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteOrderByIndexed)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NtxCreateOnName)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NtxRandomKeySearches)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NtxAppendWithFourOrders)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NtxAppendWithFourOrdersBuffered)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_NtxWalkInOrder)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_DbfReadInRandomOrder)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SqliteReadInRandomOrder)->Arg(kRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return RunBenchmarksThenRemove(argc, argv, Folder()); }
