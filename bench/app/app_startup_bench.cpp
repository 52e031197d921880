// Start-up of the customer manager on a table of 100,000 customers (PELMARIN_BENCH_RECORDS
// sets another number): the window is made and shown, which opens the table, binds the input
// panel and fills its value lists by one walk. SQLite does the same work on the same rows: the
// distinct values of every text column in order of first appearance, and for the sorted start
// every row read in surname order through an index.
#include <QApplication>
#include <QCompleter>
#include <QStringListModel>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "bench/app/bench_customers.h"
#include "app/value_list.h"
#include "engine/dataset/dbf_bulk_append.h"
#include "engine/dataset/dbf_dataset.h"
#include "platform/ui/db_combo_box.h"

namespace {

int CustomersFromEnvironment() {
  const char* value = std::getenv("PELMARIN_BENCH_RECORDS");
  const int count = value != nullptr ? std::atoi(value) : 0;
  return count > 0 ? count : 100000;
}

const int CustomerCount = CustomersFromEnvironment();

struct TBenchData {
  QTemporaryDir Root;
  QString DataFolder;
  std::string SqliteFile;

  TBenchData() {
    QDir(Root.path()).mkpath(QStringLiteral("data/Norvaxe/Pelmarin"));
    QDir(Root.path()).mkpath(QStringLiteral("config"));
    DataFolder = Root.filePath(QStringLiteral("data/Norvaxe/Pelmarin/"));
    qputenv("XDG_DATA_HOME", Root.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", Root.filePath(QStringLiteral("config")).toUtf8());
    WriteTable();
    SqliteFile = Root.filePath(QStringLiteral("customers.sqlite")).toStdString();
    WriteSqlite();
  }

  void WriteTable() {
    TDbfDataSet table;
    table.SetFilePath(DataFolder.toStdString());
    table.SetTableName("customers.dbf");
    for (const char* name : TextColumns) table.FieldDefs().Add(name, ftString, std::string(name) == "PLZ" ? 10 : 45);
    table.FieldDefs().Add("Mehr", ftMemo);
    table.CreateTable();
    table.Open();
    {
      TDbfBulkAppend bulk(table, baTakeExclusiveWhenFree);
      for (int i = 0; i < CustomerCount; ++i) {
        table.AppendRecord(CustomerRow(i));
      }
      bulk.Finish();
    }
    table.Close();
  }

  void WriteSqlite() {
    sqlite3* db = nullptr;
    sqlite3_open(SqliteFile.c_str(), &db);
    std::string create = "CREATE TABLE customers(";
    for (const char* name : TextColumns) create += std::string(name) + " TEXT,";
    create += "Mehr TEXT)";
    sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO customers VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,'')", -1, &insert, nullptr);
    for (int i = 0; i < CustomerCount; ++i) {
      const std::vector<std::string> row = CustomerRow(i);
      for (int c = 0; c < 13; ++c) sqlite3_bind_text(insert, c + 1, row[c].c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE INDEX byname ON customers(Name)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
};

TBenchData& Data() {
  static TBenchData data;
  return data;
}

// The process's peak memory (the kernel's high-water mark).
double PeakMegabytes() {
  double kilobytes = 0;
  if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, status) != nullptr)
      if (std::sscanf(line, "VmHWM: %lf", &kilobytes) == 1) break;
    std::fclose(status);
  }
  return kilobytes / 1024.0;
}

// A start in a process of its own (this program with kStartOnce): the memory a user's start
// takes, without what building the tables and the earlier starts left in this process.
constexpr const char* kStartOnce = "--start-once";

double FreshStartPeakMegabytes(const QString& Root, const QString& Settings) {
  QProcess child;
  child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kStartOnce), Root, Settings});
  if (!child.waitForFinished(-1) || child.exitCode() != 0) return -1;
  return child.readAllStandardOutput().trimmed().toDouble();
}

int StartOnce(const QString& Root, const QString& Settings) {
  TSilentDialogs dialogs;
  TMainForm window(dialogs, Root, Settings);
  window.show();
  QApplication::processEvents();
  if (!window.Dbf1->Active()) return 1;
  std::printf("%.1f\n", PeakMegabytes());
  return 0;
}

