// The record commands: keys, the delete question, and taking the last deletion back whole.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/datensatz_drucken_form.h"
#include "app/last_deletion.h"
#include "app/print_commands.h"
#include "app/status_line.h"
#include "engine/dataset/dbf_dataset.h"
#include "platform/db/field.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_navigator.h"
#include "tests/app/main_window_fixture.h"

namespace {

// Pins the comparison that decides whether an undo may go ahead: the image remembered before the
// deletion starts with a blank flag, and the bytes now in the file must match it except for a
// leading '*'. With " abc" remembered only "*abc" passes; a changed byte, a shorter image or an
// empty one does not.
TEST(LastDeletion, RecallsOnlyTheRecordItDeleted) {
  TLastDeletion deletion;
  EXPECT_FALSE(deletion.StillDeleted("*abc"));
  // The image includes the flag byte in front, still blank here because it stands for the record
  // as it was before the deletion.
  deletion.Remember(7, " abc");
  EXPECT_TRUE(deletion.Available());
  EXPECT_EQ(deletion.RecNo(), 7);
  const struct {
    const char* File;
    bool Still;
  } cases[] = {
      {"*abc", true},   // marked, as deleted
      {" abc", false},  // recalled already (by another program)
      {"*abd", false},  // another record took its place (pack, column change)
      {"*ab", false},   {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(deletion.StillDeleted(c.File), c.Still) << c.File;
  deletion.Forget();
  EXPECT_FALSE(deletion.Available());
  EXPECT_FALSE(deletion.StillDeleted("*abc"));
}

const std::vector<std::pair<std::string, TFieldType>> Columns = {
    {"Firma", ftString}, {"Name", ftString}, {"Ort", ftString}, {"Mehr", ftMemo}};

// The byte of record `recNo`'s deletion flag as the file holds it.
char DeletionFlag(const QString& folder, int recNo) {
  // Reads the file directly instead of asking the dataset, so the tests see what was really
  // written to disk.
  QFile file(folder + QStringLiteral("customers.dbf"));
  if (!file.open(QIODevice::ReadOnly)) return '?';
  const QByteArray bytes = file.readAll();
  // The header holds both lengths as 16-bit numbers, low byte first: 0xA1 0x01 gives 161 + 256 =
  // 417. Without the casts a byte above 0x7F could turn negative and spoil the sum.
  const int header = static_cast<unsigned char>(bytes[8]) | static_cast<unsigned char>(bytes[9]) << 8;
  const int size = static_cast<unsigned char>(bytes[10]) | static_cast<unsigned char>(bytes[11]) << 8;
  // Record numbers start at 1 and the flag is the first byte of each record. With a header of 200
  // bytes and records of 50, the flag of record 3 is at 200 + 2 * 50 = 300.
  const qsizetype at = header + static_cast<qsizetype>(recNo - 1) * size;
  // A record past the end of the file yields '?', which matches neither ' ' nor '*', so a
  // comparison with either one fails.
  return at < bytes.size() ? bytes[at] : '?';
}

// Walks in the order in force and moves the cursor to the end; whatever depends on the current
// record has to be checked before calling it.
std::vector<std::string> Column(TDataSet& table, const char* field) {
  std::vector<std::string> values;
  for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field).AsString());
  return values;
}

// The label may be brought up to date by queued events, so these are processed before its text is
// read.
std::string Shown(TMainForm& window) {
  QApplication::processEvents();
  return window.StatusLine->Position()->text().toStdString();
}

TEST(RecordCommands, UndoBringsTheDeletedRecordBackWholeInItsOrder) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns,
                                  {{"A", "Zorn", "Bonn", "erste Zeile\r\nzweite Zeile"},
                                   {"B", "Adler", "Kiel", "Notiz B"},
                                   {"C", "Meier", "Ulm", ""}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDbfDataSet& customers = *window.Dbf1;
  // By name the order is Adler, Meier, Zorn, so the last row is record 1 of the file. Position and
  // record number differ on purpose: a mix-up of the two would show in the checks below.
  window.SortiertnachName1->trigger();
  EXPECT_FALSE(window.Rueckgaengig1->isEnabled());
  customers.Last();  // Zorn, record 1
  ASSERT_EQ(customers.FieldByName("Firma").AsString(), "A");

  // Entf in the grid asks first; Cancel keeps the record.
  window.DBGrid1->View()->setFocus();
  // The answers are used up in order: the first Entf is cancelled, the second confirmed.
  fixture.Dialogs.MessageAnswers = {QMessageBox::Cancel, QMessageBox::Ok};
  QTest::keyClick(window.DBGrid1->View(), Qt::Key_Delete);
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(fixture.Dialogs.Messages[0].Text, QStringLiteral("Datensatz löschen?"));
  EXPECT_EQ(DeletionFlag(fixture.UserFolder(), 1), ' ');
  QTest::keyClick(window.DBGrid1->View(), Qt::Key_Delete);
  EXPECT_EQ(fixture.Dialogs.Messages.size(), 2u);
  EXPECT_EQ(DeletionFlag(fixture.UserFolder(), 1), '*');
  EXPECT_EQ(Column(customers, "Name"), (std::vector<std::string>{"Adler", "Meier"}));
  // The walk in Column ran to the end, so the cursor stands on Meier, the second of the two
  // records left.
  EXPECT_EQ(Shown(window), "Datensatz 2 von 2");
  EXPECT_TRUE(window.Rueckgaengig1->isEnabled());

  // Moves away from where the deletion happened, so the undo has to find the record by itself.
  customers.First();
  window.Rueckgaengig1->trigger();
  // Two line breaks match the two delete questions, so the undo itself put up no message.
  EXPECT_TRUE(fixture.Dialogs.AllTexts().count(QLatin1Char('\n')) == 2) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_EQ(DeletionFlag(fixture.UserFolder(), 1), ' ');
  // Current again, with its note, in its place of the order (its key is in the index again).
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "A");
  EXPECT_EQ(customers.FieldByName("Mehr").AsString(), "erste Zeile\r\nzweite Zeile");
  EXPECT_EQ(Shown(window), "Datensatz 3 von 3");
  EXPECT_FALSE(window.Rueckgaengig1->isEnabled());
  EXPECT_EQ(Column(customers, "Name"), (std::vector<std::string>{"Adler", "Meier", "Zorn"}));
  EXPECT_TRUE(customers.SearchKeyPChar("Zorn", stEqual));
  // In file order Zorn comes first again: the old record was unmarked in place, not appended as a
  // copy.
  window.Unsortiert1->trigger();
  EXPECT_EQ(Column(customers, "Name"), (std::vector<std::string>{"Zorn", "Adler", "Meier"}));
}

