// The data-aware controls on a small dataset in memory.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/db/data_source.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_grid_model.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_rich_edit.h"
#include "tests/platform/db/mem_dataset.h"
#include "tests/platform/ui/scripted_dialogs.h"
#include "tests/platform/ui/type_text.h"

namespace {

// Customers with a town, a yes/no column and a note.
struct TCustomers {
  TMemDataSet DataSet;
  TDataSource Source{&DataSet};
  TScriptedDialogs Dialogs;

  explicit TCustomers(int count) {
    DataSet.FieldDefs().Add("ORT", ftString, 20);
    DataSet.FieldDefs().Add("VIP", ftBoolean);
    DataSet.FieldDefs().Add("MEHR", ftMemo);
    DataSet.Open();
    for (int i = 1; i <= count; ++i) {
      DataSet.Append();
      DataSet.FieldByName("ORT").SetAsString("Ort " + std::to_string(i));
      DataSet.FieldByName("VIP").SetAsBoolean(i % 2 == 0);
      DataSet.Post();
    }
    DataSet.First();
  }
  std::string Town() const { return DataSet.FieldByName("ORT").AsString(); }
};

QString Cell(const TDBGrid& grid, int row, int column) {
  return grid.Model()->data(grid.Model()->index(row, column)).toString();
}

TEST(DBGrid, ShowsOnlyTheWindowAroundTheCurrentRecordAndScrollsTheDataset) {
  TCustomers customers(1000);
  TDBGrid grid(customers.Dialogs);
  grid.resize(400, 300);
  grid.SetDataSource(&customers.Source);
  grid.show();
  QApplication::processEvents();
  customers.DataSet.GetRecordCalls = 0;
  customers.DataSet.First();

  const int rows = grid.VisibleRows();
  ASSERT_GT(rows, 3);
  EXPECT_LT(rows, 40);
  EXPECT_EQ(grid.Model()->rowCount(), rows);
  // Opening the window reads about as many records as it shows, not the table.
  EXPECT_LT(customers.DataSet.GetRecordCalls, 3 * rows);
  ASSERT_EQ(grid.Model()->columnCount(), 3);
  EXPECT_EQ(grid.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ORT"));
  EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("Ort 1"));
  EXPECT_EQ(Cell(grid, 1, 1), QStringLiteral("True"));
  EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("(Memo)"));

  QTest::keyClick(grid.View(), Qt::Key_Down);
  EXPECT_EQ(customers.Town(), "Ort 2");
  EXPECT_EQ(grid.View()->currentIndex().row(), 1);
  QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(customers.Town(), "Ort 1000");
  EXPECT_EQ(Cell(grid, grid.View()->currentIndex().row(), 0), QStringLiteral("Ort 1000"));
  EXPECT_EQ(grid.ScrollBar()->value(), grid.ScrollBar()->maximum());
  QTest::keyClick(grid.View(), Qt::Key_PageUp);
  EXPECT_EQ(customers.Town(), "Ort " + std::to_string(1000 - (rows - 1)));

  // A click on another row makes its record current.
  const QModelIndex top = grid.Model()->index(0, 0);
  grid.View()->setCurrentIndex(top);
  EXPECT_EQ(QString::fromStdString(customers.Town()), Cell(grid, 0, 0));
}

TEST(DBGrid, TitleClickTellsTheFieldNameAndEditingACellWritesTheField) {
  TCustomers customers(3);
  TDBGrid grid(customers.Dialogs);
  grid.resize(400, 200);
  grid.SetDataSource(&customers.Source);
  QSignalSpy titles(&grid, &TDBGrid::TitleClick);
  emit grid.View()->horizontalHeader()->sectionClicked(1);
  ASSERT_EQ(titles.size(), 1);
  EXPECT_EQ(titles.at(0).at(0).toString(), QStringLiteral("VIP"));

  ASSERT_TRUE(grid.Model()->flags(grid.Model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
  EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(0, 2)).testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(grid.Model()->setData(grid.Model()->index(0, 0), QStringLiteral("Köln")));
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
  customers.DataSet.Post();
  customers.DataSet.First();
  EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("Köln"));
}

TEST(DBNavigator, ButtonsCarryTheirHintsAndFollowTheState) {
  TCustomers customers(2);
  TDBNavigator navigator(customers.Dialogs);
  navigator.SetDataSource(&customers.Source);
  const char* hints[] = {"Erster Datensatz", "Vorheriger Datensatz", "Nächster Datensatz", "Letzter Datensatz",
                         "Datensatz einfügen", "Datensatz löschen", "Datensatz bearbeiten",
                         "Geänderte Datensatz speichern", "Abbrechen, Änderungen verwerfen", "Daten aktuallisieren"};
  for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
    EXPECT_EQ(navigator.Button(static_cast<TDBNavigator::TNavigateBtn>(i))->toolTip(), QString::fromUtf8(hints[i]));
  }
  using B = TDBNavigator;
  EXPECT_FALSE(navigator.Button(B::nbFirst)->isEnabled());
  EXPECT_TRUE(navigator.Button(B::nbNext)->isEnabled());
  EXPECT_FALSE(navigator.Button(B::nbPost)->isEnabled());
  navigator.Button(B::nbLast)->click();
  EXPECT_EQ(customers.Town(), "Ort 2");
  EXPECT_FALSE(navigator.Button(B::nbNext)->isEnabled());
  navigator.Button(B::nbEdit)->click();
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
  EXPECT_TRUE(navigator.Button(B::nbPost)->isEnabled());
  EXPECT_FALSE(navigator.Button(B::nbEdit)->isEnabled());
  navigator.Button(B::nbCancel)->click();
  EXPECT_EQ(customers.DataSet.State(), dsBrowse);
}

