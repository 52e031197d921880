// The main window over real customer tables in temporary folders.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "app/admin_form.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "platform/db/field.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_rich_edit.h"
#include "platform/ui/directory_edit.h"
#include "tests/app/main_window_fixture.h"
#include "tests/platform/ui/type_text.h"

namespace {

using TColumns = std::vector<std::pair<std::string, TFieldType>>;

// The tests rely on these positions: the slot at index 0 shows Firma, index 1 Name and index 4
// Ort. The memo column gives the table a customers.dbt file. Rows may be shorter than this list;
// the remaining columns stay empty.
const TColumns CustomerColumns = {{"Firma", ftString}, {"Name", ftString},   {"Vorname", ftString},
                                  {"Anrede", ftString}, {"Ort", ftString},   {"Email", ftString},
                                  {"Mehr", ftMemo}};

// Returns the content as hex digits, so that a failed comparison prints readable text. A file that
// cannot be opened gives the same empty string as an empty file.
QString ReadFile(const QString& name) {
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromLatin1(file.readAll().toHex());
}

// The field names, types and lengths of a table as python3-dbfread reads them.
QString OracleStructure(const QString& table) {
  // An independent reader checks the table, so a mistake shared by the engine's own writing and
  // reading would still show. The result is NAME:TYPE:LENGTH for each field, followed by the
  // number of records.
  QProcess python;
  // The system's own Python carries the oracle packages.
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, dbfread\n"
                               "t = dbfread.DBF(sys.argv[1], load=True)\n"
                               "print(' '.join('%s:%s:%d' % (f.name, f.type, f.length) for f in t.fields), len(t))"),
                table});
  python.waitForFinished(30000);
  // Error output is appended, so a Python failure shows up in the compared text instead of passing
  // as an empty answer.
  return QString::fromUtf8(python.readAllStandardOutput()).trimmed() + QString::fromUtf8(python.readAllStandardError());
}

// Counts the records the current filter lets through. It moves the cursor and leaves it at the end
// of the table, so a test that needs a certain record has to go there again.
int VisibleRecords(TDataSet& dataSet) {
  int count = 0;
  for (dataSet.First(); !dataSet.Eof(); dataSet.Next()) ++count;
  return count;
}

QStringList Items(const QComboBox& box) {
  QStringList items;
  for (int i = 0; i < box.count(); ++i) items << box.itemText(i);
  return items;
}

TEST(MainWindow, FirstStartCreatesTheCustomerTableWithItsFourteenColumnsInTheUserFolder) {
  TMainWindowFixture fixture;
  TMainForm& window = fixture.Start();
  // Creating the table on a first start is normal and must not raise a message.
  EXPECT_TRUE(fixture.Dialogs.Messages.empty()) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Norvaxe Pelmarin 1.0"));
  EXPECT_EQ(window.progpath, fixture.UserFolder());
  EXPECT_TRUE(QFile::exists(fixture.UserFolder() + QStringLiteral("customers.dbf")));
  EXPECT_TRUE(QFile::exists(fixture.UserFolder() + QStringLiteral("customers.dbt")));
  // A new table starts without an index file.
  EXPECT_FALSE(QFile::exists(fixture.UserFolder() + QStringLiteral("customers.mdx")));
  ASSERT_TRUE(window.Dbf1->Active());
  // The trailing 0 is the record count. The length of 10 for MEHR is that of the reference kept in
  // the record, as the note itself lies in the memo file.
  EXPECT_EQ(OracleStructure(fixture.UserFolder() + QStringLiteral("customers.dbf")),
            QStringLiteral("FIRMA:C:45 NAME:C:45 VORNAME:C:45 ANREDE:C:45 STRASSENR:C:45 PLZ:C:10 ORT:C:45 "
                           "LAND:C:45 TELEFON:C:45 FAX:C:45 HANDY:C:45 EMAIL:C:45 MEHR:M:10 KUNDENNR:C:45 0"));

  // Thirteen captions for fourteen columns: MEHR goes to the memo box and takes no slot. A caption
  // is the column name with only its first letter in upper case and a colon added.
  const char* captions[] = {"Firma:", "Name:", "Vorname:", "Anrede:", "Strassenr:", "Plz:",     "Ort:",
                            "Land:",  "Telefon:", "Fax:",  "Handy:",  "Email:",     "Kundennr:"};
  for (std::size_t i = 0; i < TMainForm::SlotCount; ++i) {
    const bool used = i < std::size(captions);
    EXPECT_EQ(window.SlotLabels[i]->isHidden(), !used) << i;
    EXPECT_EQ(window.SlotEdits[i]->isHidden(), !used) << i;
    EXPECT_TRUE(window.SlotCheckBoxes[i]->isHidden()) << i;
    if (used) {
      EXPECT_EQ(window.SlotLabels[i]->text(), QString::fromUtf8(captions[i])) << i;
    }
  }
  // KUNDENNR is the fourteenth column but sits in the thirteenth slot, because the memo column
  // before it is passed over.
  EXPECT_EQ(window.SlotEdits[12]->DataField(), "KUNDENNR");
  EXPECT_EQ(window.DBMemo1->DataField(), "MEHR");
  EXPECT_EQ(window.Label12->objectName(), QStringLiteral("Label12"));
  // Object names do not follow the slot index evenly: the label at index 12 is Label15, while the
  // edit box beside it is DbEdit13.
  EXPECT_EQ(window.SlotLabels[12]->objectName(), QStringLiteral("Label15"));
  EXPECT_EQ(window.SlotEdits[12]->objectName(), QStringLiteral("DbEdit13"));
}

