// Dated copies of the customer table in "Sicherungen": made before structure changes and
// imports, the newest five kept, and a change refused when no copy can be made.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/neues_feld_form.h"
#include "app/table_backups.h"
#include "platform/os/file_layer.h"
#include "tests/app/main_window_fixture.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

// The marker keeps a missing file apart from an empty one, so a comparison with expected contents
// fails visibly.
QByteArray FileBytes(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// Replaces earlier contents, since WriteOnly truncates. ASSERT needs a void function and leaves
// only this helper: a failure marks the test as failed, but the caller runs on.
void WriteBytes(const QString& name, const QByteArray& bytes) {
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// All names in one sorted string, so a single comparison catches a missing copy as well as a
// leftover or partial file.
std::string BackupFiles(const QString& folder) {
  return QDir(folder + QString::fromLatin1(kBackupFolder)).entryList(QDir::Files, QDir::Name).join(QLatin1Char(' ')).toStdString();
}

// Makes seven generations, two more than are kept, and checks names, order, contents and the files
// removed.
TEST(TableBackups, KeepsTheNewestFiveGenerationsWithTheirMemoFiles) {
  QTemporaryDir root;
  const QString folder = root.path() + QLatin1Char('/');
  const std::string data = folder.toStdString();
  WriteBytes(folder + QStringLiteral("customers.dbf"), "table 1");
  WriteBytes(folder + QStringLiteral("customers.dbt"), "memo 1");
  QDir().mkpath(folder + QString::fromLatin1(kBackupFolder));
  // Files of other names in the folder are the user's.
  WriteBytes(folder + QStringLiteral("Sicherungen/customers-alt.dbf"), "mine");
  WriteBytes(folder + QStringLiteral("Sicherungen/notes.txt"), "mine");

  // The second stamp comes three times, to force numbered names; the others are distinct and
  // rising.
  const char* stamps[] = {"20270101-090000", "20270102-090000", "20270102-090000", "20270102-090000",
                          "20270103-120000", "20270104-080000", "20270105-070000"};
  std::vector<std::string> made;
  int n = 0;
  for (const char* stamp : stamps) {
    // Each round writes other contents, "table 1" to "table 7", so a copy can be traced to the
    // call that made it.
    WriteBytes(folder + QStringLiteral("customers.dbf"), QByteArray("table ") + QByteArray::number(++n));
    made.push_back(MakeBackupGeneration(data, stamp));
  }
  // The first copy under a stamp has no number; the next ones count from 2.
  EXPECT_EQ(made[1], data + "Sicherungen/customers-20270102-090000.dbf");
  EXPECT_EQ(made[2], data + "Sicherungen/customers-20270102-090000-2.dbf");
  EXPECT_EQ(made[3], data + "Sicherungen/customers-20270102-090000-3.dbf");
  // Oldest first by stamp and number ("-2" after the plain one, though its name sorts before).
  EXPECT_EQ(BackupGenerations(data), std::vector<std::string>(made.begin() + 2, made.end()));
  // Five pairs and the user's two files. The generations that dropped out, 20270101-090000 and the
  // plain 20270102-090000, have lost their memo files too, and customers-alt.dbf stays although
  // its name begins like a copy's.
  EXPECT_EQ(BackupFiles(folder),
            "customers-20270102-090000-2.dbf customers-20270102-090000-2.dbt "
            "customers-20270102-090000-3.dbf customers-20270102-090000-3.dbt "
            "customers-20270103-120000.dbf customers-20270103-120000.dbt "
            "customers-20270104-080000.dbf customers-20270104-080000.dbt "
            "customers-20270105-070000.dbf customers-20270105-070000.dbt customers-alt.dbf notes.txt");
  // The newest generation holds the table as it was at the seventh call.
  EXPECT_EQ(FileBytes(QString::fromStdString(made.back())), QByteArray("table 7"));
  EXPECT_EQ(FileBytes(folder + QStringLiteral("Sicherungen/customers-20270105-070000.dbt")), QByteArray("memo 1"));

  // A table without a memo file is copied alone.
  QFile::remove(folder + QStringLiteral("customers.dbt"));
  const std::string alone = MakeBackupGeneration(data, "20270106-070000");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(alone)));
  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("Sicherungen/customers-20270106-070000.dbt")));
}

