// Column changes through the scratch table: each change, the backup generation, the sort order
// around it, and what is left when the files cannot be swapped.
#include "app/structure_editor.h"

#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/feld_lange_form.h"
#include "app/field_name_rule.h"
#include "app/feld_sort_form.h"
#include "app/neues_feld_form.h"
#include "app/structure_change_messages.h"
#include "app/table_rebuild.h"
#include "engine/table/field_defs.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/os/file_layer.h"
#include "platform/ui/db_combo_box.h"
#include "tests/app/customer_tables_fixture.h"
#include "tests/platform/os/fault_file_layer.h"

namespace {

using TRows = std::vector<std::vector<std::string>>;

class TStructureEditorTest : public TCustomerTablesTest {
 protected:
  void SetUp() override {
    TCustomerTablesTest::SetUp();
    AddSampleCustomers();
  }

  void AddSampleCustomers() {
    AddCustomer({"Acme GmbH", "Meier", "Hans", "Herr", "Hauptstr. 1", "10115", "Berlin", "DE", "030 1", "", "",
                 "hans@acme.example", "Zeile 1\r\nZeile 2", "K-1"});
    AddCustomer({"", "Schulz", "Eva", "Frau", "", "20095", "Hamburg", "", "", "", "", "", "", "K-2"});
  }

  // Answers the add-field dialog with a name, a length and the kind.
  void AnswerAddField(const QString& name, int length, bool checkbox) {
    Dialogs.DialogAnswer = [=](QDialog& dialog) {
      auto& form = dynamic_cast<TNeueFelderForm&>(dialog);
      form.Edit1->setText(name);
      form.LangEd->setValue(length);
      (checkbox ? form.CheckboxFeldRadio : form.TextfeldRadio)->setChecked(true);
      return int(QDialog::Accepted);
    };
  }

  // Answers the field grid by putting texts into the editable column.
  void AnswerGrid(std::vector<std::pair<int, QString>> cells, std::vector<QString>* fixedColumn = nullptr,
                  int result = QDialog::Accepted) {
    Dialogs.DialogAnswer = [=](QDialog& dialog) {
      auto& form = dynamic_cast<TFeldLangeForm&>(dialog);
      if (fixedColumn != nullptr) {
        fixedColumn->clear();
        for (int row = 0; row < form.RowCount(); ++row) fixedColumn->push_back(form.Cell(row, 0) + "|" + form.Cell(row, 1));
      }
      for (const auto& [row, text] : cells) form.SetCell(row, 1, text);
      return result;
    };
  }
};

TEST_F(TStructureEditorTest, AddingAYesNoColumnKeepsEveryValueAndTheTableBefore) {
  const TRows before = Rows(Dbf1);
  const std::vector<std::string> namesBefore = FieldNames(Dbf1);
  CheckedOrder = soFirma;

  TStructureEditor editor(Context);
  AnswerAddField(QStringLiteral("Aktiv"), 45, true);
  editor.Feldhinzufgen1Click();

  ASSERT_TRUE(Dbf1.Active());
  ASSERT_EQ(Dbf1.FieldCount(), 15);
  EXPECT_EQ(Dbf1.Fields(14).FieldName(), "AKTIV");
  EXPECT_EQ(Dbf1.Fields(14).DataType(), ftBoolean);
  TRows after = Rows(Dbf1);
  for (auto& row : after) {
    EXPECT_FALSE(Dbf1.Fields(14).AsBoolean());
    row.pop_back();
  }
  EXPECT_EQ(after, before);
  TDbfDataSet backup;
  backup.SetFilePath(FFolder);
  backup.SetTableName("customers0.dbf");
  backup.Open();
  EXPECT_EQ(FieldNames(backup), namesBefore);
  EXPECT_EQ(Rows(backup), before);  // memo text included: the backup has its own memo file
  backup.Close();
  EXPECT_FALSE(Exists("temp.dbf"));
  EXPECT_FALSE(Exists("temp.dbt"));
  EXPECT_EQ(Refreshes, 1);
  EXPECT_EQ(OrdersChosen, (std::vector<TSortOrder>{soUnsorted, soFirma}));
}

TEST_F(TStructureEditorTest, AddingATextColumnUsesItsLength) {
  TStructureEditor editor(Context);
  AnswerAddField(QStringLiteral("Notiz2"), 12, false);
  editor.Feldhinzufgen1Click();
  ASSERT_EQ(Dbf1.FieldCount(), 15);
  EXPECT_EQ(Dbf1.Fields(14).DataType(), ftString);
  EXPECT_EQ(Dbf1.Fields(14).Size(), 12);
  Dbf1.First();
  EXPECT_EQ(Dbf1.Fields(14).AsString(), "");
}

TEST_F(TStructureEditorTest, AnEmptyNameOrACancelChangesNothing) {
  TStructureEditor editor(Context);
  AnswerAddField(QString(), 45, false);
  editor.Feldhinzufgen1Click();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Text, QStringLiteral("Der Name des Feldes darf nicht leer sein"));
  EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Critical);

  Dialogs.DialogAnswer = [](QDialog&) { return int(QDialog::Rejected); };
  editor.Feldhinzufgen1Click();
  EXPECT_EQ(Dbf1.FieldCount(), 14);
  EXPECT_FALSE(Exists("customers0.dbf"));
  EXPECT_TRUE(OrdersChosen.empty());  // the order is only left once a name was given
}

