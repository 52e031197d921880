// CSV import of 30,000 and 100,000 customers through the program's own menu item, with the
// main window shown (grid, input panel, note editor bound), next to the sqlite3 shell's
// ".import" of the same file into a table of the same columns. Both read the file, split each
// line at ";" and write one row per line to a table file on disk. Both as they are by default:
// the import is one bulk append, synced at its end; the shell's SQLite runs with
// synchronous=FULL.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <string>

#include "app/default_customer_columns.h"
#include "app/main_window.h"
#include "bench/app/bench_customers.h"
#include "engine/dataset/dbf_dataset.h"

namespace {

// A folder with the CSV file of `lines` customers in the default table's column order (the
// note stays empty).
struct TImportData {
  QTemporaryDir Root;
  QString CsvFile;
  QString DataFolder;

  explicit TImportData(int lines) {
    QDir(Root.path()).mkpath(QStringLiteral("data/Norvaxe/Pelmarin"));
    QDir(Root.path()).mkpath(QStringLiteral("config"));
    DataFolder = Root.filePath(QStringLiteral("data/Norvaxe/Pelmarin/"));
    CsvFile = Root.filePath(QStringLiteral("customers.csv"));
    QFile file(CsvFile);
    file.open(QIODevice::WriteOnly);
    for (int i = 0; i < lines; ++i) {
      const std::vector<std::string> row = CustomerRow(i);
      std::string line;
      for (std::size_t c = 0; c + 1 < row.size(); ++c) line += row[c] + ";";
      line += ";" + row.back() + "\r\n";  // the empty note before the customer number
      file.write(line.data(), static_cast<qint64>(line.size()));
    }
  }

  void RemoveTables() const {
    for (const QString& name : QDir(DataFolder).entryList(QDir::Files)) QFile::remove(DataFolder + name);
  }
};

std::int32_t TableRecords(const QString& folder) {
  TDbfDataSet table;
  table.SetFilePath(folder.toStdString());
  table.SetTableName("customers.dbf");
  table.Open();
  return table.PhysicalRecordCount();
}

void BM_PelmarinCsvImport(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  TImportData data(lines);
  qputenv("XDG_DATA_HOME", data.Root.filePath(QStringLiteral("data")).toUtf8());
  qputenv("XDG_CONFIG_HOME", data.Root.filePath(QStringLiteral("config")).toUtf8());
  TSilentDialogs dialogs;
  dialogs.Answer = [&data](QDialog& dialog) {
    if (auto* files = qobject_cast<QFileDialog*>(&dialog)) {
      files->selectFile(data.CsvFile);
      return int(QDialog::Accepted);
    }
    return int(QDialog::Rejected);
  };
  for (auto _ : state) {
    state.PauseTiming();
    data.RemoveTables();
    auto window = std::make_unique<TMainForm>(dialogs, data.Root.path(), data.Root.filePath(QStringLiteral("config/pelmarin.ini")));
    window->show();
    QApplication::processEvents();
    state.ResumeTiming();
    window->ImportierenausCSVDatei1->trigger();
    QApplication::processEvents();  // the window catches up with the new records
    state.PauseTiming();
    window.reset();
    if (TableRecords(data.DataFolder) != lines) state.SkipWithError("not every line became a record");
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
}
BENCHMARK(BM_PelmarinCsvImport)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SqliteShellImport(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  TImportData data(lines);
  const QString database = data.Root.filePath(QStringLiteral("customers.sqlite"));
  std::string create = "CREATE TABLE customers(";
  for (const TDefaultColumn& column : DefaultColumns) create += std::string(column.Name) + " TEXT,";
  create.back() = ')';
  // The shell's own processor time (user and system), summed over the runs: under load its
  // wall time is mostly waiting for a core, as the import's is.
  double shellCpuMs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(database);
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    state.ResumeTiming();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {database});
    shell.write(QByteArray::fromStdString(create + ";\n.separator ;\n.import " + data.CsvFile.toStdString() +
                                          " customers\n"));
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    state.PauseTiming();
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto ms = [](const timeval& Time) { return Time.tv_sec * 1000.0 + Time.tv_usec / 1000.0; };
    shellCpuMs += ms(after.ru_utime) + ms(after.ru_stime) - ms(before.ru_utime) - ms(before.ru_stime);
    sqlite3* db = nullptr;
    sqlite3_open(database.toUtf8().constData(), &db);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM customers", -1, &count, nullptr);
    const int rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : -1;
    sqlite3_finalize(count);
    sqlite3_close(db);
    if (shell.exitCode() != 0 || rows != lines) state.SkipWithError("the sqlite3 shell did not import every line");
    state.ResumeTiming();
  }
  state.counters["lines"] = lines;
  state.counters["shell_cpu_ms"] = benchmark::Counter(shellCpuMs / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_SqliteShellImport)->Arg(30000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
