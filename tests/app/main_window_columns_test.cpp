// Column changes, CSV transfer and printing reached through the main window's menu.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

#include "app/neues_feld_form.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "tests/app/main_window_fixture.h"

namespace {

// Walks the table from the first record to Eof and copies each field as text, so that two tables
// can be compared with ==. The walk moves the table's own cursor and leaves it at the end.
std::vector<std::vector<std::string>> Rows(TDataSet& table) {
  std::vector<std::vector<std::string>> rows;
  table.First();
  while (!table.Eof()) {
    rows.emplace_back();
    for (std::int32_t i = 0; i < table.FieldCount(); ++i) rows.back().push_back(table.Fields(i).AsString());
    table.Next();
  }
  return rows;
}

TEST(MainWindowColumns, AYesNoColumnBecomesTheFifteenthColumnWithACheckBoxInSlot14) {
  TMainWindowFixture fixture;
  TMainForm& window = fixture.Start();
  TDbfDataSet& table = *window.Dbf1;
  ASSERT_TRUE(table.Active()) << fixture.Dialogs.AllTexts().toStdString();
  ASSERT_EQ(table.FieldCount(), 14);
  table.Append();
  table.FieldByName("Firma").SetAsString("Acme GmbH");
  table.FieldByName("Mehr").SetAsString("Zeile 1\r\nZeile 2");
  table.Post();
  const auto before = Rows(table);

  // The answer must be in place before the menu entry is triggered, because the dialog is run
  // inside that call. The cast to a reference throws if another dialog turns up, so a wrong dialog
  // fails the test.
  fixture.Dialogs.DialogAnswer = [](QDialog& dialog) {
    auto& form = dynamic_cast<TNeueFelderForm&>(dialog);
    form.Edit1->setText(QStringLiteral("Aktiv"));
    form.CheckboxFeldRadio->setChecked(true);
    return int(QDialog::Accepted);
  };
  window.Feldhinzufgen1->trigger();

  ASSERT_TRUE(table.Active()) << fixture.Dialogs.AllTexts().toStdString();
  ASSERT_EQ(table.FieldCount(), 15);
  EXPECT_EQ(table.Fields(14).DataType(), ftBoolean);
  EXPECT_EQ(table.Fields(14).FieldName(), "AKTIV");
  // The memo column MEHR takes no slot, so slots lag behind columns after it: KUNDENNR is field 13
  // in slot 12, and the new AKTIV is field 14 in slot 13. Slot 14 stays empty.
  EXPECT_TRUE(window.SlotCheckBoxes[13]->isVisibleTo(&window));
  EXPECT_EQ(window.SlotCheckBoxes[13]->DataField(), "AKTIV");
  EXPECT_EQ(window.SlotCheckBoxes[13]->text(), QStringLiteral("Aktiv:"));
  EXPECT_FALSE(window.SlotEdits[13]->isVisibleTo(&window));
  EXPECT_FALSE(window.SlotCheckBoxes[14]->isVisibleTo(&window));

  // The previous table is kept as "customers0.dbf" with its memo file.
  TDbfDataSet backup;
  backup.SetFilePath(window.Dbf1->AbsolutePath());
  backup.SetTableName("customers0.dbf");
  backup.Open();
  EXPECT_EQ(backup.FieldCount(), 14);
  // The rows were read before the column was added, so the backup must hold the old data, memo
  // text included.
  EXPECT_EQ(Rows(backup), before);
}

TEST(MainWindowColumns, ExportAndImportThroughTheMenu) {
  TMainWindowFixture fixture;
  TMainForm& window = fixture.Start();
  TDbfDataSet& table = *window.Dbf1;
  ASSERT_TRUE(table.Active());
  table.Append();
  table.FieldByName("Name").SetAsString("Meier; Sohn");
  table.FieldByName("Mehr").SetAsString("a\r\nb");
  table.Post();
  const auto before = Rows(table);

  const QString csv = fixture.Root.filePath(QStringLiteral("kunden.csv"));
  // One answer serves both file dialogs, so the import reads the very file the export wrote.
  fixture.Dialogs.DialogAnswer = [csv](QDialog& dialog) {
    dynamic_cast<QFileDialog&>(dialog).selectFile(csv);
    return int(QDialog::Accepted);
  };
  window.ExportierenalsCSV1->trigger();
  window.ImportierenausCSVDatei1->trigger();
  const auto after = Rows(table);
  ASSERT_EQ(after.size(), 2u) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_EQ(after[0], before[0]);
  // Import appends and does not replace: one record becomes two. Both equal the original, so the
  // semicolon and the line break survived the CSV file.
  EXPECT_EQ(after[1], before[0]);
}

}  // namespace