TEST(RecordCommands, AnUndoAfterTheTableWasRebuiltIsRefusedWithAWord) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"A", "Zorn"}, {"B", "Adler"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDbfDataSet& customers = *window.Dbf1;
  customers.First();
  // Without the question the refusal is the only message of this test, which the count of 1 below
  // relies on.
  window.DBNavigator1->ConfirmDelete = false;
  window.DBNavigator1->BtnClick(TDBNavigator::nbDelete);
  EXPECT_EQ(DeletionFlag(fixture.UserFolder(), 1), '*');
  // Another program packs the table: record 1 is now B.
  customers.Close();
  // Packing rewrites the whole table and needs it exclusively. The mode is changed while the table
  // is closed and takes effect with the next Open; afterwards the table is opened shared again.
  customers.SetExclusive(true);
  customers.Open();
  customers.PackTable();
  customers.Close();
  customers.SetExclusive(false);
  customers.Open();
  // Record 1 now holds B with a blank flag, so it does not match the remembered image of A, and
  // recalling by number alone would hit the wrong customer.
  window.Rueckgaengig1->trigger();
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u) << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_TRUE(fixture.Dialogs.Messages[0].Text.startsWith(
      QStringLiteral("Der zuletzt gelöschte Datensatz lässt sich nicht zurückholen: die Tabelle \"%1customers.dbf\"")
          .arg(fixture.UserFolder())))
      << fixture.Dialogs.AllTexts().toStdString();
  EXPECT_EQ(Column(customers, "Firma"), std::vector<std::string>{"B"});
  // A refused undo also gives up the remembered deletion, so the command is not offered again.
  EXPECT_FALSE(window.Rueckgaengig1->isEnabled());
}