TEST_F(TStructureEditorTest, DeletingTheLastColumnSparesTheMemo) {
  TStructureEditor editor(Context);
  // Anything but Yes keeps the table; the panel is refreshed all the same.
  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Cancel}) {
    Dialogs.MessageAnswers = {answer};
    editor.LetztesFeldlschen1Click();
    EXPECT_EQ(Dbf1.FieldCount(), 14);
  }
  EXPECT_EQ(Refreshes, 2);
  EXPECT_EQ(Dialogs.Messages.back().Caption, QStringLiteral("Feld löschen"));
  EXPECT_EQ(Dialogs.Messages.back().Icon, QMessageBox::Critical);
  EXPECT_EQ(Dialogs.Messages.back().Text,
            QStringLiteral("Wollen Sie das letzte einfache Textfeld (nicht Memofeld) \"KUNDENNR\" wirklich endgültig "
                           "löschen?"));

  // The default table ends in KUNDENNR.
  Dialogs.MessageAnswers = {QMessageBox::Yes};
  editor.LetztesFeldlschen1Click();
  ASSERT_EQ(Dbf1.FieldCount(), 13);
  EXPECT_EQ(Dbf1.Fields(12).FieldName(), "MEHR");
  EXPECT_EQ(Clears, 1);

  // Now the memo is last: the column before it goes, the memo keeps its text.
  Dialogs.MessageAnswers = {QMessageBox::Yes};
  editor.LetztesFeldlschen1Click();
  ASSERT_EQ(Dbf1.FieldCount(), 12);
  EXPECT_EQ(Dbf1.Fields(10).FieldName(), "HANDY");
  EXPECT_EQ(Dbf1.Fields(11).FieldName(), "MEHR");
  Dbf1.First();
  EXPECT_EQ(Dbf1.Fields(11).AsString(), "Zeile 1\r\nZeile 2");
  EXPECT_EQ(Dbf1.Fields(0).AsString(), "Acme GmbH");
}

TEST_F(TStructureEditorTest, NothingToDeleteFromATableOfOneColumn) {
  Dbf1.Close();
  Dbf1.FieldDefs().Clear();
  Dbf1.FieldDefs().Add("Firma", ftString, 45);
  std::filesystem::remove(Path("customers.dbt"));
  Dbf1.CreateTable();
  Dbf1.Open();
  CheckedOrder = soName;

  TStructureEditor editor(Context);
  editor.LetztesFeldlschen1Click();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Caption, QStringLiteral("Feld löschen"));
  EXPECT_EQ(Dialogs.Messages[0].Text, QStringLiteral("Es sind keine zusätzlichen Felder zum Löschen vorhanden"));
  EXPECT_EQ(Dbf1.FieldCount(), 1);
  EXPECT_EQ(OrdersChosen, (std::vector<TSortOrder>{soUnsorted}));  // stays unsorted here
}

