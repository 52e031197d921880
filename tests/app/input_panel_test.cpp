// The input panel's value-list boxes driven as a user does, with the table's bytes checked:
// focus, tabbing, the drop-down list and Enter change nothing; what is typed or picked is
// stored exactly as spelled.
#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_navigator.h"
#include "tests/app/main_window_fixture.h"
#include "tests/platform/ui/type_text.h"

namespace {

// The order matters: Ort is the fifth column, which SetUp finds again as slot 4 and fills as the
// fifth value of each row.
const std::vector<std::pair<std::string, TFieldType>> Columns = {
    {"Firma", ftString}, {"Name", ftString}, {"Vorname", ftString}, {"Anrede", ftString}, {"Ort", ftString}};

// A file that cannot be opened gives an empty array.
QByteArray FileBytes(const QString& name) {
  QFile file(name);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads the towns through a dataset of its own, so the result shows what is in the file and not
// what the window holds in memory.
std::vector<std::string> Towns(const QString& folder) {
  TDbfDataSet table;
  table.SetFilePath(folder.toStdString());
  table.SetTableName("customers.dbf");
  table.Open();
  std::vector<std::string> towns;
  for (table.First(); !table.Eof(); table.Next()) towns.push_back(table.FieldByName("ORT").AsString());
  return towns;
}

// Starts the main window on a table of three records whose towns include two spellings of the same
// name, and keeps the box for the town at hand.
class TInputPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table has to be there before the window starts, which opens it.
    TMainWindowFixture::CreateTable(Fixture.UserFolder(), Columns,
                                    {{"A", "", "", "", "Berlin"}, {"B", "", "", "", "berlin"}, {"C", "", "", "", "Hamburg"}});
    TMainForm& window = Fixture.Start();
    ASSERT_TRUE(window.Dbf1->Active()) << Fixture.Dialogs.AllTexts().toStdString();
    window.activateWindow();
    // Key presses and focus checks need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Town = window.SlotEdits[4];
    ASSERT_EQ(Town->DataField(), "ORT");
    // Berlin and berlin are separate entries, which the tests on exact spelling depend on.
    ASSERT_EQ(Town->count(), 3);
    Button(TDBNavigator::nbFirst)->click();
    ASSERT_EQ(Town->currentText(), QStringLiteral("Berlin"));
  }

  QToolButton* Button(TDBNavigator::TNavigateBtn button) { return Fixture.Window->DBNavigator1->Button(button); }
  QString Table() const { return Fixture.UserFolder() + QStringLiteral("customers.dbf"); }
  // Checks the dataset's state and the navigator's buttons together, since both must agree that
  // nothing is being edited. The text only labels a failure.
  void ExpectBrowsing(const char* after) {
    EXPECT_EQ(Fixture.Window->Dbf1->State(), dsBrowse) << after;
    EXPECT_TRUE(Button(TDBNavigator::nbEdit)->isEnabled()) << after;
    EXPECT_FALSE(Button(TDBNavigator::nbPost)->isEnabled()) << after;
  }

  TMainWindowFixture Fixture;
  // Not owned here; null until SetUp has found the box in the running window.
  TDBComboBox* Town = nullptr;
};

TEST_F(TInputPanelTest, FocusTabbingTheListAndEnterChangeNothing) {
  const QByteArray before = FileBytes(Table());

  QTest::mouseClick(Town->lineEdit(), Qt::LeftButton);
  EXPECT_TRUE(Town->hasFocus());
  ExpectBrowsing("a click into the box");
  // The key goes to whatever has the focus at that moment, because each Tab moves it on.
  for (int i = 0; i < 4; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_FALSE(Town->hasFocus());
  ExpectBrowsing("tabbing through the boxes");

  Town->setFocus();
  Town->showPopup();
  Town->hidePopup();
  ExpectBrowsing("opening and closing the list");
  // Enter in an unchanged box must not start an edit either, although the same key confirms a
  // typed text in the other test.
  QTest::keyClick(Town->lineEdit(), Qt::Key_Return);
  ExpectBrowsing("Enter");
  EXPECT_EQ(Town->currentText(), QStringLiteral("Berlin"));

  Button(TDBNavigator::nbNext)->click();
  EXPECT_EQ(Town->currentText(), QStringLiteral("berlin"));
  Button(TDBNavigator::nbPrior)->click();
  ExpectBrowsing("moving to another record and back");
  // The window is stopped before the comparison, so anything it writes on closing counts as a
  // change too.
  Fixture.Stop();
  EXPECT_EQ(FileBytes(Table()), before);
}

TEST_F(TInputPanelTest, TypedAndPickedTextsAreStoredAsSpelled) {
  // Typing the value the field already holds: the record is written with the same bytes.
  const QByteArray before = FileBytes(Table());
  // Selecting everything first makes the typing replace the old text instead of adding to it.
  Town->lineEdit()->selectAll();
  TypeText(Town->lineEdit(), QStringLiteral("Berlin"));
  Button(TDBNavigator::nbPost)->click();
  ExpectBrowsing("posting");
  EXPECT_EQ(FileBytes(Table()).mid(32), before.mid(32));  // the header's date may move on

  // Each spelling typed is kept although the list holds the other one too; the third record's
  // town is picked from the list.
  Town->lineEdit()->selectAll();
  TypeText(Town->lineEdit(), QStringLiteral("berlin"));
  // Tab leaves the box, the moment at which the text could be swapped for the other spelling in
  // the list. The next record is confirmed with Enter to cover that way as well.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  Button(TDBNavigator::nbPost)->click();
  Button(TDBNavigator::nbNext)->click();
  Town->lineEdit()->selectAll();
  TypeText(Town->lineEdit(), QStringLiteral("Berlin"));
  QTest::keyClick(Town->lineEdit(), Qt::Key_Return);
  EXPECT_EQ(Town->currentText(), QStringLiteral("Berlin"));
  Button(TDBNavigator::nbPost)->click();
  Button(TDBNavigator::nbNext)->click();
  Town->showPopup();
  QAbstractItemView* list = Town->view();
  // Row 1 is the entry berlin. The rectangle is in viewport coordinates, so the click is sent to
  // the viewport and not to the list itself.
  const QRect picked = list->visualRect(list->model()->index(1, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, picked.center());
  EXPECT_EQ(Town->currentText(), QStringLiteral("berlin"));
  // Picking starts an edit but does not store it; that takes the post below.
  EXPECT_EQ(Fixture.Window->Dbf1->State(), dsEdit);
  Button(TDBNavigator::nbPost)->click();
  ExpectBrowsing("posting the pick");
  EXPECT_TRUE(Fixture.Dialogs.Messages.empty()) << Fixture.Dialogs.AllTexts().toStdString();
  Fixture.Stop();
  // The towns were Berlin, berlin and Hamburg: the first two have swapped spellings by typing, the
  // third comes from the list.
  EXPECT_EQ(Towns(Fixture.UserFolder()), (std::vector<std::string>{"berlin", "Berlin", "berlin"}));
}

}  // namespace