TEST(RecordCommands, KeysActAsTheNavigatorAndTheGridIsOneTabStop) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), Columns, {{"A", "Zorn"}, {"B", "Adler"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  // Qt reports a focus widget only for the active window, so the focus checks below depend on
  // this.
  QApplication::setActiveWindow(&window);
  TDbfDataSet& customers = *window.Dbf1;

  QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), window.FilterEd);

  QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(customers.State(), dsInsert);
  // Depending on how the combo box passes on its focus, either the box or its inner line edit
  // holds it; both count.
  EXPECT_TRUE(window.SlotEdits[0]->hasFocus() || window.SlotEdits[0]->lineEdit()->hasFocus());
  QTest::keyClicks(window.SlotEdits[0]->lineEdit(), QStringLiteral("Neu GmbH"));
  QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(customers.State(), dsBrowse);
  EXPECT_EQ(customers.PhysicalRecordCount(), 3);
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "Neu GmbH");

  // Esc where no box takes it gives the changes up.
  customers.Edit();
  // Changed through the dataset and not typed into a box, so no input box has a use for the Esc
  // that follows.
  customers.FieldByName("Firma").SetAsString("anders");
  window.DBGrid1->View()->setFocus();
  QTest::keyClick(window.DBGrid1->View(), Qt::Key_Escape);
  EXPECT_EQ(customers.State(), dsBrowse);
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "Neu GmbH");

  // Tab leaves the grid instead of walking its cells; the grid itself is one stop.
  EXPECT_FALSE(window.DBGrid1->View()->tabKeyNavigation());
  // A scroll bar that took the focus would be a second Tab stop beside the grid.
  EXPECT_EQ(window.DBGrid1->ScrollBar()->focusPolicy(), Qt::NoFocus);
  window.DBGrid1->View()->setFocus();
  // Kept for comparison: a Tab that walked the cells would change the current index.
  const QModelIndex before = window.DBGrid1->View()->currentIndex();
  QTest::keyClick(window.DBGrid1->View(), Qt::Key_Tab);
  EXPECT_FALSE(window.DBGrid1->View()->hasFocus());
  EXPECT_EQ(window.DBGrid1->View()->currentIndex(), before);
  EXPECT_TRUE(fixture.Dialogs.Messages.empty()) << fixture.Dialogs.AllTexts().toStdString();
}

TEST(PrintFontSize, IsKeptInTheSettingsWithEightPointsAsTheDefault) {
  TMainWindowFixture fixture;
  TMainForm& first = fixture.Start();
  EXPECT_EQ(first.PrintCommands->DruckeForm().FontSize(), 8);
  first.PrintCommands->DruckeForm().SchriftgroesseEd->setValue(12);
  fixture.Stop();
  // Read only after Stop, when the first window has put its settings away.
  EXPECT_EQ(QSettings(fixture.IniFile(), QSettings::IniFormat).value(QStringLiteral("TMainForm/RichEdit1_FontSize")).toString(),
            QStringLiteral("12"));
  EXPECT_EQ(fixture.Start().PrintCommands->DruckeForm().FontSize(), 12);
  fixture.Stop();
  // What a hand could write there: text leaves the default, a size beyond the choice is brought in.
  const struct {
    const char* Stored;
    int Size;
  } cases[] = {{"abc", 8}, {"99", TDruckeForm::kMaxFontSize}, {"-3", TDruckeForm::kMinFontSize}, {"10", 10}};
  for (const auto& c : cases) {
    // The temporary QSettings writes its value to the file when it is destroyed at the end of this
    // statement, so the window started next reads it.
    QSettings(fixture.IniFile(), QSettings::IniFormat).setValue(QStringLiteral("TMainForm/RichEdit1_FontSize"), c.Stored);
    EXPECT_EQ(fixture.Start().PrintCommands->DruckeForm().FontSize(), c.Size) << c.Stored;
    // Destroys this round's window, so the next value is stored while none is open.
    fixture.Window.reset();
  }
}

}  // namespace