TEST_F(TStructureEditorTest, LengthsCutValuesAndIgnoreCellsThatAreNoNumber) {
  std::vector<QString> shown;
  // ORT to 3; letters in the FIRMA cell keep its length.
  AnswerGrid({{6, QStringLiteral("3")}, {0, QStringLiteral("abc")}}, &shown);
  TStructureEditor editor(Context);
  Dialogs.MessageAnswers = {QMessageBox::Yes};
  editor.Feldlngenbearbeiten1Click();

  ASSERT_EQ(shown.size(), 14u);
  EXPECT_EQ(shown[5], QStringLiteral("PLZ|10"));
  EXPECT_EQ(shown[12], QStringLiteral("|"));  // the memo has no length
  EXPECT_EQ(Dbf1.Fields(6).Size(), 3);
  EXPECT_EQ(Dbf1.Fields(0).Size(), 45);
  const TRows rows = Rows(Dbf1);
  EXPECT_EQ(rows[0][6], "Ber");
  EXPECT_EQ(rows[1][6], "Ham");
  EXPECT_EQ(rows[0][0], "Acme GmbH");
  EXPECT_EQ(rows[0][12], "Zeile 1\r\nZeile 2");
  EXPECT_EQ(Refreshes, 0);  // the boxes stay bound by name
  // The cut was asked first; the cell that was no length is not passed over in silence.
  ASSERT_EQ(Dialogs.Messages.size(), 2u);
  EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Warning);
  EXPECT_TRUE(Dialogs.Messages[0].Text.startsWith(QStringLiteral("Beim Kürzen der Felder werden Werte abgeschnitten:\n"
                                                                 "ORT: 2 Werte länger als 3 Zeichen\n\n")))
      << Dialogs.AllTexts().toStdString();
  EXPECT_EQ(Dialogs.Messages[1].Icon, QMessageBox::Information);
  EXPECT_TRUE(Dialogs.Messages[1].Text.contains(
      QStringLiteral("\"abc\" ist keine mögliche Länge für das Feld \"FIRMA\"; es behält die Länge 45.")))
      << Dialogs.AllTexts().toStdString();
}

TEST_F(TStructureEditorTest, ACutIsCountedOverEveryRecordAndNoKeepsTheTable) {
  AddCustomer({"Kurz", "", "", "", "", "", "Ulm"});
  AddCustomer({"Gel\xF6scht GmbH", "", "", "", "", "", "Gelsenkirchen"});
  Dbf1.Last();
  Dbf1.Delete();  // a deleted record is not copied, so nothing of it is cut
  // A search in force does not hide values from the count: only "Ulm" matches it.
  Dbf1.OnFilterRecord = [](TDataSet& table, bool& accept) { accept = table.Fields(6).AsString() == "Ulm"; };
  Dbf1.SetFiltered(true);
  const std::string before = Bytes("customers.dbf");
  TStructureEditor editor(Context);
  // FIRMA to 4 cuts "Acme GmbH" only; ORT to 3 cuts Berlin and Hamburg; PLZ to 5 cuts nothing.
  AnswerGrid({{0, QStringLiteral("4")}, {6, QStringLiteral("3")}, {5, QStringLiteral("5")}});
  Dialogs.MessageAnswers = {QMessageBox::No};
  editor.Feldlngenbearbeiten1Click();
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Caption, QStringLiteral("Feldlängen"));
  EXPECT_EQ(Dialogs.Messages[0].Text,
            QStringLiteral("Beim Kürzen der Felder werden Werte abgeschnitten:\nFIRMA: 1 Wert länger als 4 Zeichen\n"
                           "ORT: 2 Werte länger als 3 Zeichen\n\nWollen Sie die Feldlängen trotzdem ändern? Die "
                           "abgeschnittenen Zeichen gehen verloren (die vorige Tabelle bleibt als \"customers0.dbf\" "
                           "erhalten)."));
  EXPECT_EQ(Bytes("customers.dbf"), before);
  EXPECT_FALSE(Exists("customers0.dbf"));
  EXPECT_EQ(Dbf1.FieldByName("ORT").Size(), 45);
  EXPECT_TRUE(Dbf1.Filtered());
  EXPECT_EQ(Rows(Dbf1).size(), 1u);
}