// The main menu as the user reads it: "-" stands for a separator, keys follow a tab. Every menu's
// access keys differ from each other.
TEST(MainWindow, MenuAndAdminDialogCarryTheirCaptions) {
  TMainWindowFixture fixture;
  TMainForm& window = fixture.Start();
  QStringList menu;
  // Returns the letter after the & in lower case, so that S and s count as the same key. Without a
  // mark, or with one at the very end, it returns a null character, which the checks below report.
  auto accessKey = [](const QAction& action) {
    const qsizetype mark = action.text().indexOf(QLatin1Char('&'));
    return mark >= 0 && mark + 1 < action.text().size() ? action.text()[mark + 1].toLower() : QChar();
  };
  QSet<QChar> topKeys;
  for (QAction* top : window.menuBar()->actions()) {
    EXPECT_FALSE(accessKey(*top).isNull()) << top->text().toStdString();
    EXPECT_FALSE(topKeys.contains(accessKey(*top))) << top->text().toStdString();
    topKeys.insert(accessKey(*top));
    QStringList items;
    // Access keys need to differ only within one menu, so the set starts empty for each of them.
    QSet<QChar> keys;
    if (top->menu() != nullptr) {
      for (QAction* item : top->menu()->actions()) {
        if (item->isSeparator()) {
          items << QStringLiteral("-");
          continue;
        }
        const QString shortcut = item->shortcut().toString(QKeySequence::NativeText);
        // A shortcut registered on the action is shown in brackets. Esc and Entf come after a tab
        // in the expected text because they are part of the caption itself and are not the
        // action's shortcut.
        items << PlainCaption(*item) + (shortcut.isEmpty() ? QString() : QStringLiteral(" [") + shortcut + QLatin1Char(']'));
        EXPECT_FALSE(accessKey(*item).isNull()) << item->text().toStdString();
        EXPECT_FALSE(keys.contains(accessKey(*item))) << item->text().toStdString();
        keys.insert(accessKey(*item));
      }
    }
    menu << PlainCaption(*top) + QStringLiteral(": ") + items.join(QStringLiteral(" | "));
  }
  // Some literals are split after an escape, as in "\xC3\x9C" "ber": the b would otherwise be read
  // as another hex digit. The last entry has no submenu, so nothing follows its colon.
  EXPECT_EQ(menu.join(QLatin1Char('\n')).toStdString(),
            "Datei: Exportieren als CSV Datei... | Importieren aus CSV Datei... | Kunde als vCard exportieren... | "
            "Alle angezeigten Kunden als vCard exportieren... | Importieren aus vCard Datei... | - | Drucker einrichten... | "
            "Datensatz drucken [Ctrl+P] | Alle Datens\xC3\xA4tze drucken | - | Beenden\n"
            "Bearbeiten: Neuer Datensatz [Ctrl+N] | Datensatz speichern [Ctrl+S] | \xC3\x84nderungen verwerfen\tEsc | "
            "Datensatz l\xC3\xB6schen...\tEntf | - | R\xC3\xBC" "ckg\xC3\xA4ngig: Datensatz l\xC3\xB6schen [Ctrl+Z] | - | "
            "Suchen [Ctrl+F]\n"
            "Felder: Feld hinzuf\xC3\xBCgen... | Letztes Feld l\xC3\xB6schen... | Feldl\xC3\xA4ngen bearbeiten... | "
            "Felder umsortieren... | Felder umbennen...\n"
            "Funktionen: Anzahl der Eintr\xC3\xA4ge in den einzelnen Spalten z\xC3\xA4hlen... | "
            "Vorgabewerte f\xC3\xBCr Eingabefelder aktualisieren | - | Keine Vorgabewerte f\xC3\xBCr die Felder\n"
            "Sortieren: Unsortiert | Sortiert nach Kundennummer | Sortiert nach Name | Sortiert nach Firma | "
            "Sortiert nach PLZ\n"
            "Admin: Admin Men\xC3\xBC...\n"
            "\xC3\x9C" "ber...: ");
  EXPECT_TRUE(window.Unsortiert1->isChecked());
  EXPECT_TRUE(window.KeineVorgabewertefrdieFelder1->isCheckable());
  // Choosing another order must also clear the mark on the one before, as the orders exclude each
  // other.
  window.SortiertnachName1->trigger();
  EXPECT_FALSE(window.Unsortiert1->isChecked());

  // The admin form exists along with the main window, so its captions can be checked without
  // opening the dialog.
  TAdminForm& admin = *window.AdminForm;
  EXPECT_EQ(admin.windowTitle(), QStringLiteral("Admin Menü"));
  EXPECT_EQ(admin.UserFolderCheck->text(), QStringLiteral("Alle Datenbanken in diesem Verzeichnis ablegen:"));
  EXPECT_EQ(admin.ProgramFolderCheck->text(), QStringLiteral("Alle Datenbanken im Programmverzeichnis ablegen"));
  EXPECT_EQ(admin.UseSpecialFolderCheck->text(), QStringLiteral("Datenbanken in folgendem Verzeichnis ablegen:"));
  EXPECT_TRUE(admin.Edit3->isReadOnly());
  EXPECT_TRUE(admin.OKButton->isDefault());
}

