// Evaluating a filter and a key expression over many records, next to SQLite doing the same
// over the same data.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/table_expr.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "tests/engine/expr/memory_table.h"

namespace {

// Times a filter and a key expression, each parsed once and then evaluated over 10,000 records
// held in memory, next to SQLite statements prepared once over equal rows. Both sides draw on one
// data set, built by the first call of Data(): a buffer of consecutive table records and an
// in-memory SQLite table, filled in the same loop. The benchmarks fetch it and prepare their
// parser or statement before the timing loop, so only evaluation is measured. Every result goes
// into a count or a sum that the optimizer may not drop.
constexpr int kRecords = 10000;

// The row number modulo 8 picks the name, so Smith falls on rows 0, 8, 16 and so on, 1,250 of the
// 10,000.
const char* const kNames[] = {"Smith", "Miller", "Meyer", "Schulz", "Becker", "Wagner", "Hoffmann", "Koch"};

struct TBenchData {
  TBenchData() {
    CreateMemoryTable(Table, [](TDbfFieldDefs& defs) {
      defs.Add("NAME", ftString, 30);
      defs.Add("NUM", ftInteger);
    });
    const std::size_t size = static_cast<std::size_t>(Table.RecordSize());
    // Record i starts at byte i * size, the same arithmetic Record() uses to find it again.
    Records.resize(kRecords * size);
    sqlite3_open(":memory:", &Db);
    sqlite3_exec(Db, "CREATE TABLE t(name TEXT, num INTEGER)", nullptr, nullptr, nullptr);
    // One transaction around all the inserts spares a commit per row while the data is built.
    sqlite3_exec(Db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(Db, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kRecords; ++i) {
      std::uint8_t* record = Records.data() + static_cast<std::size_t>(i) * size;
      Table.InitRecord(record);
      const char* name = kNames[i % 8];
      // 37 shares no factor with 1000, so each run of 1,000 rows holds every number from 0 to 999
      // once. Row 8 is a Smith with 296 and fails NUM > 500; row 16 is a Smith with 592 and
      // passes.
      const std::int32_t num = (i * 37) % 1000;
      Table.SetFieldData(0, ftString, name, record, false);
      Table.SetFieldData(1, ftInteger, &num, record, false);
      // The names are string literals that outlive the statement, so SQLite may keep the pointer
      // instead of copying the text.
      sqlite3_bind_text(insert, 1, name, -1, SQLITE_STATIC);
      sqlite3_bind_int(insert, 2, num);
      sqlite3_step(insert);
      // A stepped statement must be reset before the next row's values can be bound to it.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(Db, "COMMIT", nullptr, nullptr, nullptr);
  }
  ~TBenchData() { sqlite3_close(Db); }

  const std::uint8_t* Record(int Index) const {
    return Records.data() + static_cast<std::size_t>(Index) * static_cast<std::size_t>(Table.RecordSize());
  }

  TDbfFile Table;
  std::vector<std::uint8_t> Records;
  sqlite3* Db = nullptr;
};

TBenchData& Data() {
  static TBenchData data;
  return data;
}

// Evaluates a filter over every record, text fields translated as the dataset reads them.
void RunFilter(benchmark::State& State, const char* Text) {
  TBenchData& data = Data();
  TDbfParser parser(&data.Table);
  parser.SetRawStringFields(false);
  parser.ParseExpression(Text);
  for (auto _ : State) {
    int matches = 0;
    // The result is read through a pointer; a first byte other than zero counts as a match.
    for (int i = 0; i < kRecords; ++i) matches += *parser.ExtractFromBuffer(data.Record(i)) != 0;
    benchmark::DoNotOptimize(matches);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}

void BM_PelmarinFilter(benchmark::State& State) { RunFilter(State, "UPPER(NAME) = 'SMITH' AND NUM > 500"); }
BENCHMARK(BM_PelmarinFilter);

// The same filter as dBase programs write it: their spellings, a record function and a
// function of the number.
void BM_PelmarinDbaseFilter(benchmark::State& State) {
  // -NUM < -500 selects the same rows as NUM > 500: 592 becomes -592, which is below -500.
  RunFilter(State, ".NOT. DELETED() .AND. UPPER(NAME) = 'SMITH' .AND. -NUM < -500");
}
BENCHMARK(BM_PelmarinDbaseFilter);

void BM_SqliteFilter(benchmark::State& State) {
  TBenchData& data = Data();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(data.Db, "SELECT COUNT(*) FROM t WHERE UPPER(name) = 'SMITH' AND num > 500", -1, &query,
                     nullptr);
  for (auto _ : State) {
    // COUNT(*) gives a single row, so this one step scans the whole table; the reset below makes
    // the next iteration scan it again.
    sqlite3_step(query);
    benchmark::DoNotOptimize(sqlite3_column_int(query, 0));
    sqlite3_reset(query);
  }
  sqlite3_finalize(query);
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_SqliteFilter);

void BM_PelmarinKey(benchmark::State& State) {
  TBenchData& data = Data();
  TDbfParser parser(&data.Table);
  parser.ParseExpression("NAME + STR(NUM, 6)");
  for (auto _ : State) {
    std::size_t total = 0;
    // The key is 30 bytes of name and 6 of number, so index 35 is its last byte: for 296,
    // right-aligned in six places, the digit 6.
    for (int i = 0; i < kRecords; ++i) total += static_cast<unsigned char>(parser.ExtractFromBuffer(data.Record(i))[35]);
    benchmark::DoNotOptimize(total);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_PelmarinKey);

void BM_SqliteKey(benchmark::State& State) {
  TBenchData& data = Data();
  sqlite3_stmt* query = nullptr;
  // Appending blanks and cutting at 30 pads the name as the fixed-width field does, and %6d
  // matches STR(NUM, 6), so both sides build keys of 36 bytes.
  sqlite3_prepare_v2(data.Db, "SELECT substr(name || '                              ', 1, 30) || printf('%6d', num) FROM t",
                     -1, &query, nullptr);
  for (auto _ : State) {
    std::size_t total = 0;
    while (sqlite3_step(query) == SQLITE_ROW) total += static_cast<std::size_t>(sqlite3_column_bytes(query, 0));
    sqlite3_reset(query);
    benchmark::DoNotOptimize(total);
  }
  sqlite3_finalize(query);
  State.SetItemsProcessed(State.iterations() * kRecords);
}
BENCHMARK(BM_SqliteKey);

}  // namespace

BENCHMARK_MAIN();