TEST_F(TStructureEditorTest, ReorderingMovesValuesWithTheirColumns) {
  const TRows before = Rows(Dbf1);
  TStructureEditor editor(Context);
  Dialogs.DialogAnswer = [](QDialog& dialog) {
    auto& form = dynamic_cast<TSortFeldForm&>(dialog);
    form.NachUntenClick();  // nothing selected: nothing moves
    form.ListBox1->setCurrentRow(13);
    form.NachObenClick();  // KUNDENNR above MEHR
    form.ListBox1->setCurrentRow(0);
    form.NachObenClick();  // already first
    form.NachUntenClick();  // FIRMA below NAME
    return int(QDialog::Accepted);
  };
  editor.Felderumsortieren1Click();

  EXPECT_EQ(editor.SortFeldForm().nrs, (std::vector<int>{1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 12}));
  const std::vector<std::string> names = FieldNames(Dbf1);
  EXPECT_EQ(names[0], "NAME");
  EXPECT_EQ(names[1], "FIRMA");
  EXPECT_EQ(names[12], "KUNDENNR");
  EXPECT_EQ(names[13], "MEHR");
  const TRows after = Rows(Dbf1);
  for (std::size_t r = 0; r < before.size(); ++r) {
    const std::vector<int>& nrs = editor.SortFeldForm().nrs;
    for (std::size_t c = 0; c < nrs.size(); ++c) EXPECT_EQ(after[r][c], before[r][static_cast<std::size_t>(nrs[c])]);
  }
  EXPECT_EQ(Refreshes, 1);
}

TEST_F(TStructureEditorTest, ConfirmingTheOrderUnchangedRebuildsTheSameTable) {
  const TRows before = Rows(Dbf1);
  TStructureEditor editor(Context);
  Dialogs.DialogAnswer = [](QDialog&) { return int(QDialog::Accepted); };
  editor.Felderumsortieren1Click();
  EXPECT_TRUE(Exists("customers0.dbf"));
  EXPECT_EQ(Rows(Dbf1), before);
}

TEST_F(TStructureEditorTest, RenamingKeepsRefusedNames) {
  std::vector<QString> shown;
  // NAME gets a new name; VORNAME an empty one; ANREDE the name FIRMA already has.
  AnswerGrid({{1, QStringLiteral("Nachname")}, {2, QStringLiteral("  ")}, {3, QStringLiteral("firma")}}, &shown);
  TStructureEditor editor(Context);
  editor.Felderumbennen1Click();

  EXPECT_EQ(shown[1], QStringLiteral("NAME|NAME"));
  const std::vector<std::string> names = FieldNames(Dbf1);
  EXPECT_EQ(names[0], "FIRMA");
  EXPECT_EQ(names[1], "NACHNAME");
  EXPECT_EQ(names[2], "VORNAME");
  EXPECT_EQ(names[3], "ANREDE");
  EXPECT_EQ(Dbf1.FieldByName("Nachname").AsString(), Rows(Dbf1).back()[1]);
  EXPECT_EQ(Clears, 1);
  EXPECT_EQ(Refreshes, 1);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_TRUE(Dialogs.Messages[0].Text.contains(
      QStringLiteral("Der Name \"firma\" wird schon von einem anderen Feld verwendet; das Feld \"ANREDE\" behält "
                     "seinen Namen.")))
      << Dialogs.AllTexts().toStdString();

  // Cancelled: nothing changes, the panel is bound again all the same.
  AnswerGrid({{1, QStringLiteral("Other")}}, nullptr, QDialog::Rejected);
  editor.Felderumbennen1Click();
  EXPECT_EQ(FieldNames(Dbf1)[1], "NACHNAME");
  EXPECT_EQ(Clears, 2);
  EXPECT_EQ(Refreshes, 2);
}

