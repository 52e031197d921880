// The database's errors as the program tells them: German, naming the field or file, raised
// through the engine's real paths.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "engine/dataset/dbf_dataset.h"
#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/os/file_layer.h"
#include "platform/ui/user_error_text.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

// Gives each test a fresh folder with a one-record table, kunden.dbf, closed again after SetUp.
// Tests point their own datasets at it with Prepare and pass a failing action to TextOf, which
// turns the exception into the user's text.
class UserErrorTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Prepare, which reads Folder. absolutePath ends without a slash, so one is
    // added for joining file names.
    Folder = QDir(Dir.path()).absolutePath().toStdString() + "/";
    TDbfDataSet table;
    Prepare(table);
    table.FieldDefs().Add("Name", ftString, 20);
    // Eight characters with two decimals leave five digits before the point: 12345.67 just fits,
    // while the 1234567.50 tried below would need ten.
    table.FieldDefs().Add("Betrag", ftFloat, 8).SetPrecision(2);
    table.FieldDefs().Add("Geboren", ftDate, 8);
    table.CreateTable();
    table.Open();
    table.Append();
    // The editing and locking cases need a record to work on.
    table.FieldByName("NAME").SetAsString("Meier");
    table.Post();
    table.Close();
  }
  // Only names the file and does not open it; each case decides when to open and in which mode.
  void Prepare(TDbfDataSet& table, const char* name = "kunden.dbf") const {
    table.SetFilePath(Folder);
    table.SetTableName(name);
  }
  // The user's text of what `action` raises; fails the test when it raises nothing.
  static QString TextOf(const std::function<void()>& action, std::string* engineText = nullptr) {
    try {
      action();
    } catch (const std::exception& error) {
      // Copied, because the exception and its text are gone once the handler is left.
      if (engineText != nullptr) *engineText = error.what();
      return UserErrorText(error);
    }
    // ADD_FAILURE rather than ASSERT, which cannot be used in a function that returns a value.
    ADD_FAILURE() << "nothing raised";
    return {};
  }

  QTemporaryDir Dir;
  std::string Folder;
};