// Runs the same backup against a fault at each write and rename and against a read-only folder.
// Each time the listing must equal the one from before: no partial file, and no old generation
// removed for a copy that failed.
TEST(TableBackups, AFailedCopyLeavesNothingBehindAndTheOlderGenerationsAsTheyWere) {
  QTemporaryDir root;
  const QString folder = root.path() + QLatin1Char('/');
  const std::string data = folder.toStdString();
  // 3 << 20 is 3 MiB, which makes the table take three writes, so a fault can also strike after
  // part of it has been copied.
  WriteBytes(folder + QStringLiteral("customers.dbf"), QByteArray(3 << 20, 't'));
  WriteBytes(folder + QStringLiteral("customers.dbt"), QByteArray(5000, 'm'));
  // Five generations fill the limit, so a sixth that succeeded would push out the oldest. That
  // makes removal before a finished copy visible here.
  for (int i = 1; i <= 5; ++i) MakeBackupGeneration(data, "2027010" + std::to_string(i) + "-090000");
  const std::string before = BackupFiles(folder);
  // Every write in turn fails (an error, a short write, a full disk): the memo file is one write,
  // the table three of 1 MiB. Then each rename, then the folder.
  for (TFaultFileLayer::TWriteFault fault : {TFaultFileLayer::wfFail, TFaultFileLayer::wfShort, TFaultFileLayer::wfDiskFull}) {
    // The memo file is copied first: 1 strikes there, 2 to 4 strike in the table, when a complete
    // memo copy already exists and has to go as well.
    for (std::int64_t at = 1; at <= 4; ++at) {
      // A new layer for each round, so no state of an earlier fault carries over.
      TFaultFileLayer layer;
      layer.WriteFault = fault;
      layer.FaultAt = at;
      os::TFileLayerScope scope(layer);
      EXPECT_THROW(MakeBackupGeneration(data, "20270109-090000"), EBackupFailed) << fault << " " << at;
      // Shows that the planned fault was reached; an exception with another cause would otherwise
      // pass.
      EXPECT_TRUE(layer.Struck()) << fault << " " << at;
      EXPECT_EQ(BackupFiles(folder), before) << fault << " " << at;
    }
  }
  // One rename for each of the two files. At 2 the first file already bears its final name and
  // must still be taken away.
  for (std::int64_t at = 1; at <= 2; ++at) {
    TFaultFileLayer layer;
    layer.RenameFaultAt = at;
    os::TFileLayerScope scope(layer);
    EXPECT_THROW(MakeBackupGeneration(data, "20270109-090000"), EBackupFailed) << at;
    EXPECT_EQ(BackupFiles(folder), before) << at;
  }
  TFaultFileLayer layer;
  layer.ReadOnlyFolder = data + "Sicherungen";
  os::TFileLayerScope scope(layer);
  // Not EXPECT_THROW, because the exception's File is examined too; ADD_FAILURE covers the case
  // that nothing is thrown.
  try {
    MakeBackupGeneration(data, "20270109-090000");
    ADD_FAILURE() << "no error";
  } catch (const EBackupFailed& failure) {
    // The file named is the final one the user would look for, and the memo file because it comes
    // first.
    EXPECT_EQ(failure.File, data + "Sicherungen/customers-20270109-090000.dbt");
  }
  EXPECT_EQ(BackupFiles(folder), before);
}

// The memo column gives the table a .dbt file, so the copies here come in pairs.
const std::vector<std::pair<std::string, TFieldType>> Columns = {{"Firma", ftString}, {"Name", ftString}, {"Mehr", ftMemo}};