TEST(MainWindow, AnExistingTableKeepsItsColumnsAndTheSlotsFollowThem) {
  TMainWindowFixture fixture;
  TColumns columns;
  for (int i = 1; i <= 29; ++i) columns.push_back({"T" + std::to_string(i), ftString});
  // Inserted at index 2, the yes/no column comes between T2 and T3 and makes 30 columns. From
  // there on the text column Tn stands at index n.
  columns.insert(columns.begin() + 2, {"VIP", ftBoolean});
  // The "T" is the value of VIP and means yes, which the check box has to show as ticked.
  TMainWindowFixture::CreateTable(fixture.UserFolder(), columns, {{"a", "b", "T"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_EQ(window.Dbf1->FieldCount(), 30);
  // Without a memo column the memo box stays unbound and empty.
  EXPECT_TRUE(window.DBMemo1->DataField().empty());
  EXPECT_TRUE(window.DBMemo1->toPlainText().isEmpty());
  // Slot 3 is the yes/no column: a check box captioned like a label.
  EXPECT_FALSE(window.SlotCheckBoxes[2]->isHidden());
  EXPECT_TRUE(window.SlotEdits[2]->isHidden());
  EXPECT_TRUE(window.SlotLabels[2]->isHidden());
  EXPECT_EQ(window.SlotCheckBoxes[2]->text(), QStringLiteral("Vip:"));
  EXPECT_TRUE(window.SlotCheckBoxes[2]->isChecked());
  // The yes/no column uses up the slot at index 2, so T3 comes next, and the last slot, index 23,
  // holds T23. T24 to T29 find no slot.
  EXPECT_EQ(window.SlotEdits[3]->DataField(), "T3");
  // 30 columns, 24 slots: the last text columns are in the grid only.
  EXPECT_EQ(window.SlotEdits[23]->DataField(), "T23");
  EXPECT_FALSE(QFile::exists(fixture.UserFolder() + QStringLiteral("customers.dbt")));
}

TEST(MainWindow, ATableThatCannotBeOpenedIsShownAsAnErrorAndLeftAsItIs) {
  TMainWindowFixture fixture;
  QDir().mkpath(fixture.UserFolder());
  const QString table = fixture.UserFolder() + QStringLiteral("customers.dbf");
  {
    QFile damaged(table);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The header claims 0x7FFFFFFF records while the file is only 52 bytes long. The length of 12
    // is given because the header part contains a zero byte.
    damaged.write(QByteArray("\x03\x7d\x01\x01\xff\xff\xff\x7f\x10\x00\x05\x00", 12) + QByteArray(40, 'x'));
  }
  // Taken before the start, so that a write by the failed opening would show in the comparison
  // below.
  const QString before = ReadFile(table);
  TMainForm& window = fixture.Start();
  EXPECT_FALSE(window.Dbf1->Active());
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(fixture.Dialogs.Messages[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(fixture.Dialogs.Messages[0].Text.startsWith(
      QStringLiteral("Die Kundentabelle \"%1\" ist beschädigt und kann nicht geöffnet werden.").arg(table)))
      << fixture.Dialogs.AllTexts().toStdString();
  // The engine's own words stay the engine's.
  EXPECT_FALSE(fixture.Dialogs.Messages[0].Text.contains(QStringLiteral("Invalid")));
  EXPECT_EQ(ReadFile(table), before);
  EXPECT_FALSE(QFile::exists(fixture.UserFolder() + QStringLiteral("customers.dbt")));
  // The window stays usable without a table, and offers no boxes that would take typing.
  for (std::size_t i = 0; i < TMainForm::SlotCount; ++i) {
    // An unbound box could be typed into with nowhere to store the text, so the slots are hidden
    // altogether.
    EXPECT_TRUE(window.SlotEdits[i]->isHidden()) << i;
    EXPECT_TRUE(window.SlotLabels[i]->isHidden()) << i;
  }
  EXPECT_TRUE(window.DBMemo1->isReadOnly());
  window.FilterEd->setText(QStringLiteral("x"));
  // Searching without an open table must neither fail nor add a message; the count at the end of
  // the test covers this click as well.
  window.Filterbtn->click();
  // Commands that need a table are not offered without one; the settings still are.
  for (QAction* item : {window.Feldhinzufgen1, window.Felderumbennen1, window.ImportierenausCSVDatei1,
                        window.ExportierenalsCSV1, window.Datensatzdrucken1, window.SortiertnachName1,
                        window.VorgabewertefrEingabefelderaktualisieren1})
    EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
  EXPECT_TRUE(window.AdminMen1->isEnabled());
  EXPECT_TRUE(window.Beenden1->isEnabled());
  EXPECT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
}

TEST(MainWindow, AnEmptyTableFileIsReportedInGermanNamingTheFile) {
  TMainWindowFixture fixture;
  QDir().mkpath(fixture.UserFolder());
  const QString table = fixture.UserFolder() + QStringLiteral("customers.dbf");
  {
    // Opening for writing creates the file with no bytes in it, and the end of the block closes it
    // before the program starts.
    QFile empty(table);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  TMainForm& window = fixture.Start();
  EXPECT_FALSE(window.Dbf1->Active());
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  EXPECT_TRUE(fixture.Dialogs.Messages[0].Text.contains(table)) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_TRUE(fixture.Dialogs.Messages[0].Text.contains(QStringLiteral("Die Datei ist leer (0 Bytes).")));
  // The empty file must not be taken for a missing one and replaced by a new table.
  EXPECT_EQ(QFileInfo(table).size(), 0);
}

TEST(MainWindow, ATableCutInItsRecordsIsOpenedWithTheWholeOnesAndTheLossIsTold) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns,
                                  {{"A"}, {"B"}, {"C"}, {"D"}, {"E"}});
  const QString table = fixture.UserFolder() + QStringLiteral("customers.dbf");
  QByteArray bytes;
  {
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    bytes = file.readAll();
    // The header holds its own size in bytes 8 and 9 and the record size in bytes 10 and 11, low
    // byte first. The casts keep a byte above 0x7F from turning negative and spoiling the sum.
    const int headerSize = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const int recordSize = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    // Keeps the header, two whole records and half of the third. The header is left alone and
    // still speaks of five records.
    bytes.truncate(headerSize + 2 * recordSize + recordSize / 2);
    file.resize(bytes.size());
  }
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  // Only whole records count: the half one is neither shown nor filled up.
  EXPECT_EQ(window.Dbf1->PhysicalRecordCount(), 2);
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  const QString text = fixture.Dialogs.Messages[0].Text;
  EXPECT_TRUE(text.contains(table)) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Laut Dateikopf enthält sie 5 Datensätze; vollständig vorhanden: 2.")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("3 Datensätze fehlen"))) << text.toStdString();
  // The file as it was is kept beside the table.
  const QStringList copies =
      QDir(fixture.UserFolder()).entryList({QStringLiteral("customers-beschaedigt-*.dbf")}, QDir::Files);
  // The name of the copy has a changing part, so it is looked up by pattern; exactly one copy may
  // be made.
  ASSERT_EQ(copies.size(), 1);
  EXPECT_TRUE(text.contains(fixture.UserFolder() + copies[0])) << text.toStdString();
  QFile copy(fixture.UserFolder() + copies[0]);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  // The copy must match the cut file byte for byte, including the half record that the opened
  // table no longer has.
  EXPECT_EQ(copy.readAll(), bytes);
}

TEST(MainWindow, ATableCutInItsRecordsGetsItsSortOrdersBuiltAgainFromTheWholeOnes) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns,
                                  {{"A", "Eins"}, {"B", "Zwei"}, {"C", "Drei"}, {"D", "Vier"}, {"E", "Fuenf"}});
  {
    TDbfDataSet table;
    table.SetFilePath(QDir(fixture.UserFolder()).absolutePath().toStdString() + "/");
    table.SetTableName("customers.dbf");
    table.Open();
    // The sort order is built while all five records exist. After the cut its entries for records
    // 3 to 5 would point at nothing, so it cannot be used as it stands.
    table.AddIndex("NAME", "Name", TIndexOptions{});
    // The table is closed before its file is cut, so this dataset cannot write to it afterwards.
    table.Close();
  }
  const QString tableFile = fixture.UserFolder() + QStringLiteral("customers.dbf");
  {
    QFile file(tableFile);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Twelve bytes are enough, since both sizes needed for the cut lie within them.
    const QByteArray bytes = file.read(12);
    const int headerSize = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
    const int recordSize = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
    file.resize(headerSize + 2 * recordSize + recordSize / 2);
  }
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  ASSERT_EQ(window.Dbf1->PhysicalRecordCount(), 2);
  TDbfFile& table = *window.Dbf1->DbfFile();
  // The order must still be there under its name; dropping it would also get rid of the stale
  // entries, but is not accepted.
  TIndexFile* index = GetIndexFile(table, "NAME");
  ASSERT_NE(index, nullptr);
  // Compares the index with the two records left and reports each mismatch as a failure of its
  // own. An empty list means the two agree.
  for (const std::string& problem : CheckIndexFile(table, *index)) ADD_FAILURE() << problem;
}

TEST(MainWindow, AMissingMemoFileIsToldAtOpeningAndTheNotesStayReadOnly) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns, {{"A", "Meier"}});
  // The assertion also proves that the table had a memo file to lose.
  ASSERT_TRUE(QFile::remove(fixture.UserFolder() + QStringLiteral("customers.dbt")));
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(fixture.Dialogs.Messages[0].Text,
            QStringLiteral("Die Notizdatei \"%1customers.dbt\" fehlt. Die Notizen (Spalte MEHR) werden leer angezeigt "
                           "und können nicht geändert werden, bis die Datei wiederhergestellt ist.")
                .arg(fixture.UserFolder()));
  // The box stays bound to its column and is merely locked; a table without a memo column leaves
  // it unbound instead.
  EXPECT_EQ(window.DBMemo1->DataField(), "MEHR");
  EXPECT_TRUE(window.DBMemo1->isReadOnly());
  // Typing into the locked box must not even start an edit, so the dataset stays in browse state.
  TypeText(window.DBMemo1, QStringLiteral("verloren"));
  EXPECT_EQ(window.Dbf1->State(), dsBrowse);
  // The other columns are edited as ever.
  TDBComboBox& name = *window.SlotEdits[1];
  // Selecting the old text first makes the typed text replace it instead of being added to it.
  name.lineEdit()->selectAll();
  TypeText(name.lineEdit(), QStringLiteral("Schulz"));
  // Posting writes the record while the memo file is absent, and must neither fail nor repeat the
  // message from the opening.
  window.DBNavigator1->Button(TDBNavigator::nbPost)->click();
  EXPECT_EQ(window.Dbf1->FieldByName("NAME").AsString(), "Schulz");
  EXPECT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
}

