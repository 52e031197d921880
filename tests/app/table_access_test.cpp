// Tables the program may not change: read-only files, a table another program holds, a stored
// sort order whose column is gone, and no table at all.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>

#include <gtest/gtest.h>

#include <map>

#include "app/feld_lange_form.h"
#include "platform/db/field.h"
#include "platform/db/index_options.h"
#include "platform/os/file_layer.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_grid_model.h"
#include "tests/app/main_window_fixture.h"
#include "tests/platform/os/fault_file_layer.h"
#include "tests/platform/ui/type_text.h"

namespace {

using TColumns = std::vector<std::pair<std::string, TFieldType>>;
// Column order matters: rows in CreateTable list their values in this order, and the tests reach
// Name by position, as SlotEdits[1] and Fields(1), counted from zero. Rows may be shorter; the
// ones here give no value for Mehr.
const TColumns Columns = {{"Firma", ftString}, {"Name", ftString}, {"Ort", ftString}, {"Mehr", ftMemo}};

// Every file of the folder with its bytes.
std::map<QString, QByteArray> FolderBytes(const QString& folder) {
  // Keyed by name, so comparing two snapshots finds files added or removed as well as changed
  // bytes. A file that cannot be opened gets no entry.
  std::map<QString, QByteArray> bytes;
  for (const QString& name : QDir(folder).entryList(QDir::Files)) {
    // Folder and name are joined without a separator, so the folder must end in a slash.
    QFile file(folder + name);
    if (file.open(QIODevice::ReadOnly)) bytes[name] = file.readAll();
  }
  return bytes;
}

// The values of one column in the order the table shows them.
std::vector<std::string> ShownValues(TMainForm& window, const char* column) {
  // Walks the window's own dataset, so the order and search in force decide what is returned. The
  // cursor is left at the end; a test that edits afterwards has to call First again.
  std::vector<std::string> values;
  window.Dbf1->First();
  while (!window.Dbf1->Eof()) {
    values.push_back(window.Dbf1->FieldByName(column).AsString());
    window.Dbf1->Next();
  }
  return values;
}

// The table's folder is made read-only through the file layer, not through file permissions. One
// run then reads, sorts both ways and searches, and the folder's bytes are compared with those
// from before the start.
TEST(TableAccess, AReadOnlyTableOpensForReadingAndStaysAsItWas) {
  TMainWindowFixture fixture;
  // Stored order is Zeta, Alpha, Mu, so sorting by name has to move rows.
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns,
                                  {{"Z AG", "Zeta", "Bonn"}, {"A AG", "Alpha", "Kiel"}, {"M AG", "Mu", "Ulm"}});
  // Taken before the window starts, so whatever starting, sorting or stopping writes to the folder
  // shows in the last comparison.
  const std::map<QString, QByteArray> before = FolderBytes(fixture.UserFolder());
  TFaultFileLayer layer;
  os::TFileLayerScope scope(layer);
  // Has to be set before Start, which opens the table.
  layer.ReadOnlyFolder = fixture.UserFolder().toStdString();

  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_FALSE(window.Dbf1->CanModify());
  // ASSERT, because Messages[0] is read next and must exist.
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  const QString text = fixture.Dialogs.Messages[0].Text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Die Kundentabelle \"%1customers.dbf\" ist schreibgeschützt")
                                  .arg(fixture.UserFolder())))
      << text.toStdString();
  // Intact: no advice to restore a backup over it.
  EXPECT_FALSE(text.contains(QStringLiteral("Sicherung"))) << text.toStdString();
  EXPECT_TRUE(window.windowTitle().endsWith(QStringLiteral(" \u2013 nur lesen")));

  // Reading goes on; changing is not offered.
  for (QAction* item : {window.ExportierenalsCSV1, window.Datensatzdrucken1, window.AlleDatenstzedrucken1,
                        window.SortiertnachName1, window.AnzahlderEintrgeindeneinzelnenSpaltenzhlen1})
    EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
  for (QAction* item : {window.ImportierenausCSVDatei1, window.Feldhinzufgen1, window.LetztesFeldlschen1,
                        window.Feldlngenbearbeiten1, window.Felderumsortieren1, window.Felderumbennen1})
    EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
  TDBComboBox& name = *window.SlotEdits[1];
  // Makes sure that the typing below goes to the box of a table field, NAME.
  ASSERT_EQ(name.DataField(), "NAME");
  TypeText(name.lineEdit(), QStringLiteral("x"));
  // Typing would normally begin an edit; staying in dsBrowse shows the keystroke never reached the
  // record.
  EXPECT_EQ(window.Dbf1->State(), dsBrowse);
  const QModelIndex cell = window.DBGrid1->Model()->index(0, 1);
  EXPECT_FALSE(window.DBGrid1->Model()->flags(cell) & Qt::ItemIsEditable);

  // Sorting works without a tag in the table's folder.
  window.SortiertnachName1->trigger();
  EXPECT_EQ(ShownValues(window, "NAME"), (std::vector<std::string>{"Alpha", "Mu", "Zeta"}));
  EXPECT_EQ(window.OrderInForceText(), QStringLiteral("Sortiert nach Name"));
  window.DBGrid1TitleClick(QStringLiteral("ORT"));
  // The towns are already ascending as stored, so this list alone would also fit an unsorted
  // table. It does differ from the name order before it, which gives Kiel, Ulm, Bonn.
  EXPECT_EQ(ShownValues(window, "ORT"), (std::vector<std::string>{"Bonn", "Kiel", "Ulm"}));
  // The second click turns it round, through an index file of the run's own as well.
  window.DBGrid1TitleClick(QStringLiteral("ORT"));
  EXPECT_EQ(ShownValues(window, "ORT"), (std::vector<std::string>{"Ulm", "Kiel", "Bonn"}));
  EXPECT_EQ(window.OrderInForceText(), QStringLiteral("Sortiert nach ORT, absteigend"));
  // Lower case on purpose: "mu" has to find "Mu". No value of the other two rows contains these
  // letters in either case, so one record is left whichever columns are searched.
  window.FilterEd->setText(QStringLiteral("mu"));
  window.Filterbtn->click();
  EXPECT_EQ(ShownValues(window, "NAME"), (std::vector<std::string>{"Mu"}));
  // Still only the notice from the start: neither sorting nor searching raised another message.
  EXPECT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
  // Stopped before the comparison, so that writes made on closing are covered too.
  fixture.Stop();
  EXPECT_EQ(FolderBytes(fixture.UserFolder()), before);
}