TEST_F(TStructureEditorTest, NumberColumnsKeepTheirWidthAndDecimalsThroughEveryChange) {
  Dbf1.Close();
  std::filesystem::remove(Path("customers.dbt"));
  Dbf1.FieldDefs().Clear();
  Dbf1.FieldDefs().Add("Firma", ftString, 30);
  Dbf1.FieldDefs().Add("Betrag", ftFloat, 10).SetPrecision(2);
  Dbf1.FieldDefs().Add("Anzahl", ftInteger, 5);
  Dbf1.FieldDefs().Add("Gross", ftLargeint, 15);
  Dbf1.FieldDefs().Add("Datum", ftDate);
  Dbf1.CreateTable();
  Dbf1.Open();
  AddCustomer({"Acme", "1234.56", "42", "123456789012"});
  const TRows before = Rows(Dbf1);
  // Letter, width and decimals of each column as the table file holds them.
  const auto structure = [this] {
    std::vector<std::string> columns;
    for (int i = 0; i < Dbf1.DbfFieldDefs()->Count(); ++i) {
      const TDbfFieldDef& def = *Dbf1.DbfFieldDefs()->Items(i);
      columns.push_back(def.FieldName() + ":" + def.NativeFieldType() + ":" + std::to_string(def.Size()) + "," +
                        std::to_string(def.Precision()));
    }
    return columns;
  };
  const std::vector<std::string> expected = {"FIRMA:C:30,0", "BETRAG:N:10,2", "ANZAHL:N:5,0", "GROSS:N:15,0",
                                             "DATUM:D:8,0"};
  ASSERT_EQ(structure(), expected);

  TStructureEditor editor(Context);
  const struct {
    const char* change;
    std::function<void()> run;
  } changes[] = {
      {"add a column",
       [&] {
         AnswerAddField(QStringLiteral("Extra"), 5, false);
         editor.Feldhinzufgen1Click();
       }},
      {"lengths confirmed as shown", [&] { AnswerGrid({}); editor.Feldlngenbearbeiten1Click(); }},
      {"order confirmed", [&] {
         Dialogs.DialogAnswer = [](QDialog&) { return int(QDialog::Accepted); };
         editor.Felderumsortieren1Click();
       }},
      {"names confirmed", [&] { AnswerGrid({}); editor.Felderumbennen1Click(); }},
      {"delete the added column", [&] {
         Dialogs.MessageAnswers = {QMessageBox::Yes};
         editor.LetztesFeldlschen1Click();
       }},
  };
  for (const auto& change : changes) {
    change.run();
    std::vector<std::string> columns = structure();
    if (columns.size() == expected.size() + 1) {
      EXPECT_EQ(columns.back(), "EXTRA:C:5,0") << change.change;
      columns.pop_back();
    }
    EXPECT_EQ(columns, expected) << change.change;
    TRows rows = Rows(Dbf1);
    for (auto& row : rows) row.resize(before[0].size());
    EXPECT_EQ(rows, before) << change.change;
  }
  // Only the delete question was asked: nothing was adjusted.
  ASSERT_EQ(Dialogs.Messages.size(), 1u) << Dialogs.AllTexts().toStdString();
  EXPECT_EQ(Dialogs.Messages[0].Caption, QStringLiteral("Feld löschen"));
}