void BM_PelmarinStartup(benchmark::State& state) {
  TBenchData& data = Data();
  TSilentDialogs dialogs;
  std::size_t listEntries = 0;
  for (auto _ : state) {
    TMainForm window(dialogs, data.Root.path(), data.Root.filePath(QStringLiteral("config/pelmarin.ini")));
    window.show();
    QApplication::processEvents();
    state.PauseTiming();
    listEntries = 0;
    for (const TDBComboBox* edit : window.SlotEdits) listEntries += static_cast<std::size_t>(edit->count());
    if (!window.Dbf1->Active()) state.SkipWithError("the table did not open");
    window.close();
    state.ResumeTiming();
  }
  state.counters["list_entries"] = static_cast<double>(listEntries);
  state.counters["peak_MB"] =
      FreshStartPeakMegabytes(data.Root.path(), data.Root.filePath(QStringLiteral("config/pelmarin.ini")));
}
BENCHMARK(BM_PelmarinStartup)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same start with "Sortiert nach Name" in force: the tag FIELDB exists (made by one earlier
// run that chose the order), the stored check mark brings the order back, and the grid and the
// value lists read the customers in surname order through the index.
void BM_PelmarinStartupSortedByName(benchmark::State& state) {
  TBenchData& data = Data();
  TSilentDialogs dialogs;
  const QString settings = data.Root.filePath(QStringLiteral("config/pelmarin-sorted.ini"));
  {
    TMainForm window(dialogs, data.Root.path(), settings);
    window.show();
    QApplication::processEvents();
    window.SortiertnachName1->trigger();
    window.close();
  }
  std::size_t listEntries = 0;
  for (auto _ : state) {
    TMainForm window(dialogs, data.Root.path(), settings);
    window.show();
    QApplication::processEvents();
    state.PauseTiming();
    listEntries = 0;
    for (const TDBComboBox* edit : window.SlotEdits) listEntries += static_cast<std::size_t>(edit->count());
    if (!window.Dbf1->Active() || !window.SortiertnachName1->isChecked() || window.Dbf1->IndexName() != "FIELDB")
      state.SkipWithError("the table did not open sorted by name");
    window.close();
    state.ResumeTiming();
  }
  state.counters["list_entries"] = static_cast<double>(listEntries);
  state.counters["peak_MB"] = FreshStartPeakMegabytes(data.Root.path(), settings);
}
BENCHMARK(BM_PelmarinStartupSortedByName)->Unit(benchmark::kMillisecond)->Iterations(3);

// Typing into the input box of the column with the most distinct values (TELEFON, one per
// customer): the completer filters the whole list for each prefix, asking the list's model
// for every row's text.
void BM_CompleterOnTheLongestList(benchmark::State& state) {
  TBenchData& data = Data();
  TSilentDialogs dialogs;
  TMainForm window(dialogs, data.Root.path(), data.Root.filePath(QStringLiteral("config/pelmarin.ini")));
  window.show();
  QApplication::processEvents();
  TDBComboBox* box = nullptr;
  for (TDBComboBox* edit : window.SlotEdits)
    if (edit->DataField() == "TELEFON") box = edit;
  if (box == nullptr || box->completer() == nullptr) {
    state.SkipWithError("no TELEFON box");
    return;
  }
  // The peer: the same list held as Qt strings, as the boxes held it before.
  QStringList strings;
  if (state.range(0) == 1) {
    for (int row = 0; row < box->count(); ++row) strings << box->itemText(row);
  }
  QStringListModel stringModel(strings);
  QCompleter stringCompleter(&stringModel);
  stringCompleter.setCaseSensitivity(Qt::CaseSensitive);
  QCompleter& completer = state.range(0) == 1 ? stringCompleter : *box->completer();
  int matches = 0;
  for (auto _ : state) {
    for (const char* prefix : {"0", "03", "030", "030 1", "030 12"}) {
      completer.setCompletionPrefix(QString::fromLatin1(prefix));
      matches = completer.completionCount();
    }
  }
  state.counters["list_entries"] = static_cast<double>(box->count());
  state.counters["matches_last"] = matches;
  window.close();
}
// Argument 0: the box's own list model; 1: a QStringListModel of the same strings.
BENCHMARK(BM_CompleterOnTheLongestList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The value lists alone: every text of every column offered once, without the table walk.
void BM_ValueListsOnly(benchmark::State& state) {
  std::vector<std::vector<std::string>> rows;
  for (int i = 0; i < CustomerCount; ++i) rows.push_back(CustomerRow(i));
  std::size_t listEntries = 0;
  for (auto _ : state) {
    std::vector<TValueList> lists(13);
    for (const auto& row : rows)
      for (std::size_t c = 0; c < 13; ++c) lists[c].Add(row[c]);
    listEntries = 0;
    for (const TValueList& list : lists) listEntries += list.Count();
  }
  state.counters["list_entries"] = static_cast<double>(listEntries);
}
BENCHMARK(BM_ValueListsOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

// Runs a query, reads every column of every row as text and returns the number of rows.
std::size_t ReadEveryRow(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr);
  std::size_t rows = 0;
  while (sqlite3_step(query) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(query); ++c) benchmark::DoNotOptimize(sqlite3_column_text(query, c));
    ++rows;
  }
  sqlite3_finalize(query);
  return rows;
}

void BM_SqliteDistinctValues(benchmark::State& state) {
  TBenchData& data = Data();
  std::size_t listEntries = 0;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(data.SqliteFile.c_str(), &db);
    listEntries = 0;
    for (const char* column : TextColumns)
      listEntries += ReadEveryRow(db, std::string("SELECT ") + column + " FROM customers GROUP BY " + column +
                                          " ORDER BY MIN(rowid)");
    sqlite3_close(db);
  }
  state.counters["list_entries"] = static_cast<double>(listEntries);
}
BENCHMARK(BM_SqliteDistinctValues)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the sorted start adds on SQLite's side: every row, every column, in surname order
// through the index (the program's walk for the value lists reads them in that order).
void BM_SqliteOrderByName(benchmark::State& state) {
  TBenchData& data = Data();
  std::size_t rows = 0;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open(data.SqliteFile.c_str(), &db);
    rows = ReadEveryRow(db, "SELECT * FROM customers ORDER BY Name");
    sqlite3_close(db);
    if (rows != static_cast<std::size_t>(CustomerCount)) state.SkipWithError("the query missed rows");
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_SqliteOrderByName)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc == 4 && std::string(argv[1]) == kStartOnce) return StartOnce(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