// Builds a real index file, alters the column name inside it, and expects the program to open the
// table for reading only and leave both files untouched.
TEST(TableAccess, AnIndexTheProgramCannotKeepCurrentOpensTheTableForReading) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"Z AG", "Zeta"}, {"A AG", "Alpha"}});
  {
    // The block destroys this dataset before the index file is patched and the window opens the
    // table.
    TDbfDataSet table;
    table.SetFilePath(fixture.UserFolder().toStdString());
    table.SetTableName("customers.dbf");
    table.Open();
    table.AddIndex("FIELDB", "Name", TIndexOptions{});
  }
  // Another program's tag over a key this engine cannot compute (here a column it lacks).
  const QString index = fixture.UserFolder() + QStringLiteral("customers.mdx");
  {
    QFile file(index);
    // ReadWrite keeps the contents; WriteOnly alone would empty the file on opening.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // The length 5 keeps the closing zero byte in the pattern, so NAME matches only where a zero
    // follows it. The search starts at byte 512 and passes over whatever comes before.
    const qsizetype at = bytes.indexOf(QByteArray("NAME\0", 5), 512);
    // indexOf gives -1 when nothing is found; the test stops here instead of patching a wrong
    // place.
    ASSERT_GT(at, 0);
    // Four bytes for four, so the file keeps its size and nothing behind the name moves. Columns
    // has no NAMX.
    bytes.replace(at, 4, "NAMX");
    // readAll left the position at the end; without going back, the write would append a second
    // copy.
    file.seek(0);
    file.write(bytes);
  }
  const std::map<QString, QByteArray> before = FolderBytes(fixture.UserFolder());
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_FALSE(window.Dbf1->CanModify());
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
  // Both paths are filled in by one arg call, so a percent sign in the first path cannot be taken
  // for a place marker.
  EXPECT_TRUE(fixture.Dialogs.Messages[0].Text.startsWith(
      QStringLiteral("Die Kundentabelle \"%1customers.dbf\" hat eine Indexdatei (\"%2\"), die dieses Programm nicht "
                     "aktuell halten kann")
          .arg(fixture.UserFolder(), index)))
      << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_FALSE(window.Feldhinzufgen1->isEnabled());
  // The rows come in the order they were created, not sorted by the patched tag.
  EXPECT_EQ(ShownValues(window, "NAME"), (std::vector<std::string>{"Zeta", "Alpha"}));
  fixture.Stop();
  EXPECT_EQ(FolderBytes(fixture.UserFolder()), before);
}