TEST(FieldNameRule, LettersDigitsAndUnderscoreFromALetterUpToTen) {
  const struct {
    const char* name;
    bool usable;
  } cases[] = {
      {"Email", true},       {"E_Mail", true},   {"Tel2", true},        {"A", true},
      {"Abcdefghij", true},  {"E-Mail", false},  {"Abcdefghijk", false}, {"", false},
      {"2Tel", false},       {"_Tel", false},    {"Stra\xDF" "e", false}, {"Kunden Nr", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsUsableFieldName(c.name), c.usable) << c.name;
}

TEST_F(TStructureEditorTest, AnUnusableNameIsSaidAndTheDialogComesBackWithIt) {
  TStructureEditor editor(Context);
  std::vector<QString> offered;
  // The user types E-Mail, is told, finds it still in the box, corrects it.
  Dialogs.DialogAnswer = [&offered](QDialog& dialog) {
    auto& form = dynamic_cast<TNeueFelderForm&>(dialog);
    offered.push_back(form.Edit1->text());
    form.Edit1->setText(offered.size() == 1 ? QStringLiteral("E-Mail") : QStringLiteral("E_Mail"));
    return int(QDialog::Accepted);
  };
  editor.Feldhinzufgen1Click();
  EXPECT_EQ(offered, (std::vector<QString>{QString(), QStringLiteral("E-Mail")}));
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Critical);
  EXPECT_EQ(Dialogs.Messages[0].Text,
            QStringLiteral("Der Feldname \"E-Mail\" ist nicht möglich. Feldnamen bestehen aus Buchstaben (A bis Z, "
                           "ohne Umlaute), Ziffern und dem Unterstrich, beginnen mit einem Buchstaben und haben "
                           "höchstens 10 Zeichen, zum Beispiel \"E_MAIL\"."));
  ASSERT_EQ(Dbf1.FieldCount(), 15);
  EXPECT_EQ(Dbf1.Fields(14).FieldName(), "E_MAIL");

  // Renaming: every unusable name is listed; cancelling then changes nothing.
  Dialogs.Messages.clear();
  int shown = 0;
  Dialogs.DialogAnswer = [&shown](QDialog& dialog) {
    auto& form = dynamic_cast<TFeldLangeForm&>(dialog);
    if (++shown > 1) return int(QDialog::Rejected);
    form.SetCell(1, 1, QStringLiteral("Nach-Name"));
    form.SetCell(6, 1, QStringLiteral("Wohnort"));
    form.SetCell(7, 1, QStringLiteral("Landeskennzeichen"));
    return int(QDialog::Accepted);
  };
  editor.Felderumbennen1Click();
  EXPECT_EQ(shown, 2);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  EXPECT_TRUE(Dialogs.Messages[0].Text.endsWith(QStringLiteral("\n\u201ENach-Name\u201C\n\u201ELandeskennzeichen\u201C")))
      << Dialogs.AllTexts().toStdString();
  EXPECT_EQ(FieldNames(Dbf1)[1], "NAME");
  EXPECT_EQ(FieldNames(Dbf1)[6], "ORT");
  EXPECT_FALSE(Exists("temp.dbf"));
}

TEST_F(TStructureEditorTest, TheUserHearsWhatTheTableMadeOfLengths) {
  TStructureEditor editor(Context);
  // ORT asks for more than a text column holds, PLZ for nothing.
  AnswerGrid({{6, QStringLiteral("300")}, {5, QStringLiteral("0")}});
  editor.Feldlngenbearbeiten1Click();
  EXPECT_EQ(Dbf1.FieldByName("ORT").Size(), 255);
  EXPECT_EQ(Dbf1.FieldByName("PLZ").Size(), 10);
  ASSERT_EQ(Dialogs.Messages.size(), 1u);
  const QString text = Dialogs.Messages[0].Text;
  EXPECT_TRUE(text.contains(QStringLiteral("\"0\" ist keine mögliche Länge für das Feld \"PLZ\"; es behält die Länge 10.")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Die Länge 300 ist für das Feld \"ORT\" nicht möglich; das Feld hat jetzt die "
                                           "Länge 255.")))
      << text.toStdString();
  EXPECT_EQ(Rows(Dbf1)[0][6], "Berlin");
}

