// dbftool's dump and append next to the sqlite3 shell doing the same on the same customers:
// `sqlite3 -csv` of every row, and `.import` of the CSV file that dbftool append reads. Both
// tools run as processes of their own, as a user runs them; the figures are the wall time of
// each run, its processor time (user and system) and its peak memory (the kernel's high-water
// mark of the child). dbftool export into SQLite and JSON Lines and dbftool import from the CSV
// file and from the SQLite table stand beside the same `.import`. Both tools as they are by
// default (dbftool syncs each change, an append with the table to itself is one, and every file
// it wrote when the command ends; the shell's SQLite runs with synchronous=FULL), except the
// append while another program has the table open (record by record), which runs --no-sync.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "app/default_customer_columns.h"
#include "bench/table/customer_rows.h"

extern char** environ;

namespace {

const char* const kSqliteShell = "sqlite3";

struct TRun {
  double WallSeconds = 0;
  double CpuSeconds = 0;
  double PeakMegabytes = 0;
};

// Runs the program with its output to Output (a file name), waits and measures it; aborts
// when it cannot be started or fails.
TRun RunProgram(const std::vector<std::string>& Arguments, const std::string& Output) {
  std::vector<char*> argv;
  for (const std::string& argument : Arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::abort();
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
    std::abort();
  }
  TRun run;
  run.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  run.PeakMegabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

void Report(benchmark::State& State, const std::vector<TRun>& Runs) {
  double cpu = 0, peak = 0;
  for (const TRun& run : Runs) {
    cpu += run.CpuSeconds;
    peak = std::max(peak, run.PeakMegabytes);
  }
  State.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(Runs.size()));
  State.counters["peak_MB"] = benchmark::Counter(peak);
  State.SetItemsProcessed(State.iterations() * State.range(0));
}

// The customer table, its SQLite twin and the CSV file of the same rows, made once per size.
struct TCustomerFiles {
  std::string Table;
  std::string Database;
  std::string Csv;
};

const TCustomerFiles& CustomerFiles(std::int64_t Count) {
  static std::map<std::int64_t, TCustomerFiles> made;
  auto found = made.find(Count);
  if (found != made.end()) return found->second;
  TCustomerFiles files;
  const std::string name = "customers" + std::to_string(Count);
  files.Table = FilledCustomerTable(name + ".dbf", Count);
  sqlite3* db = CreateUnsyncedSqliteTable(name + ".sqlite");
  SqliteFill(db, Count);
  sqlite3_close(db);
  files.Database = Folder() + "/" + name + ".sqlite";
  files.Csv = Folder() + "/" + name + ".csv";
  std::ofstream csv(files.Csv, std::ios::binary);
  for (std::size_t c = 0; c < std::size(DefaultColumns); ++c) csv << (c ? "," : "") << DefaultColumns[c].Name;
  csv << "\r\n";
  for (std::int64_t i = 1; i <= Count; ++i) {
    const std::vector<std::string> values = CustomerValues(i);
    for (std::size_t c = 0; c < values.size(); ++c) csv << (c ? "," : "") << values[c];
    csv << "\r\n";
  }
  return made.emplace(Count, files).first->second;
}

std::string DumpTarget() { return Folder() + "/dump.csv"; }

void BM_DbftoolDump(benchmark::State& State) {
  const TCustomerFiles& files = CustomerFiles(State.range(0));
  std::vector<TRun> runs;
  for (auto _ : State) {
    runs.push_back(RunProgram({PELMARIN_DBFTOOL, "dump", files.Table}, DumpTarget()));
    State.SetIterationTime(runs.back().WallSeconds);
  }
  State.counters["bytes_out"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(DumpTarget())));
  Report(State, runs);
}

void BM_SqliteShellCsv(benchmark::State& State) {
  const TCustomerFiles& files = CustomerFiles(State.range(0));
  std::vector<TRun> runs;
  for (auto _ : State) {
    runs.push_back(RunProgram({kSqliteShell, "-csv", "-header", files.Database, "SELECT * FROM customers"}, DumpTarget()));
    State.SetIterationTime(runs.back().WallSeconds);
  }
  State.counters["bytes_out"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(DumpTarget())));
  Report(State, runs);
}

// A new, empty customer table for each append.
std::string EmptyTable() {
  const std::string name = "append.dbf";
  std::filesystem::remove(Folder() + "/" + name);
  std::filesystem::remove(Folder() + "/append.dbt");
  return CreateCustomerTable(name);
}