// Needs two runs: the first creates the index file for the stored name order, then the file is
// deleted, and the second has to report the loss and build it again.
TEST(TableAccess, AMissingIndexFileIsToldAndTheOrdersAreBuiltAgain) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"Z AG", "Zeta"}, {"A AG", "Alpha"}});
  {
    // QSettings writes its changes when destroyed, at the latest, so the block ends before the
    // program starts and reads them.
    QSettings settings(fixture.IniFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("TMainForm/Unsortiert1_Checked"), QStringLiteral("False"));
    settings.setValue(QStringLiteral("TMainForm/SortiertnachName1_Checked"), QStringLiteral("True"));
  }
  fixture.Start();
  fixture.Stop();
  const QString index = fixture.UserFolder() + QStringLiteral("customers.mdx");
  // Also proves that the first run left an index file; removing a missing one would fail.
  ASSERT_TRUE(QFile::remove(index));
  // The notices of both runs collect in the same list; clearing it makes the count below that of
  // the second run.
  fixture.Dialogs.Messages.clear();
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active());
  EXPECT_TRUE(window.Dbf1->CanModify());
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_EQ(fixture.Dialogs.Messages[0].Text,
            QStringLiteral("Die Indexdatei \"%1\" der Kundentabelle fehlt. Die Daten der Tabelle sind vollständig; "
                           "die Sortierungen werden neu angelegt, sobald sie gewählt werden.")
                .arg(index));
  // The stored order is built again, and the table takes changes.
  EXPECT_TRUE(QFile::exists(index));
  // Alpha comes first although Zeta was stored first, so the order is in force without being
  // chosen again.
  EXPECT_EQ(ShownValues(window, "NAME"), (std::vector<std::string>{"Alpha", "Zeta"}));
  // ShownValues left the cursor at the end; this goes to the first record in name order, Alpha.
  window.Dbf1->First();
  window.Dbf1->Edit();
  window.Dbf1->FieldByName("NAME").SetAsString("Omega");
  window.Dbf1->Post();
  // Omega still sorts before Zeta. Without the order the list would read Zeta, Omega, so this also
  // shows the index followed the change.
  EXPECT_EQ(ShownValues(window, "NAME"), (std::vector<std::string>{"Omega", "Zeta"}));
}

// A second dataset in the same process plays the other program and keeps the table open
// exclusively during the window's whole run.
TEST(TableAccess, ATableAnotherProgramHoldsIsToldAsInUseAndLeftAsItIs) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"Z AG", "Zeta", "Bonn"}});
  TDbfDataSet other;
  other.SetFilePath(fixture.UserFolder().toStdString());
  other.SetTableName("customers.dbf");
  other.SetExclusive(true);
  other.Open();
  // Taken after the other dataset has opened, so anything its opening writes is not blamed on the
  // window.
  const std::map<QString, QByteArray> before = FolderBytes(fixture.UserFolder());

  TMainForm& window = fixture.Start();
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  const QString text = fixture.Dialogs.Messages[0].Text;
  EXPECT_TRUE(text.startsWith(QStringLiteral("Die Kundentabelle \"%1customers.dbf\" wird gerade von einem anderen "
                                             "Programm benutzt, das keine Änderungen von außen zulässt.")
                                  .arg(fixture.UserFolder())))
      << text.toStdString();
  // A table in use is not a damaged one: the text must speak neither of damage nor of a backup,
  // which could lead the user to overwrite good data.
  EXPECT_FALSE(text.contains(QStringLiteral("beschädigt"))) << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("Sicherung"))) << text.toStdString();
  // Reading what the other program leaves readable goes on.
  ASSERT_TRUE(window.Dbf1->Active());
  EXPECT_FALSE(window.Dbf1->CanModify());
  EXPECT_EQ(ShownValues(window, "NAME"), (std::vector<std::string>{"Zeta"}));
  EXPECT_FALSE(window.Feldhinzufgen1->isEnabled());
  fixture.Stop();
  // Held until the window has stopped, so that its closing also meets a table in use.
  other.Close();
  EXPECT_EQ(FolderBytes(fixture.UserFolder()), before);
}