TEST(MainWindow, TypingIntoAnInputBoxAndPostingStoresTheRecord) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns, {{"Alt GmbH", "Meier", "", "", "Bonn"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDBComboBox& town = *window.SlotEdits[4];
  ASSERT_EQ(town.DataField(), "ORT");
  EXPECT_EQ(town.currentText(), QStringLiteral("Bonn"));
  town.lineEdit()->selectAll();
  TypeText(town.lineEdit(), QStringLiteral("Köln"));
  // Typing alone puts the dataset into edit state; no command is needed before it.
  EXPECT_EQ(window.Dbf1->State(), dsEdit);
  window.DBNavigator1->Button(TDBNavigator::nbPost)->click();
  EXPECT_EQ(window.Dbf1->State(), dsBrowse);
  EXPECT_TRUE(fixture.Dialogs.Messages.empty()) << fixture.Dialogs.AllTexts().toStdString();
  // The window and its dataset are gone before the file is opened again, so the values below come
  // from the disk and not from the window's memory.
  fixture.Stop();

  TDbfDataSet table;
  table.SetFilePath(fixture.UserFolder().toStdString());
  table.SetTableName("customers.dbf");
  table.Open();
  // The typed ö is stored as the single byte F6 of the Windows code page. FIRMA was not touched
  // and has to keep its value through the same post.
  EXPECT_EQ(table.FieldByName("ORT").AsString(), "K\xF6ln");
  EXPECT_EQ(table.FieldByName("FIRMA").AsString(), "Alt GmbH");
}

TEST(MainWindow, ARecordLockedElsewhereIsToldInGermanAndKeepsTheRecord) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns, {{"Firma A", "", "", "", "Bonn"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDbfDataSet other;
  other.SetFilePath(fixture.UserFolder().toStdString());
  other.SetTableName("customers.dbf");
  other.Open();
  // A second dataset on the same file plays the other program. Edit locks the current record, here
  // the only one, until Cancel or Post.
  other.Edit();

  TDBComboBox& town = *window.SlotEdits[4];
  town.lineEdit()->selectAll();
  TypeText(town.lineEdit(), QStringLiteral("K"));
  // The refused edit leaves no trace: the dataset stays in browse state and the box shows the
  // stored town again instead of the typed K.
  EXPECT_EQ(window.Dbf1->State(), dsBrowse);
  EXPECT_EQ(town.currentText(), QStringLiteral("Bonn"));
  ASSERT_FALSE(fixture.Dialogs.Messages.empty());
  EXPECT_EQ(fixture.Dialogs.Messages[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(fixture.Dialogs.Messages[0].Text.startsWith(
      QStringLiteral("Der Datensatz wird gerade von einem anderen Programm bearbeitet und ist gesperrt; die "
                     "Änderung wurde nicht übernommen.")))
      << fixture.Dialogs.AllTexts().toStdString();

  // Gives the lock back. The next key press must then start an edit, which shows that the refusal
  // left the box usable.
  other.Cancel();
  TypeText(town.lineEdit(), QStringLiteral("X"));
  EXPECT_EQ(window.Dbf1->State(), dsEdit);
}

TEST(MainWindow, ValueListsHoldEachTextOnceAndTheLastRecordEndsCurrent) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns,
                                  {{"A", "", "", "", "Berlin"},
                                   {"B", "", "", "", "berlin"},
                                   {"C", "", "", "", "Berlin"},
                                   {"D", "", "", "", "Hamburg"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  // Upper and lower case are told apart, so Berlin and berlin both appear, while the repeated
  // Berlin of the third record does not. The entries come in the order of the records.
  EXPECT_EQ(Items(*window.SlotEdits[4]),
            (QStringList{QStringLiteral("Berlin"), QStringLiteral("berlin"), QStringLiteral("Hamburg")}));
  EXPECT_EQ(Items(*window.SlotEdits[0]).size(), 4);
  // An empty value is offered once, like any other.
  EXPECT_EQ(Items(*window.SlotEdits[1]), QStringList{QString()});
  // The lists hold values from all four records, yet the window ends up on the last record and the
  // boxes show its values.
  EXPECT_EQ(window.Dbf1->FieldByName("FIRMA").AsString(), "D");
  EXPECT_EQ(window.SlotEdits[0]->currentText(), QStringLiteral("D"));

  window.KeineVorgabewertefrdieFelder1->trigger();
  EXPECT_TRUE(window.KeineVorgabewertefrdieFelder1->isChecked());
  // Turning the suggestions off empties the lists at once without moving the current record;
  // triggering the same item again fills them anew.
  EXPECT_EQ(window.SlotEdits[4]->count(), 0);
  EXPECT_EQ(window.Dbf1->FieldByName("FIRMA").AsString(), "D");
  window.KeineVorgabewertefrdieFelder1->trigger();
  EXPECT_EQ(window.SlotEdits[4]->count(), 3);
}

TEST(MainWindow, SearchFoldsUmlautsAndLooksIntoEveryColumn) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns,
                                  {{"M\xFCller GmbH"},
                                   {"", "M\xFCLLER"},
                                   {"", "", "M\xDCLLER"},
                                   {"X", "", "", "", "", "", "ruft m\xFCller an"},
                                   {"Y"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDataSet& customers = *window.Dbf1;

  window.FilterEd->setText(QStringLiteral("müller"));
  window.Filterbtn->click();
  // The search text is kept in upper case and in the Windows code page, where Ü is the byte DC.
  // This is how ü and Ü come to match each other.
  EXPECT_EQ(window.filtertext, "M\xDCLLER");
  EXPECT_EQ(VisibleRecords(customers), 4);  // company, both surnames and the note

  window.FilterEd->setText(QStringLiteral("y"));
  // Return in the search box has to work like the button. Only the fifth record contains a y.
  QTest::keyClick(window.FilterEd, Qt::Key_Return);
  EXPECT_EQ(VisibleRecords(customers), 1);

  window.FilterEd->setText(QString());
  window.Filterbtn->click();
  // An empty search text switches the filter off instead of searching for nothing, so all five
  // records are back.
  EXPECT_FALSE(customers.Filtered());
  EXPECT_EQ(VisibleRecords(customers), 5);

  window.FilterEd->setText(QStringLiteral("gmbh"));
  window.Filterbtn->click();
  EXPECT_EQ(VisibleRecords(customers), 1);
  // The button clears the box, the remembered search text and the filter together; with one of
  // them left, the window would show a search that is not in force or hide records without a sign
  // of it.
  window.AllezeigenBtn->click();
  EXPECT_TRUE(window.FilterEd->text().isEmpty());
  EXPECT_TRUE(window.filtertext.empty());
  EXPECT_EQ(VisibleRecords(customers), 5);
}

TEST(MainWindow, EmailLabelOpensAMailToTheCurrentCustomer) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), CustomerColumns,
                                  {{"", "Meier", "", "Frau", "", "meier@example.org"},
                                   {"", "Schulz", "Hans", "Herr", "", "hs@example.org"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  const struct {
    const char* Recipient;
    const char* Body;
  } expected[] = {{"Frau Meier <meier@example.org>", "Sehr geehrte Frau Meier,"},
                  {"Herr Hans Schulz <hs@example.org>", "Sehr geehrter Herr Schulz,"}};
  // Opening leaves the last record current, so the walk has to begin at the first one explicitly.
  window.Dbf1->First();
  for (const auto& mail : expected) {
    // The release of the left button is sent straight to the label; the label acts on it without a
    // press before it.
    QMouseEvent click(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(window.Label12, &click);
    ASSERT_FALSE(fixture.Dialogs.OpenedUrls.empty());
    const QUrl url = fixture.Dialogs.OpenedUrls.back();
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    // The name, the blanks and the angle brackets are percent-encoded in the link, so the path is
    // decoded before the comparison.
    EXPECT_EQ(QUrl::fromPercentEncoding(url.path().toUtf8()), QString::fromUtf8(mail.Recipient));
    EXPECT_EQ(QUrlQuery(url).queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded), QString::fromUtf8(mail.Body));
    window.Dbf1->Next();
  }
  // One link for each click, and none from moving between the records.
  EXPECT_EQ(fixture.Dialogs.OpenedUrls.size(), 2u);
}

TEST(MainWindow, SettingsAndTheChosenFolderSurviveARestart) {
  TMainWindowFixture fixture;
  const QString chosen = fixture.Root.filePath(QStringLiteral("kunden"));
  // The folder has to exist beforehand, as the program does not create a chosen folder that is
  // missing.
  QDir().mkpath(chosen);
  {
    TMainForm& window = fixture.Start();
    window.SortiertnachPLZ1->trigger();
    window.KeineVorgabewertefrdieFelder1->trigger();
    window.SetMemoHeight(150);
    // The answer runs while the admin dialog is open, sets the fields as a user would and closes
    // it with OK. Nothing is chosen until the menu item is triggered below.
    fixture.Dialogs.DialogAnswer = [&](QDialog& dialog) {
      auto& admin = static_cast<TAdminForm&>(dialog);
      admin.UseSpecialFolderCheck->setChecked(true);
      admin.DirectoryEdit1->SetText(chosen);  // without the final "/"
      return int(QDialog::Accepted);
    };
    window.AdminMen1->trigger();
    EXPECT_EQ(window.progpath, fixture.UserFolder()) << "a new folder takes effect at the next start";
    // Closing the window writes the settings, so the file is read only after this.
    fixture.Stop();
  }
  QSettings stored(fixture.IniFile(), QSettings::IniFormat);
  // Truth values are stored as the words True and False with a capital letter, and a test that
  // prepares the file has to write them the same way.
  EXPECT_EQ(stored.value(QStringLiteral("TMainForm/SortiertnachPLZ1_Checked")).toString(), QStringLiteral("True"));
  EXPECT_EQ(stored.value(QStringLiteral("TMainForm/Unsortiert1_Checked")).toString(), QStringLiteral("False"));
  EXPECT_EQ(stored.value(QStringLiteral("TMainForm/DBMemo1_Height")).toString(), QStringLiteral("150"));
  EXPECT_EQ(stored.value(QStringLiteral("TAdminForm/UseSpecialFolderCheck_Checked")).toString(), QStringLiteral("True"));
  // The folder is stored as entered; the final slash is added only when progpath is made from it
  // at the next start.
  EXPECT_EQ(stored.value(QStringLiteral("TAdminForm/DirectoryEdit1_Text")).toString(), chosen);

  TMainForm& window = fixture.Start();
  EXPECT_TRUE(window.SortiertnachPLZ1->isChecked());
  EXPECT_FALSE(window.Unsortiert1->isChecked());
  EXPECT_TRUE(window.KeineVorgabewertefrdieFelder1->isChecked());
  EXPECT_EQ(window.MemoHeight(), 150);
  EXPECT_EQ(window.progpath, chosen + QLatin1Char('/'));
  EXPECT_TRUE(window.AdminForm->UseSpecialFolderCheck->isChecked());
  // The form goes on showing the user folder in its own field even while another folder is in use.
  EXPECT_EQ(window.AdminForm->Edit3->text(), fixture.UserFolder());
  EXPECT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  // The chosen folder held no table, so the second start created one there, just as a first start
  // does.
  EXPECT_TRUE(QFile::exists(chosen + QStringLiteral("/customers.dbf")));
}

TEST(MainWindow, AChosenFolderThatDoesNotExistShowsTheErrorAndOpensNoTable) {
  TMainWindowFixture fixture;
  const QString missing = fixture.Root.filePath(QStringLiteral("gibt/es/nicht"));
  {
    // The block matters: the settings object writes its values out when it is destroyed, which has
    // to happen before the window reads the file.
    QSettings stored(fixture.IniFile(), QSettings::IniFormat);
    stored.setValue(QStringLiteral("TAdminForm/UseSpecialFolderCheck_Checked"), QStringLiteral("True"));
    // The user folder is switched off explicitly, so that just one of the choices is on.
    stored.setValue(QStringLiteral("TAdminForm/UserFolderCheck_Checked"), QStringLiteral("False"));
    stored.setValue(QStringLiteral("TAdminForm/DirectoryEdit1_Text"), missing);
  }
  TMainForm& window = fixture.Start();
  EXPECT_EQ(window.progpath, missing + QLatin1Char('/'));
  EXPECT_FALSE(window.Dbf1->Active());
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(fixture.Dialogs.Messages[0].Icon, QMessageBox::Critical);
  // A mistyped folder must be reported and not created, or the user would face a new empty table
  // instead of the error.
  EXPECT_FALSE(QDir(missing).exists());
}

TEST(MainWindow, AProgramFolderThatCannotBeWrittenSwitchesToTheUserFolderForGood) {
  TMainWindowFixture fixture;
  {
    QSettings stored(fixture.IniFile(), QSettings::IniFormat);
    stored.setValue(QStringLiteral("TAdminForm/ProgramFolderCheck_Checked"), QStringLiteral("True"));
    stored.setValue(QStringLiteral("TAdminForm/UserFolderCheck_Checked"), QStringLiteral("False"));
  }
  // A program folder that is not there cannot take the probe file either.
  QDir(fixture.ProgramDir()).removeRecursively();
  TMainForm& window = fixture.Start();
  // The program changes the choice itself, without a message to confirm, and opens the table in
  // the user folder during this same start.
  EXPECT_TRUE(window.AdminForm->UserFolderCheck->isChecked());
  EXPECT_EQ(window.progpath, fixture.UserFolder());
  EXPECT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  // Read while the window is still open, so the new choice must have been saved during the start
  // and not only on closing. The next start then goes to the user folder directly.
  QSettings stored(fixture.IniFile(), QSettings::IniFormat);
  EXPECT_EQ(stored.value(QStringLiteral("TAdminForm/UserFolderCheck_Checked")).toString(), QStringLiteral("True"));
  EXPECT_EQ(stored.value(QStringLiteral("TAdminForm/ProgramFolderCheck_Checked")).toString(), QStringLiteral("False"));
}

TEST(MainWindow, AWritableProgramFolderHoldsTheTableAndNoProbeIsLeft) {
  TMainWindowFixture fixture;
  {
    QSettings stored(fixture.IniFile(), QSettings::IniFormat);
    stored.setValue(QStringLiteral("TAdminForm/ProgramFolderCheck_Checked"), QStringLiteral("True"));
    stored.setValue(QStringLiteral("TAdminForm/UserFolderCheck_Checked"), QStringLiteral("False"));
  }
  // A file of the user's named like the old probe is never touched.
  {
    // If the program used this name to try whether the folder can be written, it would overwrite
    // or delete the user's file.
    QFile own(fixture.ProgramDir() + QStringLiteral("/test.dat"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("meins");
  }
  TMainForm& window = fixture.Start();
  EXPECT_TRUE(window.AdminForm->ProgramFolderCheck->isChecked());
  EXPECT_EQ(window.progpath, fixture.ProgramDir() + QLatin1Char('/'));
  EXPECT_TRUE(QFile::exists(fixture.ProgramDir() + QStringLiteral("/customers.dbf")));
  // The listing is sorted by name and compared as a whole, so a probe file left behind under
  // whatever name would show.
  EXPECT_EQ(QDir(fixture.ProgramDir()).entryList(QDir::Files).join(QLatin1Char(' ')),
            QStringLiteral("customers.dbf customers.dbt test.dat"));
  // The file must not only still be there but also keep its content.
  EXPECT_EQ(ReadFile(fixture.ProgramDir() + QStringLiteral("/test.dat")), QString::fromLatin1(QByteArray("meins").toHex()));
}

TEST(Program, ScreenshotStartsNormallyAndWritesThePicture) {
  TMainWindowFixture fixture;
  const QString picture = fixture.Root.filePath(QStringLiteral("main.png"));
  QProcess program;
  // The copy includes the data and configuration folders that the fixture has just set, so the
  // started program works in the temporary folders and not in the user's own.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Without these two variables the program finds no display server and has to draw its picture
  // without one.
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  program.setProcessEnvironment(environment);
  // PELMARIN_BIN names the folder that holds the program; if it is unset or empty, the folder of
  // the test program is used.
  QString bin = QString::fromLocal8Bit(qgetenv("PELMARIN_BIN"));
  if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath();
  program.start(bin + QStringLiteral("/pelmarin"),
                {QStringLiteral("--screenshot"), picture});
  ASSERT_TRUE(program.waitForFinished(120000));
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  // A picture that is missing or unreadable gives an image of size 0 x 0 and fails the size checks
  // that follow.
  QImage image(picture);
  EXPECT_GT(image.width(), 700);
  EXPECT_GT(image.height(), 400);
  // The table and the settings file show that the run went through the normal start and end, and
  // did more than draw an empty window.
  EXPECT_TRUE(QFile::exists(fixture.UserFolder() + QStringLiteral("customers.dbf")));
  EXPECT_TRUE(QFile::exists(fixture.IniFile()));
}

}  // namespace
