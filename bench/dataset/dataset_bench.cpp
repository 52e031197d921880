// Walking a million customer records through the dataset (first, next to the end, every field
// read as text into the caller's string) next to SQLite scanning the same rows the same way.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "app/default_customer_columns.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/table/blank_padding.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/os/code_pages.h"
#include "platform/os/user_locale.h"

// Every allocation through operator new counts, so that a walk shows what it allocates. The
// replacements pair malloc with free, which the compiler cannot see through the inlined calls.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<std::uint64_t> Allocations{0};

void* operator new(std::size_t Size) {
  // Only the total matters and no other data hangs on it, so relaxed order is enough.
  Allocations.fetch_add(1, std::memory_order_relaxed);
  // A request for zero bytes must still yield a pointer that is not null, which malloc(0) does not
  // promise, so it asks for one byte.
  if (void* block = std::malloc(Size == 0 ? 1 : Size)) return block;
  throw std::bad_alloc();
}
// Memory from the operator new above comes from malloc and so must go back through free. SQLite as
// a C library does not call operator new, so what it allocates inside itself is not in the count.
void operator delete(void* Block) noexcept { std::free(Block); }
void operator delete(void* Block, std::size_t) noexcept { std::free(Block); }

namespace {

constexpr std::int32_t kRecords = 1'000'000;

// Customer must return at least this many values and the INSERT in MakeSqliteTable needs exactly
// this many placeholders: the values are indexed by column without a check.
constexpr int kColumnCount = static_cast<int>(std::size(DefaultColumns));

const std::string& Folder() {
  // Made once, on the first call. mkdtemp writes the final name over the X's in place, and the
  // closing slash lets callers append a bare file name.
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
  // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
  // the "e" would count as one. Customer 7 gets "Name 7", "Herr" (odd number) and the postcode
  // 10007.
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
  // The record size is asked for only after this call, which hands the table its columns.
  table.FinishCreate(defs, 512);
  table.SetBufferAhead(true);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (std::int32_t i = 1; i <= kRecords; ++i) {
    const std::vector<std::string> values = Customer(i);
    // Blanks pad whatever a value leaves of its column and stand for the empty note. The first
    // byte is the record's deletion mark, where a blank means a live record.
    std::memset(record.data(), ' ', record.size());
    for (int c = 0; c < kColumnCount; ++c) {
      const TDbfFieldDef& field = *table.FieldDefs().Items(c);
      if (field.IsBlob()) continue;
      const std::string& value = values[static_cast<std::size_t>(c)];
      // A value longer than its column is cut, so it cannot run into the next field.
      std::memcpy(record.data() + field.Offset(), value.data(),
                  std::min<std::size_t>(value.size(), static_cast<std::size_t>(field.Size())));
    }
    table.Insert(record.data());
  }
  table.Close();
}

// Takes the good results of exec and prepare (OK) as well as of step (DONE, ROW). Anything else
// ends the program, since timings on a half-filled table would mean nothing.
void Check(int Result, sqlite3* Db) {
  if (Result != SQLITE_OK && Result != SQLITE_DONE && Result != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(Db));
    std::abort();
  }
}