TEST(DBNavigator, DeleteAsksFirstAndErrorsGoToTheErrorBox) {
  TCustomers customers(2);
  TDBNavigator navigator(customers.Dialogs);
  navigator.SetDataSource(&customers.Source);
  customers.Dialogs.MessageAnswers = {QMessageBox::Cancel, QMessageBox::Ok};
  navigator.Button(TDBNavigator::nbDelete)->click();
  EXPECT_EQ(customers.DataSet.Records.size(), 2u);
  navigator.Button(TDBNavigator::nbDelete)->click();
  EXPECT_EQ(customers.DataSet.Records.size(), 1u);
  ASSERT_EQ(customers.Dialogs.Messages.size(), 2u);
  EXPECT_EQ(customers.Dialogs.Messages[0].Text, QStringLiteral("Datensatz löschen?"));

  navigator.Button(TDBNavigator::nbEdit)->click();
  customers.DataSet.FieldByName("ORT").SetAsString("neu");
  customers.DataSet.FailNextPost = true;
  navigator.Button(TDBNavigator::nbPost)->click();
  ASSERT_EQ(customers.Dialogs.Messages.size(), 3u);
  EXPECT_EQ(customers.Dialogs.Messages[2].Icon, QMessageBox::Critical);
  EXPECT_EQ(customers.Dialogs.Messages[2].Text, QStringLiteral("Post refused"));
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
}

TEST(DBComboBox, ShowsTheFieldAndPostsWhatTheUserTyped) {
  TCustomers customers(2);
  TDBComboBox box(customers.Dialogs);
  box.SetDataSource(&customers.Source);
  box.SetDataField("ORT");
  EXPECT_EQ(box.currentText(), QStringLiteral("Ort 1"));
  EXPECT_EQ(box.lineEdit()->maxLength(), 20);
  box.SetItems({QStringLiteral("Berlin"), QStringLiteral("berlin")});
  EXPECT_EQ(box.count(), 2);
  EXPECT_EQ(box.currentText(), QStringLiteral("Ort 1"));

  box.lineEdit()->selectAll();
  TypeText(box.lineEdit(), QStringLiteral("Münster"));
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
  EXPECT_EQ(box.currentText(), QStringLiteral("Münster"));
  customers.DataSet.Post();
  EXPECT_EQ(customers.Town(), "M\xFCnster");  // the ANSI code page in the dataset
  customers.DataSet.Next();
  EXPECT_EQ(box.currentText(), QStringLiteral("Ort 2"));

  // Escape gives the typed text up; the record keeps its value.
  TypeText(box.lineEdit(), QStringLiteral("xyz"));
  QTest::keyClick(box.lineEdit(), Qt::Key_Escape);
  EXPECT_EQ(box.currentText(), QStringLiteral("Ort 2"));
  customers.DataSet.Post();
  EXPECT_EQ(customers.Town(), "Ort 2");

  box.SetDataField({});
  EXPECT_TRUE(box.currentText().isEmpty());
}

TEST(DBCheckBox, ClickWritesTrueOrFalse) {
  TCustomers customers(2);
  TDBCheckBox box(customers.Dialogs);
  box.SetDataSource(&customers.Source);
  box.SetDataField("VIP");
  EXPECT_FALSE(box.isChecked());
  box.click();
  EXPECT_TRUE(box.isChecked());
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
  EXPECT_EQ(customers.DataSet.FieldByName("VIP").AsString(), "True");
  customers.DataSet.Post();
  customers.DataSet.Next();
  EXPECT_TRUE(box.isChecked());
  box.click();
  EXPECT_EQ(customers.DataSet.FieldByName("VIP").AsString(), "False");
}

TEST(DBRichEdit, ShowsTheMemoAndStoresLineBreaksAsCrLf) {
  TCustomers customers(1);
  customers.DataSet.Edit();
  customers.DataSet.FieldByName("MEHR").SetAsString("Zeile 1\r\nZeile 2");
  customers.DataSet.Post();
  TDBRichEdit memo(customers.Dialogs);
  memo.SetDataSource(&customers.Source);
  memo.SetDataField("MEHR");
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
  EXPECT_FALSE(memo.tabChangesFocus());

  memo.moveCursor(QTextCursor::End);
  QTest::keyClick(&memo, Qt::Key_Tab);
  TypeText(&memo, QStringLiteral("ä"));
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("Zeile 1\nZeile 2\tä"));
  customers.DataSet.Post();
  EXPECT_EQ(customers.DataSet.FieldByName("MEHR").AsString(), "Zeile 1\r\nZeile 2\t\xE4");
}

}  // namespace