TEST_F(TStructureEditorTest, BoundControlsStayQuietWhileTheRecordsAreCopied) {
  for (int i = 0; i < 200; ++i) AddCustomer({"Firma " + std::to_string(i)});
  TDataSource source(&Dbf1);
  TDBComboBox company(Dialogs);
  company.SetDataSource(&source);
  company.SetDataField("FIRMA");
  Dbf1.First();
  QStringList shown;
  QObject::connect(&company, &QComboBox::editTextChanged, [&shown](const QString& text) { shown << text; });
  TStructureEditor editor(Context);
  AnswerAddField(QStringLiteral("Extra"), 5, false);
  editor.Feldhinzufgen1Click();
  ASSERT_EQ(Dbf1.RecordCount(), 202);
  // The box shows no record of the copy, only its own record once more at the copy's end,
  // empty while the table is closed and the first record once it is open.
  EXPECT_LE(shown.size(), 6) << shown.join(QLatin1Char('|')).toStdString();
  for (const QString& text : shown) EXPECT_TRUE(text.isEmpty() || text == QStringLiteral("Acme GmbH")) << text.toStdString();
}

TEST_F(TStructureEditorTest, ASearchInForceDoesNotReduceTheRecordsCopied) {
  Dbf1.OnFilterRecord = [](TDataSet& table, bool& accept) { accept = table.Fields(1).AsString() == "Meier"; };
  Dbf1.SetFiltered(true);
  ASSERT_EQ(Rows(Dbf1).size(), 1u);
  TStructureEditor editor(Context);
  AnswerAddField(QStringLiteral("Extra"), 5, false);
  editor.Feldhinzufgen1Click();
  EXPECT_TRUE(Dbf1.Filtered());
  Dbf1.SetFiltered(false);
  EXPECT_EQ(Rows(Dbf1).size(), 2u);
}

// Another program's changes after the copy would land in the old files, the backup: while it
// has the table open, the columns stay as they are; once it is gone, the change goes through
// and the table is shared again.
TEST_F(TStructureEditorTest, AnotherProgramWithTheTableOpenKeepsTheColumnsUnchanged) {
  const TRows before = Rows(Dbf1);
  TStructureEditor editor(Context);
  {
    TDbfDataSet other;
    other.SetFilePath(FFolder);
    other.SetTableName("customers.dbf");
    other.Open();
    AnswerAddField(QStringLiteral("Extra"), 5, false);
    editor.Feldhinzufgen1Click();
    ASSERT_EQ(Dialogs.Messages.size(), 1u);
    EXPECT_EQ(Dialogs.Messages[0].Text.toStdString(), kTableInUse);
    EXPECT_EQ(Dialogs.Messages[0].Icon, QMessageBox::Critical);
    EXPECT_FALSE(Dialogs.Messages[0].UnderProgress);
    EXPECT_TRUE(Dbf1.Active());
    EXPECT_EQ(Dbf1.FieldCount(), 14);
    EXPECT_EQ(Rows(Dbf1), before);
    EXPECT_FALSE(Exists("temp.dbf"));
    // The other program goes on working on the same table.
    other.Last();
    other.Edit();
    other.FieldByName("ORT").SetAsString("Bremen");
    other.Post();
  }
  AnswerAddField(QStringLiteral("Extra"), 5, false);
  editor.Feldhinzufgen1Click();
  EXPECT_EQ(Dbf1.FieldCount(), 15);
  Dbf1.Last();
  EXPECT_EQ(Dbf1.FieldByName("ORT").AsString(), "Bremen");
  TDbfDataSet later;
  later.SetFilePath(FFolder);
  later.SetTableName("customers.dbf");
  EXPECT_NO_THROW(later.Open());
}

TEST_F(TStructureEditorTest, AFailureBeforeTheSwapLeavesTheTableAsItWas) {
  const TRows before = Rows(Dbf1);
  // The scratch table is made, then something fails (a full disk, say).
  Context.CreateScratchTable = [this] {
    Dbf2.CreateTable();
    throw EDatabaseError("disk full");
  };
  TStructureEditor editor(Context);
  AnswerAddField(QStringLiteral("Extra"), 5, false);
  EXPECT_THROW(editor.Feldhinzufgen1Click(), EDatabaseError);
  EXPECT_TRUE(Dbf1.Active());
  EXPECT_EQ(Rows(Dbf1), before);
  EXPECT_FALSE(Exists("customers0.dbf"));
  EXPECT_FALSE(Exists("temp.dbf"));
  EXPECT_FALSE(Dbf2.Active());
}