void AppendRuns(benchmark::State& State, bool OpenElsewhere) {
  const TCustomerFiles& files = CustomerFiles(State.range(0));
  std::vector<TRun> runs;
  for (auto _ : State) {
    const std::string table = EmptyTable();
    // Another program with the table open: the benchmark process holds it shared meanwhile.
    TDbfFile other;
    if (OpenElsewhere) {
      other.SetFileName(table);
      other.SetMode(pfReadWriteOpen);
      other.Open();
    }
    // Record by record, each record would be synced on its own by default (durability_bench has
    // that price per record): --no-sync keeps this the append it measured before.
    std::vector<std::string> arguments{PELMARIN_DBFTOOL, "append", table, files.Csv};
    if (OpenElsewhere) arguments.push_back("--no-sync");
    runs.push_back(RunProgram(arguments, "/dev/null"));
    State.SetIterationTime(runs.back().WallSeconds);
    if (OpenElsewhere) other.Close();
    TDbfFile check;
    check.SetFileName(table);
    check.SetMode(pfReadOnly);
    check.Open();
    if (check.RecordCount() != State.range(0)) {
      std::fprintf(stderr, "append left %d records\n", check.RecordCount());
      std::abort();
    }
  }
  Report(State, runs);
}

void BM_DbftoolAppend(benchmark::State& State) { AppendRuns(State, false); }
void BM_DbftoolAppendWhileOpenElsewhere(benchmark::State& State) { AppendRuns(State, true); }

void BM_SqliteShellImport(benchmark::State& State) {
  const TCustomerFiles& files = CustomerFiles(State.range(0));
  std::vector<TRun> runs;
  for (auto _ : State) {
    sqlite3* db = CreateSqliteTable("import.sqlite");
    sqlite3_close(db);
    runs.push_back(RunProgram(
        {kSqliteShell, Folder() + "/import.sqlite", ".import --csv --skip 1 " + files.Csv + " customers"}, "/dev/null"));
    State.SetIterationTime(runs.back().WallSeconds);
  }
  Report(State, runs);
}

// dbftool export of the customer table into a new SQLite database (one transaction), and into
// JSON Lines: the peer is the sqlite3 shell's .import above of the same rows as CSV.
void ExportRuns(benchmark::State& State, const std::string& Target) {
  const TCustomerFiles& files = CustomerFiles(State.range(0));
  const std::string out = Folder() + "/" + Target;
  std::vector<TRun> runs;
  for (auto _ : State) {
    std::filesystem::remove(out);
    std::vector<std::string> arguments = {PELMARIN_DBFTOOL, "export", files.Table, out};
    if (out.ends_with(".sqlite")) arguments.insert(arguments.end(), {"--table", "customers"});
    runs.push_back(RunProgram(arguments, "/dev/null"));
    State.SetIterationTime(runs.back().WallSeconds);
  }
  State.counters["bytes_out"] = benchmark::Counter(static_cast<double>(std::filesystem::file_size(out)));
  Report(State, runs);
}

void BM_DbftoolExportSqlite(benchmark::State& State) { ExportRuns(State, "export.sqlite"); }
void BM_DbftoolExportJsonLines(benchmark::State& State) { ExportRuns(State, "export.jsonl"); }

// dbftool import of the same rows into a new table, from the CSV file and from the SQLite
// database: two readings of the source (the fields are chosen from the first).
void ImportRuns(benchmark::State& State, bool FromSqlite) {
  const TCustomerFiles& files = CustomerFiles(State.range(0));
  const std::string table = Folder() + "/imported.dbf";
  std::vector<TRun> runs;
  for (auto _ : State) {
    std::filesystem::remove(table);
    std::filesystem::remove(Folder() + "/imported.dbt");
    runs.push_back(RunProgram({PELMARIN_DBFTOOL, "import", FromSqlite ? files.Database : files.Csv, table}, "/dev/null"));
    State.SetIterationTime(runs.back().WallSeconds);
  }
  Report(State, runs);
}

void BM_DbftoolImportCsv(benchmark::State& State) { ImportRuns(State, false); }
void BM_DbftoolImportSqlite(benchmark::State& State) { ImportRuns(State, true); }

std::int64_t Records() {
  const char* text = std::getenv("PELMARIN_BENCH_RECORDS");
  return text != nullptr ? std::atoll(text) : 300000;
}

void Sizes(benchmark::internal::Benchmark* B) {
  B->Arg(Records())->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace

BENCHMARK(BM_DbftoolDump)->Apply(Sizes);
BENCHMARK(BM_SqliteShellCsv)->Apply(Sizes);
BENCHMARK(BM_DbftoolAppend)->Apply(Sizes);
BENCHMARK(BM_SqliteShellImport)->Apply(Sizes);
BENCHMARK(BM_DbftoolAppendWhileOpenElsewhere)->Apply(Sizes);
BENCHMARK(BM_DbftoolExportSqlite)->Apply(Sizes);
BENCHMARK(BM_DbftoolExportJsonLines)->Apply(Sizes);
BENCHMARK(BM_DbftoolImportCsv)->Apply(Sizes);
BENCHMARK(BM_DbftoolImportSqlite)->Apply(Sizes);

// The tables of a run take hundreds of megabytes; they go with it.
int main(int argc, char** argv) { return RunBenchmarksThenRemove(argc, argv, Folder()); }