// Three changes in one run: a new field, an import, and a new field while the backup folder cannot
// be written. The first two must leave a copy of the table as it was just before; the third must
// not happen.
TEST(TableBackups, StructureChangesAndImportsCopyTheTableFirstOrNotAtAll) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"A", "Zorn", "Notiz"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  const QString table = fixture.UserFolder() + QStringLiteral("customers.dbf");
  // Read after the start, right before the change, so that it is exactly the state the copy has to
  // hold.
  const QByteArray beforeChange = FileBytes(table);
  const QByteArray memoBeforeChange = FileBytes(fixture.UserFolder() + QStringLiteral("customers.dbt"));
  fixture.Dialogs.DialogAnswer = [](QDialog& dialog) {
    dynamic_cast<TNeueFelderForm&>(dialog).Edit1->setText(QStringLiteral("Branche"));
    return int(QDialog::Accepted);
  };
  window.Feldhinzufgen1->trigger();
  ASSERT_EQ(window.Dbf1->FieldCount(), 4) << fixture.Dialogs.AllTexts().toStdString();
  std::vector<std::string> generations = BackupGenerations(fixture.UserFolder().toStdString());
  ASSERT_EQ(generations.size(), 1u);
  EXPECT_EQ(FileBytes(QString::fromStdString(generations[0])), beforeChange);
  QString memo = QString::fromStdString(generations[0]);
  // Drops "dbf" but keeps the dot, so appending "dbt" gives the memo file of the same generation.
  memo.chop(3);
  EXPECT_EQ(FileBytes(memo + QStringLiteral("dbt")), memoBeforeChange);

  // An import copies the table as it was before the import.
  const QByteArray beforeImport = FileBytes(table);
  WriteBytes(fixture.Root.filePath(QStringLiteral("in.csv")), "B;Adler\r\n");
  fixture.Dialogs.DialogAnswer = [&fixture](QDialog& dialog) {
    dynamic_cast<QFileDialog&>(dialog).selectFile(fixture.Root.filePath(QStringLiteral("in.csv")));
    return int(QDialog::Accepted);
  };
  window.ImportierenausCSVDatei1->trigger();
  generations = BackupGenerations(fixture.UserFolder().toStdString());
  ASSERT_EQ(generations.size(), 2u) << fixture.Dialogs.AllTexts().toStdString();
  // Generations come oldest first, so the import's copy is the second.
  EXPECT_EQ(FileBytes(QString::fromStdString(generations[1])), beforeImport);
  // Proves that the import changed the table; without it, a copy made afterwards would look the
  // same as one made before.
  EXPECT_NE(FileBytes(table), beforeImport);

  // No copy, no change: the user is told and the table stays as it was.
  const QByteArray unchanged = FileBytes(table);
  // Counted from here, since the steps above may have raised messages of their own.
  const std::size_t messages = fixture.Dialogs.Messages.size();
  TFaultFileLayer layer;
  // Only the backup folder is closed to writing. The table could still be changed, so if it stays
  // as it was, the missing copy is the reason.
  layer.ReadOnlyFolder = fixture.UserFolder().toStdString() + "Sicherungen";
  os::TFileLayerScope scope(layer);
  fixture.Dialogs.DialogAnswer = [](QDialog& dialog) {
    dynamic_cast<TNeueFelderForm&>(dialog).Edit1->setText(QStringLiteral("Aktiv"));
    return int(QDialog::Accepted);
  };
  window.Feldhinzufgen1->trigger();
  ASSERT_EQ(fixture.Dialogs.Messages.size(), messages + 1);
  EXPECT_TRUE(fixture.Dialogs.Messages.back().Text.startsWith(
      QStringLiteral("Vor der Änderung konnte keine Sicherung der Kundentabelle angelegt werden: \"%1Sicherungen/customers-")
          .arg(fixture.UserFolder())))
      << fixture.Dialogs.Messages.back().Text.toStdString();
  EXPECT_EQ(window.Dbf1->FieldCount(), 4);
  EXPECT_EQ(FileBytes(table), unchanged);
  // The failed attempt neither added a generation nor removed one.
  EXPECT_EQ(BackupGenerations(fixture.UserFolder().toStdString()).size(), 2u);
}

}  // namespace