// The connection is returned open, and the scan keeps it for the whole run.
sqlite3* MakeSqliteTable() {
  sqlite3* db = nullptr;
  if (sqlite3_open((Folder() + "customers.sqlite").c_str(), &db) != SQLITE_OK) std::abort();
  std::string sql = "CREATE TABLE customers (";
  for (int c = 0; c < kColumnCount; ++c) sql += std::string(c ? ", " : "") + DefaultColumns[c].Name + " TEXT";
  Check(sqlite3_exec(db, (sql + ")").c_str(), nullptr, nullptr, nullptr), db);
  // One transaction around all inserts; otherwise each row would be a commit of its own.
  Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO customers VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr), db);
  for (std::int32_t i = 1; i <= kRecords; ++i) {
    const std::vector<std::string> values = Customer(i);
    // Parameters count from 1, columns from 0. SQLITE_TRANSIENT makes SQLite copy the text,
    // because the values are gone after this round while the bindings outlast the reset.
    for (int c = 0; c < kColumnCount; ++c)
      sqlite3_bind_text(insert, c + 1, values[static_cast<std::size_t>(c)].c_str(), -1, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  return db;
}

// Allocations per record of the walks; a flat walk makes a handful per walk, none per record.
void ReportAllocations(benchmark::State& State, std::uint64_t Allocations) {
  // The count passed in is the sum over all iterations, so it is held against all records walked:
  // 3 walks give 3,000,000 records, and 3,000 allocations or more fail the run.
  const double records = static_cast<double>(State.iterations()) * kRecords;
  State.counters["allocs_per_walk"] = static_cast<double>(Allocations) / static_cast<double>(State.iterations());
  if (static_cast<double>(Allocations) >= records / 1000) State.SkipWithError("the walk allocates per record");
}

void DataSetWalk(benchmark::State& State, bool Exclusive) {
  // The static runs the build once for both the shared and the exclusive walk, and before the
  // loop, so it is not timed.
  static const bool made = (MakeDbfTable(), true);
  benchmark::DoNotOptimize(made);
  std::uint64_t allocations = 0;
  for (auto _ : State) {
    TDbfDataSet dataSet;
    dataSet.SetTableName(Folder() + "customers.dbf");
    dataSet.SetExclusive(Exclusive);
    dataSet.Open();
    std::vector<TField*> fields;
    for (std::int32_t i = 0; i < dataSet.FieldCount(); ++i) fields.push_back(&dataSet.Fields(i));
    // One string per field, kept over the whole walk: once each has grown to its longest text,
    // further records need no new memory.
    std::vector<std::string> texts(fields.size());
    std::uint64_t bytes = 0;
    std::int32_t records = 0;
    // Taken after opening and collecting the fields, so their allocations stay out of the count,
    // though their time is measured.
    const std::uint64_t allocationsBefore = Allocations.load();
    for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) {
      for (std::size_t c = 0; c < fields.size(); ++c) {
        fields[c]->AsStringTo(texts[c]);
        bytes += texts[c].size();
      }
      ++records;
    }
    allocations += Allocations.load() - allocationsBefore;
    if (records != kRecords) State.SkipWithError("the walk missed records");
    // Keeps the compiler from dropping the reads as unused.
    benchmark::DoNotOptimize(bytes);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
  ReportAllocations(State, allocations);
}

// Shared use, as the application opens its table: every record is read from the file.
void BM_DataSetWalkShared(benchmark::State& State) { DataSetWalk(State, false); }
// Exclusive use: reads go through the table's read-ahead buffer.
void BM_DataSetWalkExclusive(benchmark::State& State) { DataSetWalk(State, true); }

void BM_SqliteScan(benchmark::State& State) {
  static sqlite3* const db = MakeSqliteTable();
  std::uint64_t allocations = 0;
  for (auto _ : State) {
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, "SELECT * FROM customers", -1, &select, nullptr), db);
    std::vector<std::string> texts(kColumnCount);
    std::uint64_t bytes = 0;
    std::int32_t records = 0;
    const std::uint64_t allocationsBefore = Allocations.load();
    // An error ends this loop just as the last row does; the row count below tells the two apart.
    while (sqlite3_step(select) == SQLITE_ROW) {
      for (int c = 0; c < kColumnCount; ++c) {
        const unsigned char* text = sqlite3_column_text(select, c);
        std::string& into = texts[static_cast<std::size_t>(c)];
        // SQLite's text pointer holds only until the next step, so the text is copied. The length
        // is asked for after the text, as it then refers to that same form, and is 0 for NULL.
        into.assign(text != nullptr ? reinterpret_cast<const char*>(text) : "",
                    static_cast<std::size_t>(sqlite3_column_bytes(select, c)));
        bytes += into.size();
      }
      ++records;
    }
    allocations += Allocations.load() - allocationsBefore;
    sqlite3_finalize(select);
    if (records != kRecords) State.SkipWithError("the scan missed rows");
    benchmark::DoNotOptimize(bytes);
  }
  State.SetItemsProcessed(State.iterations() * kRecords);
  ReportAllocations(State, allocations);
}

