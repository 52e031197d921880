// Text services on the engine's hot paths (conversion, case mapping, comparison), next to
// SQLite doing the nearest equivalent work on the same texts in the same run.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/os/case_mapping.h"
#include "platform/os/code_pages.h"
#include "platform/os/text_collation.h"
#include "platform/os/user_locale.h"

namespace {

// Customer names of 10 to 30 characters in 1252, with umlauts and ß mixed in.
const std::vector<std::string>& Names() {
  // Built once on first use and then shared, so the engine and SQLite benchmarks work on the same
  // 10,000 names. The fixed seed repeats them from run to run.
  static const std::vector<std::string> names = [] {
    // The accented letters are written as hex bytes so that they stay single 1252 characters
    // whatever encoding the source file is saved in.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\xE4\xF6\xFC\xC4\xD6\xDC\xDF";
    std::mt19937 random(42);
    std::vector<std::string> result(10000);
    for (auto& name : result) {
      // The remainder is 0 to 20, so a length runs from 10 to 30; a draw of 47 leaves 5 and gives
      // 15 characters.
      const std::size_t length = 10 + random() % 21;
      for (std::size_t i = 0; i < length; ++i) name += letters[random() % letters.size()];
    }
    return result;
  }();
  return names;
}

void UseGerman() { os::SetUserLocale("de_DE.UTF-8"); }

// Customer names from the Windows code page into a DOS one (850) and a double-byte one (932).
void BM_ConvertBuffer_from_1252(benchmark::State& state) {
  UseGerman();
  const auto& names = Names();
  const auto target = static_cast<std::uint32_t>(state.range(0));
  // Allocated once, so the loop measures conversion and not memory. A name has at most 30
  // characters: 64 bytes hold it at one byte each, and 128 leave room for two bytes each.
  std::string out(static_cast<std::size_t>(state.range(1)), '\0');
  std::size_t i = 0;
  for (auto _ : state) {
    // The index keeps counting and the remainder brings it back to the first name after the ten
    // thousandth, so any number of iterations works.
    const std::string& name = names[i++ % names.size()];
    benchmark::DoNotOptimize(os::ConvertBuffer(1252, target, name.data(), name.size(), out.data(), out.size()));
  }
}
BENCHMARK(BM_ConvertBuffer_from_1252)->Args({850, 64})->Args({932, 128});

void BM_AnsiUpperBuffer(benchmark::State& state) {
  UseGerman();
  const auto& names = Names();
  std::string buffer;
  std::size_t i = 0;
  for (auto _ : state) {
    // The mapping works in place, so each pass starts from a fresh copy; otherwise a later pass
    // would get text that is already in upper case. The copy is part of the measured time.
    buffer = names[i++ % names.size()];
    os::AnsiUpperBuffer(buffer.data(), buffer.size());
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_AnsiUpperBuffer);

void BM_CompareAnsi(benchmark::State& state) {
  UseGerman();
  const bool ignoreCase = state.range(0) != 0;
  const auto& names = Names();
  std::size_t i = 0;
  for (auto _ : state) {
    // Compares each name with its neighbour; the last one, at 9,999, is paired with the first.
    const std::string& a = names[i % names.size()];
    const std::string& b = names[(i + 1) % names.size()];
    ++i;
    benchmark::DoNotOptimize(os::CompareAnsi(a, b, ignoreCase));
  }
}
BENCHMARK(BM_CompareAnsi)->Arg(0)->Arg(1);

// SQLite's peer: the same texts through upper() and a NOCASE comparison of a prepared statement.
struct TSqlite {
  using TStatement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;
  sqlite3* FDb = nullptr;
  TSqlite() { sqlite3_open(":memory:", &FDb); }
  // Runs after the statements are finalized, as sqlite3_close requires: the benchmarks declare the
  // statement after this object, and locals are destroyed in reverse order.
  ~TSqlite() { sqlite3_close(FDb); }
  // The returned pointer owns the statement and finalizes it when it goes out of scope, so it must
  // not outlive this object.
  TStatement Prepare(const char* Sql) {
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(FDb, Sql, -1, &raw, nullptr);
    return TStatement(raw, sqlite3_finalize);
  }
};

// The built-in upper() changes only ASCII letters unless SQLite is built with ICU, so the umlauts
// pass through unchanged and it does less work than a mapping that knows the locale.
void BM_Sqlite_Upper(benchmark::State& state) {
  TSqlite sqlite;
  const TSqlite::TStatement statement = sqlite.Prepare("SELECT upper(?1)");
  sqlite3_stmt* raw = statement.get();
  const auto& names = Names();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& name = names[i++ % names.size()];
    sqlite3_bind_text(raw, 1, name.data(), static_cast<int>(name.size()), SQLITE_STATIC);
    sqlite3_step(raw);
    // The text belongs to the statement and is valid only until the reset, so it is read first.
    benchmark::DoNotOptimize(sqlite3_column_text(raw, 0));
    sqlite3_reset(raw);
  }
}
BENCHMARK(BM_Sqlite_Upper);

void BM_Sqlite_CompareNoCase(benchmark::State& state) {
  TSqlite sqlite;
  // COLLATE binds more tightly than the comparison, so NOCASE attaches to the second operand and
  // thereby governs the whole test. It folds only the 26 ASCII letters, and the result is 0 or 1.
  const TSqlite::TStatement statement = sqlite.Prepare("SELECT ?1 < ?2 COLLATE NOCASE");
  sqlite3_stmt* raw = statement.get();
  const auto& names = Names();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& a = names[i % names.size()];
    const std::string& b = names[(i + 1) % names.size()];
    ++i;
    sqlite3_bind_text(raw, 1, a.data(), static_cast<int>(a.size()), SQLITE_STATIC);
    sqlite3_bind_text(raw, 2, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
    sqlite3_step(raw);
    benchmark::DoNotOptimize(sqlite3_column_int(raw, 0));
    sqlite3_reset(raw);
  }
}
BENCHMARK(BM_Sqlite_CompareNoCase);

}  // namespace

// The standard main is enough here: the SQLite database is in memory, so no folder has to be
// cleaned up afterwards.
BENCHMARK_MAIN();