// The settings ask for the name order, but the table has Nachname in place of Name. The first
// start tells this and forgets the order; the second has to be silent.
TEST(TableAccess, AStoredOrderWhoseColumnIsGoneIsDroppedOnceWithANotice) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), {{"Firma", ftString}, {"Nachname", ftString}},
                                  {{"B AG", "Zeta"}, {"A AG", "Alpha"}});
  {
    QSettings settings(fixture.IniFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("TMainForm/Unsortiert1_Checked"), QStringLiteral("False"));
    settings.setValue(QStringLiteral("TMainForm/SortiertnachName1_Checked"), QStringLiteral("True"));
  }
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active());
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_EQ(fixture.Dialogs.Messages[0].Icon, QMessageBox::Information);
  EXPECT_EQ(fixture.Dialogs.Messages[0].Text,
            QStringLiteral("Die gespeicherte Sortierung \"Sortiert nach Name\" ist nicht mehr möglich: Das Feld "
                           "\"NAME\" gibt es in der Tabelle nicht mehr (es wurde umbenannt oder gelöscht). Die "
                           "Tabelle wird unsortiert angezeigt."));
  EXPECT_TRUE(window.Unsortiert1->isChecked());
  EXPECT_EQ(window.Dbf1->IndexName(), "");
  {
    // Read before Stop, so the stored choice must be withdrawn during the start, not on closing.
    QSettings settings(fixture.IniFile(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("TMainForm/SortiertnachName1_Checked")).toString(), QStringLiteral("False"));
  }
  fixture.Stop();
  // Otherwise the notice of the first run would still be in the list checked below.
  fixture.Dialogs.Messages.clear();
  fixture.Start();
  EXPECT_TRUE(fixture.Dialogs.Messages.empty()) << fixture.Dialogs.AllTexts().toStdString();
}

// Here the column disappears while its order is in use, not between two runs. The same notice is
// expected, and the rows go back to stored order.
TEST(TableAccess, RenamingTheColumnOfTheOrderInForceDropsTheOrderWithANotice) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"B AG", "Zeta"}, {"A AG", "Alpha"}});
  TMainForm& window = fixture.Start();
  window.SortiertnachName1->trigger();
  // Confirms that the order is really in force before the rename; otherwise the unsorted list at
  // the end would prove nothing.
  ASSERT_EQ(ShownValues(window, "NAME"), (std::vector<std::string>{"Alpha", "Zeta"}));
  // Set before the command is triggered, because the dialog is answered while trigger runs.
  // Casting to a reference throws when another dialog appears, so a wrong one cannot pass
  // unnoticed.
  fixture.Dialogs.DialogAnswer = [](QDialog& dialog) {
    auto& grid = dynamic_cast<TFeldLangeForm&>(dialog);
    // Row 1, counted from zero, is Name, the same position that Fields(1) reads afterwards.
    grid.SetCell(1, 1, QStringLiteral("Nachname"));
    return int(QDialog::Accepted);
  };
  window.Felderumbennen1->trigger();
  EXPECT_EQ(window.Dbf1->Fields(1).FieldName(), "NACHNAME");
  ASSERT_FALSE(fixture.Dialogs.Messages.empty());
  // The last message is compared, so earlier ones from the rename itself would not disturb this
  // check.
  EXPECT_EQ(fixture.Dialogs.Messages.back().Text,
            QStringLiteral("Die gespeicherte Sortierung \"Sortiert nach Name\" ist nicht mehr möglich: Das Feld "
                           "\"NAME\" gibt es in der Tabelle nicht mehr (es wurde umbenannt oder gelöscht). Die "
                           "Tabelle wird unsortiert angezeigt."))
      << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_TRUE(window.Unsortiert1->isChecked());
  EXPECT_EQ(window.Dbf1->IndexName(), "");
  EXPECT_EQ(ShownValues(window, "NACHNAME"), (std::vector<std::string>{"Zeta", "Alpha"}));
}

}  // namespace