// The floors of a walk, for comparison: reading the file in the pieces the walk reads, and that
// plus the least decoding every field needs (blanks cut, translated into the caller's string).
void ReadFloor(benchmark::State& State, bool Decode) {
  static const bool made = (MakeDbfTable(), true);
  benchmark::DoNotOptimize(made);
  // Opened for its layout only: record size, start of record 1, code page and field offsets. The
  // data is read through a descriptor of its own, and the table stays open because textFields
  // points into its definitions.
  TDbfFile table;
  table.SetFileName(Folder() + "customers.dbf");
  table.SetMode(pfReadOnly);
  table.Open();
  const auto recordSize = static_cast<std::size_t>(table.RecordSize());
  const std::int64_t first = table.CalcPageOffset(1);
  const os::TByteTable* translation = os::SingleByteTable(static_cast<std::uint32_t>(table.UseCodePage()), os::AnsiCodePage());
  std::vector<const TDbfFieldDef*> textFields;
  for (int c = 0; c < kColumnCount; ++c)
    if (!table.FieldDefs().Items(c)->IsBlob()) textFields.push_back(table.FieldDefs().Items(c));
  const int file = open((Folder() + "customers.dbf").c_str(), O_RDONLY);
  // 64 KB rounded down to whole records: at 500 bytes a record, 131 records or 65,500 bytes.
  std::vector<char> block(64 * 1024 / recordSize * recordSize);
  std::vector<std::string> texts(textFields.size());
  for (auto _ : State) {
    std::uint64_t bytes = 0;
    std::int64_t records = 0;
    for (std::int64_t at = first; records < kRecords;) {
      const ssize_t read = pread(file, block.data(), block.size(), at);
      // Also ends the loop at the end of the file (0) and on an error (-1); the count check after
      // the loop then reports the missing records.
      if (read < static_cast<ssize_t>(recordSize)) break;
      const std::size_t count = static_cast<std::size_t>(read) / recordSize;
      for (std::size_t r = 0; r < count; ++r) {
        const char* record = block.data() + r * recordSize;
        // Without decoding, one byte of each record is touched, the first after the deletion mark.
        if (!Decode) {
          bytes += static_cast<unsigned char>(record[1]);
          continue;
        }
        for (std::size_t c = 0; c < textFields.size(); ++c) {
          const char* field = record + textFields[c]->Offset();
          const int length = LengthWithoutTrailingBlanks(field, textFields[c]->Size());
          std::string& text = texts[c];
          text.assign(field, static_cast<std::size_t>(length));
          // Without a table the bytes stay as they are.
          if (translation != nullptr)
            for (char& ch : text) ch = (*translation)[static_cast<unsigned char>(ch)];
          bytes += text.size();
        }
      }
      records += static_cast<std::int64_t>(count);
      // Moves on by whole records only, so a record cut off by a short read is read again in full.
      at += static_cast<std::int64_t>(count * recordSize);
    }
    if (records != kRecords) State.SkipWithError("the read missed records");
    benchmark::DoNotOptimize(bytes);
  }
  close(file);
  State.SetItemsProcessed(State.iterations() * kRecords);
}

void BM_FloorReadFile(benchmark::State& State) { ReadFloor(State, false); }
void BM_FloorReadAndDecode(benchmark::State& State) { ReadFloor(State, true); }

}  // namespace

// The fixed three iterations keep the library from choosing its own number of walks over a million
// records.
BENCHMARK(BM_FloorReadFile)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FloorReadAndDecode)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetWalkShared)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataSetWalkExclusive)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SqliteScan)->Unit(benchmark::kMillisecond)->Iterations(3);

// Folder() is evaluated before the call, so the folder exists before any benchmark starts, and the
// same path is removed after the run.
int main(int argc, char** argv) { return RunBenchmarksThenRemove(argc, argv, Folder()); }