// A rename (or replace, or link) of the switch-over fails at every step in turn; the user hears
// of it, and the table then opens with every record of the old table or of the new one, memos
// matching, whatever the switch-over had done. Also where the folder's file system has no hard
// links (the backup is then a copy).
TEST_F(TStructureEditorTest, AFailedRenameAtAnyStepLeavesTheOldOrTheNewTable) {
  const auto makeTable = [this] {
    Dbf1.Close();
    std::filesystem::remove_all(FFolder);
    std::filesystem::create_directory(FFolder);
    DefineDefaultColumns(Dbf1.FieldDefs());
    Dbf1.CreateTable();
    Dbf1.Open();
    AddSampleCustomers();
    AddCustomer({"Lang KG", "Lang", "", "", "", "", "", "", "", "", "", "", std::string(1500, 'L'), "K-3"});
    // The first memo outgrows its block and moves to the end of the memo file, while the new
    // table writes it first: a table paired with the other generation's memo file reads wrong.
    Dbf1.First();
    Dbf1.Edit();
    Dbf1.Fields(12).SetAsString(std::string(1200, 'M'));
    Dbf1.Post();
  };
  makeTable();
  const TRows before = Rows(Dbf1);
  TRows after = before;
  for (auto& row : after) row.push_back("");

  TStructureEditor editor(Context);
  std::set<std::string> outcomes;
  // Once only, or from then on (the reopening then cannot finish the switch-over either).
  for (const auto& [lasting, noLinks] : {std::pair{false, false}, {true, false}, {false, true}}) {
    for (std::int64_t step = 1;; ++step) {
      const std::string context =
          (lasting ? "from rename " : "rename ") + std::to_string(step) + (noLinks ? " without links" : "");
      makeTable();
      Dialogs.Messages.clear();
      TFaultFileLayer layer;
      bool struck = false;
      {
        os::TFileLayerScope scope(layer);
        layer.NoLinks = noLinks;
        if (lasting) {
          layer.OnStep = [&layer, step](std::int64_t) {
            if (layer.Renames() + 1 >= step) layer.FailRenames = true;
          };
        } else {
          layer.RenameFaultAt = step;
        }
        AnswerAddField(QStringLiteral("Extra"), 5, false);
        editor.Feldhinzufgen1Click();
        struck = layer.Renames() >= step;
        const QString texts = Dialogs.AllTexts();
        if (!struck) {
          EXPECT_TRUE(texts.isEmpty()) << context;
        } else if (!Dbf1.Active()) {
          EXPECT_TRUE(texts.contains(QStringLiteral("beim nächsten Öffnen"))) << context << texts.toStdString();
        } else if (Dbf1.FieldCount() == 14) {
          EXPECT_TRUE(texts.contains(QStringLiteral("unverändert"))) << context << texts.toStdString();
        } else {
          // Reopening the table finished the switch-over: the change is done.
          EXPECT_TRUE(texts.isEmpty()) << context << texts.toStdString();
        }
        Dbf1.Close();
      }
      Dbf1.Open();
      const TRows rows = Rows(Dbf1);
      EXPECT_TRUE(rows == before || rows == after) << context;
      outcomes.insert(rows == after ? "new" : "old");
      EXPECT_FALSE(Exists("customers.dbf.swap")) << context;
      EXPECT_FALSE(Exists("temp.dbf")) << context;
      EXPECT_FALSE(Exists("temp.dbt")) << context;
      if (rows == after) {
        TDbfDataSet backup;
        backup.SetFilePath(FFolder);
        backup.SetTableName("customers0.dbf");
        backup.Open();
        EXPECT_EQ(Rows(backup), before) << context;
      }
      if (!struck) break;
    }
  }
  EXPECT_EQ(outcomes, (std::set<std::string>{"old", "new"}));
}

}  // namespace