// The cases form one sequence over the same two datasets: each starts in the state the one before
// left behind. They cannot be reordered, and a new one has to fit the state at its place.
TEST_F(UserErrorTextTest, EachKindIsToldInGermanWithItsFieldOrFile) {
  TDbfDataSet table;
  Prepare(table);
  // A second dataset on the same file takes the part of the other program in the locking case.
  TDbfDataSet other;
  Prepare(other);
  const QString tableFile = QString::fromStdString(Folder) + QStringLiteral("kunden.dbf");
  {
    // Opening for writing creates the file with no bytes in it, for the empty-file case.
    QFile empty(QString::fromStdString(Folder) + QStringLiteral("leer.dbf"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  struct TCase {
    const char* What;
    std::function<void()> Action;
    QString Expected;
  };
  const std::vector<TCase> cases = {
      {"closed table", [&] { table.First(); },
       QStringLiteral("Es ist keine Tabelle geöffnet; dafür wird eine geöffnete Tabelle gebraucht.")},
      {"number too large",
       [&] {
         // The table stays open and in edit mode after the error; the date case that follows
         // relies on this.
         table.Open();
         table.Edit();
         table.FieldByName("BETRAG").SetAsFloat(1234567.5);
       },
       QStringLiteral("Die Zahl passt nicht in das Feld \u201EBETRAG\u201C (8 Stellen, davon 2 nach dem Komma).")},
      {"not a date", [&] { table.FieldByName("GEBOREN").SetAsString("gestern"); },
       QStringLiteral("\u201Egestern\u201C ist kein Datum für das Feld \u201EGEBOREN\u201C. Bitte geben Sie ein Datum "
                      "wie 15.03.2024 ein.")},
      {"unknown field", [&] { table.FieldByName("ORT"); },
       QStringLiteral("Das Feld \u201EORT\u201C gibt es in der Tabelle nicht.")},
      {"record locked elsewhere",
       [&] {
         // Ends the edit begun for the number case, so that the other dataset can take the record.
         // It then holds it, and the last call is the one refused.
         table.Cancel();
         other.Open();
         other.Edit();
         table.Edit();
       },
       QStringLiteral("Der Datensatz wird gerade von einem anderen Programm bearbeitet und ist gesperrt; die Änderung "
                      "wurde nicht übernommen. Bitte versuchen Sie es gleich noch einmal.")},
      {"index over a missing column",
       [&] {
         // Gives back the record and the file before the index is tried, so that the missing
         // column is what fails and not the lock.
         other.Cancel();
         other.Close();
         table.AddIndex("FIELDB", "Nachname", TIndexOptions{});
       },
       QStringLiteral("Diese Sortierung braucht das Feld \u201ENACHNAME\u201C, das es in der Tabelle nicht mehr gibt.")},
      {"empty table file",
       [&] {
         TDbfDataSet empty;
         Prepare(empty, "leer.dbf");
         empty.Open();
       },
       QStringLiteral("Die Datei \u201E%1leer.dbf\u201C ist beschädigt oder keine dBase-Tabelle.")
           .arg(QString::fromStdString(Folder))},
      {"missing file",
       [&] {
         TDbfDataSet missing;
         Prepare(missing, "fehlt.dbf");
         missing.Open();
       },
       QStringLiteral("Die Datei \u201E%1fehlt.dbf\u201C wurde nicht gefunden.").arg(QString::fromStdString(Folder))},
      {"read-only table changed",
       [&] {
         // Both datasets are closed before reopening. The expected text is that of a refused
         // change, so it is Edit that has to raise it.
         table.Close();
         other.Close();
         table.SetReadOnly(true);
         table.Open();
         table.Edit();
       },
       QStringLiteral("Die Tabelle ist nur zum Lesen geöffnet; sie kann nicht geändert werden.")},
      {"file the user may not write",
       [&] {
         // Turns read-only off again, so that opening asks for write access and meets the file
         // layer. Layer and scope are local and end when the exception leaves the action.
         table.Close();
         table.SetReadOnly(false);
         TFaultFileLayer layer;
         os::TFileLayerScope scope(layer);
         layer.ReadOnlyFolder = Folder;
         table.Open();
       },
       QStringLiteral("Auf die Datei \u201E%1\u201C darf dieses Programm nicht zugreifen (fehlende Rechte oder "
                      "schreibgeschützt).")
           .arg(tableFile)},
  };
  for (const TCase& c : cases) {
    std::string engineText;
    // Runs the action, so this loop is where the shared state advances from case to case.
    const QString text = TextOf(c.Action, &engineText);
    EXPECT_EQ(text, c.Expected) << c.What << ": " << engineText;
    // The engine's English stays behind.
    EXPECT_FALSE(!engineText.empty() && text.contains(QString::fromStdString(engineText))) << c.What;
  }
}

// Covers the three ways without a database kind of its own: a plain database error, a text already
// meant for the user, and an exception from elsewhere.
TEST_F(UserErrorTextTest, AnErrorWithoutAKindIsWrappedAndOneWordedForTheUserStandsAsItIs) {
  // Without a kind there is nothing to translate by, so the engine's wording is kept below a
  // German opening sentence.
  EXPECT_EQ(UserErrorText(EDatabaseError("Index \"X\" not found.")),
            QStringLiteral("Die Datenbank meldet einen Fehler:\n\nIndex \"X\" not found."));
  EXPECT_EQ(UserErrorText(EDatabaseError(TDbErrorKind::UserText, "Schon gesagt.")), QStringLiteral("Schon gesagt."));
  // Not a database error, so the opening sentence differs and does not blame the database.
  EXPECT_EQ(UserErrorText(std::runtime_error("boom")), QStringLiteral("Ein unerwarteter Fehler ist aufgetreten:\n\nboom"));
}

}  // namespace
