// The data-aware controls on a small dataset in memory.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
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
#include "platform/ui/locale_number.h"
#include "tests/platform/db/mem_dataset.h"
#include "tests/platform/ui/scripted_dialogs.h"
#include "tests/platform/ui/type_text.h"

namespace {

// Customers with a town, a yes/no column and a note.
struct TCustomers {
  TMemDataSet DataSet;
  // Source keeps the address of DataSet, so DataSet has to be declared first: it is then built
  // earlier and destroyed later.
  TDataSource Source{&DataSet};
  TScriptedDialogs Dialogs;

  // Fills records "Ort 1" to "Ort count", with VIP true for the even ones and MEHR never set. It
  // ends on the first record, where the tests expect to start.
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
  // Reads the current record, so the tests use it to see where the dataset stands after a key, a
  // click or a button.
  std::string Town() const { return DataSet.FieldByName("ORT").AsString(); }
};

// The row counts from the top of the grid's window, not from the start of the table; after
// scrolling, row 0 can be any record.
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
  // Resetting the counter after the grid is up leaves only the reads caused by First() to be
  // counted.
  customers.DataSet.GetRecordCalls = 0;
  customers.DataSet.First();

  // The number of rows depends on font and style, so only a range is checked; later expectations
  // are computed from it.
  const int rows = grid.VisibleRows();
  ASSERT_GT(rows, 3);
  EXPECT_LT(rows, 40);
  // The model holds just the window: its row count is the visible rows, not the 1000 records.
  EXPECT_EQ(grid.Model()->rowCount(), rows);
  // Opening the window reads about as many records as it shows, not the table.
  EXPECT_LT(customers.DataSet.GetRecordCalls, 3 * rows);
  ASSERT_EQ(grid.Model()->columnCount(), 3);
  EXPECT_EQ(grid.Model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ORT"));
  EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("Ort 1"));
  EXPECT_EQ(Cell(grid, 1, 1), QStringLiteral("True"));
  EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("(Memo)"));

  // The second record is already in the window, so the dataset moves while the window stays and
  // the selection goes to row 1.
  QTest::keyClick(grid.View(), Qt::Key_Down);
  EXPECT_EQ(customers.Town(), "Ort 2");
  EXPECT_EQ(grid.View()->currentIndex().row(), 1);
  QTest::keyClick(grid.View(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(customers.Town(), "Ort 1000");
  EXPECT_EQ(Cell(grid, grid.View()->currentIndex().row(), 0), QStringLiteral("Ort 1000"));
  EXPECT_EQ(grid.ScrollBar()->value(), grid.ScrollBar()->maximum());
  // A page is one row less than the window, so one record stays in sight: with 10 rows, 1000 - 9
  // gives "Ort 991".
  QTest::keyClick(grid.View(), Qt::Key_PageUp);
  EXPECT_EQ(customers.Town(), "Ort " + std::to_string(1000 - (rows - 1)));

  // A click on another row makes its record current.
  const QModelIndex top = grid.Model()->index(0, 0);
  // The cell is read again after the move, so the check holds even if the window shifts when the
  // record becomes current.
  grid.View()->setCurrentIndex(top);
  EXPECT_EQ(QString::fromStdString(customers.Town()), Cell(grid, 0, 0));
}

TEST(DBGrid, TitleClickTellsTheFieldNameAndEditingACellWritesTheField) {
  TCustomers customers(3);
  TDBGrid grid(customers.Dialogs);
  grid.resize(400, 200);
  grid.SetDataSource(&customers.Source);
  QSignalSpy titles(&grid, &TDBGrid::TitleClick);
  // The header's signal is sent directly, which spares the test a pixel position. Section 1 must
  // come out as the field name VIP, not as a number.
  emit grid.View()->horizontalHeader()->sectionClicked(1);
  ASSERT_EQ(titles.size(), 1);
  EXPECT_EQ(titles.at(0).at(0).toString(), QStringLiteral("VIP"));

  ASSERT_TRUE(grid.Model()->flags(grid.Model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
  // The memo cell shows only the placeholder "(Memo)", so it must not be editable in place.
  EXPECT_FALSE(grid.Model()->flags(grid.Model()->index(0, 2)).testFlag(Qt::ItemIsEditable));
  EXPECT_TRUE(grid.Model()->setData(grid.Model()->index(0, 0), QStringLiteral("Köln")));
  // Writing a cell puts the dataset into edit state but does not post; the record is stored by the
  // separate Post below.
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
  customers.DataSet.Post();
  customers.DataSet.First();
  EXPECT_EQ(Cell(grid, 0, 0), QStringLiteral("Köln"));
}

TEST(DBNavigator, ButtonsCarryTheirHintsAndFollowTheState) {
  TCustomers customers(2);
  TDBNavigator navigator(customers.Dialogs);
  navigator.SetDataSource(&customers.Source);
  // The position in this list is the button's enumerator value, because the loop casts the index
  // to TNavigateBtn. A new or moved button needs its hint at the same place.
  const char* hints[] = {"Erster Datensatz", "Vorheriger Datensatz", "Nächster Datensatz", "Letzter Datensatz",
                         "Datensatz einfügen", "Datensatz löschen", "Datensatz bearbeiten",
                         "Geänderte Datensatz speichern", "Abbrechen, Änderungen verwerfen", "Daten aktuallisieren"};
  for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
    EXPECT_EQ(navigator.Button(static_cast<TDBNavigator::TNavigateBtn>(i))->toolTip(), QString::fromUtf8(hints[i]));
  }
  using B = TDBNavigator;
  // On the first record there is nothing before it, and in browse state there is nothing to post.
  EXPECT_FALSE(navigator.Button(B::nbFirst)->isEnabled());
  EXPECT_TRUE(navigator.Button(B::nbNext)->isEnabled());
  EXPECT_FALSE(navigator.Button(B::nbPost)->isEnabled());
  navigator.Button(B::nbLast)->click();
  EXPECT_EQ(customers.Town(), "Ort 2");
  // With two records, Last lands on the final one, so Next has to be disabled.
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
  // The answers are used up in order: the first click on delete is cancelled and leaves 2 records,
  // the second is confirmed and leaves 1.
  customers.Dialogs.MessageAnswers = {QMessageBox::Cancel, QMessageBox::Ok};
  navigator.Button(TDBNavigator::nbDelete)->click();
  EXPECT_EQ(customers.DataSet.Records.size(), 2u);
  navigator.Button(TDBNavigator::nbDelete)->click();
  EXPECT_EQ(customers.DataSet.Records.size(), 1u);
  ASSERT_EQ(customers.Dialogs.Messages.size(), 2u);
  EXPECT_EQ(customers.Dialogs.Messages[0].Text, QStringLiteral("Datensatz löschen?"));

  navigator.Button(TDBNavigator::nbEdit)->click();
  customers.DataSet.FieldByName("ORT").SetAsString("neu");
  // Makes the dataset refuse the next Post, so that the navigator has an error to report.
  customers.DataSet.FailNextPost = true;
  navigator.Button(TDBNavigator::nbPost)->click();
  ASSERT_EQ(customers.Dialogs.Messages.size(), 3u);
  // Index 2 is the third message, since the two delete questions came first.
  EXPECT_EQ(customers.Dialogs.Messages[2].Icon, QMessageBox::Critical);
  EXPECT_EQ(customers.Dialogs.Messages[2].Text, QStringLiteral("Die Datenbank meldet einen Fehler:\n\nPost refused"));
  // A refused Post leaves the dataset in edit state, so the user's input is not lost and can be
  // corrected.
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
}

TEST(DBComboBox, ShowsTheFieldAndPostsWhatTheUserTyped) {
  TCustomers customers(2);
  TDBComboBox box(customers.Dialogs);
  box.SetDataSource(&customers.Source);
  box.SetDataField("ORT");
  EXPECT_EQ(box.currentText(), QStringLiteral("Ort 1"));
  // The limit comes from the size of the ORT field, 20.
  EXPECT_EQ(box.lineEdit()->maxLength(), 20);
  // Entries that differ only in case both stay, and filling the list does not disturb the value
  // shown from the record.
  box.SetItems({QStringLiteral("Berlin"), QStringLiteral("berlin")});
  EXPECT_EQ(box.count(), 2);
  EXPECT_EQ(box.currentText(), QStringLiteral("Ort 1"));

  // Selecting everything makes the typing replace "Ort 1" instead of adding to it.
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
  // Posting after Escape shows that no typed text was still waiting to be written into the record.
  customers.DataSet.Post();
  EXPECT_EQ(customers.Town(), "Ort 2");

  // An empty field name unbinds the box, which must then drop the last record's text.
  box.SetDataField({});
  EXPECT_TRUE(box.currentText().isEmpty());
}

// Record 1 starts false and record 2 true, so the two clicks cover both directions. A click alone
// is enough to start editing.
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
  // The editor holds a plain line feed between lines, while the field keeps CR LF; the conversion
  // back is checked at the end.
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
  // Tab has to enter a tab character here rather than move the focus; the key press below relies
  // on it.
  EXPECT_FALSE(memo.tabChangesFocus());

  memo.moveCursor(QTextCursor::End);
  QTest::keyClick(&memo, Qt::Key_Tab);
  TypeText(&memo, QStringLiteral("ä"));
  EXPECT_EQ(customers.DataSet.State(), dsEdit);
  EXPECT_EQ(memo.toPlainText(), QStringLiteral("Zeile 1\nZeile 2\tä"));
  customers.DataSet.Post();
  // The whole text goes back with CR LF, and ä becomes the single byte E4 of the ANSI code page.
  EXPECT_EQ(customers.DataSet.FieldByName("MEHR").AsString(), "Zeile 1\r\nZeile 2\t\xE4");
}

// The user's locale for the time of a test.
class TLocaleScope {
 public:
  // FOld is default-constructed before this body runs and so captures the default locale that was
  // in force until now. Scopes have to end in reverse order of creation, which local variables do
  // by themselves.
  explicit TLocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
  ~TLocaleScope() { QLocale::setDefault(FOld); }
  TLocaleScope(const TLocaleScope&) = delete;
  TLocaleScope& operator=(const TLocaleScope&) = delete;

 private:
  QLocale FOld;
};

// Amounts and counts beside a town.
struct TOrders {
  TMemDataSet DataSet;
  TDataSource Source{&DataSet};
  TScriptedDialogs Dialogs;

  // Leaves one posted record as the current one. The date is given in the dataset's own text form,
  // year first, which does not depend on the user's locale.
  TOrders() {
    DataSet.FieldDefs().Add("ORT", ftString, 20);
    DataSet.FieldDefs().Add("BETRAG", ftFloat).SetPrecision(2);
    DataSet.FieldDefs().Add("ANZAHL", ftInteger);
    DataSet.FieldDefs().Add("DATUM", ftDate);
    DataSet.Open();
    DataSet.Append();
    DataSet.FieldByName("ORT").SetAsString("Bonn");
    DataSet.FieldByName("BETRAG").SetAsFloat(1234.5);
    DataSet.FieldByName("ANZAHL").SetAsInteger(-12345);
    DataSet.FieldByName("DATUM").SetAsString("2024-03-15");
    DataSet.Post();
    DataSet.First();
  }
};

TEST(DBGrid, NumberCellsShowAndTakeTheUsersLocaleWithGroupingOfAmounts) {
  const TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
  TOrders orders;
  TDBGrid grid(orders.Dialogs);
  grid.resize(400, 200);
  grid.SetDataSource(&orders.Source);
  // The precision of 2 set on the field definition pads 1234.5 to two decimals.
  EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("1.234,50"));
  // Whole numbers are counts, years or numbers of things: no grouping.
  EXPECT_EQ(Cell(grid, 0, 2), QStringLiteral("-12345"));
  TField& amount = orders.DataSet.FieldByName("BETRAG");
  TField& count = orders.DataSet.FieldByName("ANZAHL");

  // The stored value is what the field holds after the attempt. A refused entry therefore repeats
  // the last accepted one: 1234 after "1.234", and 12345 for "12,5" after "12.345". Reordering
  // rows changes what they must expect.
  const struct {
    const char* typed;
    int column;
    bool taken;
    double stored;
  } cases[] = {
      {"99,95", 1, true, 99.95},
      {" -0,5 ", 1, true, -0.5},
      {"7", 1, true, 7},
      {"1.234,50", 1, true, 1234.5},
      {"1234,5", 1, true, 1234.5},
      {"-12.345.678,9", 1, true, -12345678.9},
      {"1.234", 1, true, 1234},  // a thousand, as a German reads it
      {"1.5", 1, false, 1234},   // no grouping: neither a thousand nor a fraction is guessed
      {"12.34,5", 1, false, 1234},
      {"1,234.50", 1, false, 1234},
      {"1,2,3", 1, false, 1234},
      {"12a", 1, false, 1234},
      {"12.345", 2, true, 12345},
      {"12,5", 2, false, 12345},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so that an accepted entry means no message and a refused one exactly
    // one.
    orders.Dialogs.Messages.clear();
    grid.Model()->setData(grid.Model()->index(0, c.column), QString::fromUtf8(c.typed));
    EXPECT_DOUBLE_EQ((c.column == 1 ? amount : count).AsFloat(), c.stored) << c.typed;
    if (c.taken) {
      EXPECT_TRUE(orders.Dialogs.Messages.empty()) << c.typed << orders.Dialogs.AllTexts().toStdString();
    } else {
      ASSERT_EQ(orders.Dialogs.Messages.size(), 1u) << c.typed;
      // The example in the message follows the display rule of the column: amounts with grouping
      // and decimals, counts with neither.
      const QString example = c.column == 1 ? QStringLiteral("1.234,56") : QStringLiteral("1234");
      EXPECT_EQ(orders.Dialogs.Messages[0].Text,
                QStringLiteral("\u201E%1\u201C ist keine Zahl. Bitte geben Sie im Feld %2 eine Zahl wie %3 ein.")
                    .arg(QString::fromUtf8(c.typed).trimmed(), c.column == 1 ? QStringLiteral("BETRAG")
                                                                             : QStringLiteral("ANZAHL"),
                         example))
          << c.typed;
    }
  }
  grid.Model()->setData(grid.Model()->index(0, 2), QStringLiteral("42"));
  // An empty entry clears the field to null, not to 0, and the cell then shows nothing.
  grid.Model()->setData(grid.Model()->index(0, 1), QString());
  orders.DataSet.Post();
  // The dataset keeps its own format whatever the user's.
  EXPECT_EQ(orders.DataSet.FieldByName("ANZAHL").AsString(), "42");
  EXPECT_TRUE(amount.IsNull());
  EXPECT_EQ(Cell(grid, 0, 1), QString());

  // This scope lies inside the German one and ends before it. The grid was set up under German, so
  // the English form below shows that cells are formatted with the locale of the moment.
  const TLocaleScope english(QLocale(QLocale::English, QLocale::UnitedStates));
  orders.DataSet.Edit();
  amount.SetAsFloat(1234.5);
  orders.DataSet.Post();
  EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral("1,234.50"));
}

TEST(DBGrid, DateCellsShowAndTakeTheUsersForm) {
  const TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
  TOrders orders;
  TDBGrid grid(orders.Dialogs);
  grid.resize(500, 200);
  grid.SetDataSource(&orders.Source);
  TField& date = orders.DataSet.FieldByName("DATUM");
  EXPECT_EQ(Cell(grid, 0, 3), QStringLiteral("15.03.2024"));
  // Two-digit years land in different centuries: "3.4.25" is 2025 and "3.4.99" is 1999. The
  // dataset's own form is accepted as well, while 31.02. is refused instead of rolling over into
  // March.
  const struct {
    const char* typed;
    const char* stored;  // as the dataset writes it; empty: refused, the value stays
  } cases[] = {
      {"01.02.2025", "2025-02-01"}, {"1.2.2025", "2025-02-01"}, {" 3.4.25 ", "2025-04-03"},
      {"3.4.99", "1999-04-03"},     {"2023-12-31", "2023-12-31"}, {"31.02.2024", ""},
      {"15/03/2024", ""},           {"morgen", ""},
  };
  // Carries the last accepted value forward, so the three refused entries at the end must all
  // leave 2023-12-31 in place.
  std::string last = "2024-03-15";
  for (const auto& c : cases) {
    orders.Dialogs.Messages.clear();
    grid.Model()->setData(grid.Model()->index(0, 3), QString::fromUtf8(c.typed));
    if (*c.stored != '\0') last = c.stored;
    EXPECT_EQ(date.AsString(), last) << c.typed;
    if (*c.stored != '\0') {
      EXPECT_TRUE(orders.Dialogs.Messages.empty()) << c.typed << orders.Dialogs.AllTexts().toStdString();
    } else {
      ASSERT_EQ(orders.Dialogs.Messages.size(), 1u) << c.typed;
      EXPECT_EQ(orders.Dialogs.Messages[0].Text,
                QStringLiteral("\u201E%1\u201C ist kein Datum. Bitte geben Sie im Feld DATUM ein Datum wie 15.03.2024 ein.")
                    .arg(QString::fromUtf8(c.typed).trimmed()))
          << c.typed;
    }
  }
  // Clearing the cell makes the date null rather than counting as an unreadable date.
  grid.Model()->setData(grid.Model()->index(0, 3), QString());
  EXPECT_TRUE(date.IsNull());
  EXPECT_EQ(Cell(grid, 0, 3), QString());
}

TEST(DBGrid, CellEditorTakesNoMoreCharactersThanTheColumnHolds) {
  TOrders orders;
  TDBGrid grid(orders.Dialogs);
  grid.resize(400, 200);
  grid.SetDataSource(&orders.Source);
  grid.show();
  const QModelIndex town = grid.Model()->index(0, 0);
  grid.View()->setCurrentIndex(town);
  grid.View()->edit(town);
  // The view creates its editor as a child widget when editing starts, so it can only be found
  // after edit().
  auto* editor = grid.View()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->maxLength(), 20);
  // Without this the typing would join "Bonn", and only 16 more characters would fit into the 20.
  editor->selectAll();
  TypeText(editor, QString(30, QLatin1Char('x')));
  EXPECT_EQ(editor->text(), QString(20, QLatin1Char('x')));
  QTest::keyClick(editor, Qt::Key_Return);
  QApplication::processEvents();  // the view commits the editor's text from its event queue
  EXPECT_EQ(orders.DataSet.State(), dsEdit);
  EXPECT_EQ(orders.DataSet.FieldByName("ORT").AsString(), std::string(20, 'x'));
}

TEST(DBGrid, ColumnsFitTheirValuesWithinLimitsAndKeepTheWidthTheUserSet) {
  TCustomers customers(3);
  customers.DataSet.Edit();
  // The text is exactly 20 characters long and so fills the ORT field completely.
  customers.DataSet.FieldByName("ORT").SetAsString("Frankfurt am Main Sd");
  customers.DataSet.Post();
  TDBGrid grid(customers.Dialogs);
  grid.resize(600, 200);
  grid.SetDataSource(&customers.Source);
  grid.show();
  QApplication::processEvents();
  // Measured with the view's own font, so the bounds hold whatever font the machine uses.
  const QFontMetrics metrics(grid.View()->font());
  EXPECT_GE(grid.View()->columnWidth(0), metrics.horizontalAdvance(QStringLiteral("Frankfurt am Main Sd")));
  // A short column is as wide as its title, not as a long one.
  EXPECT_LT(grid.View()->columnWidth(1), grid.View()->columnWidth(0));
  EXPECT_GE(grid.View()->columnWidth(1), metrics.horizontalAdvance(QStringLiteral("False")));

  // Resizing a section from code counts as the user's doing, and only a column changed this way
  // appears in the stored text.
  grid.View()->horizontalHeader()->resizeSection(0, 55);
  EXPECT_EQ(grid.UserColumnWidths(), QStringLiteral("ORT=55"));
  // Reopening keeps it; a stored text brings it into another grid.
  customers.DataSet.Close();
  // Opening again must not fit the column to its values anew, or the user's 55 would be lost.
  customers.DataSet.Open();
  EXPECT_EQ(grid.View()->columnWidth(0), 55);
  TDBGrid other(customers.Dialogs);
  // The widths are set before there is a dataset and have to wait for the columns. GONE names no
  // field and "bad" carries no width; neither may keep ORT from getting its 77.
  other.SetUserColumnWidths(QStringLiteral("ORT=77,GONE=9,bad"));
  other.SetDataSource(&customers.Source);
  EXPECT_EQ(other.View()->columnWidth(0), 77);
}

TEST(DBComboBox, ALongValueShowsItsStart) {
  TCustomers customers(2);
  customers.DataSet.Edit();
  customers.DataSet.FieldByName("ORT").SetAsString("Frankfurt am Main Sd");
  customers.DataSet.Post();
  TDBComboBox box(customers.Dialogs);
  // At 60 pixels the box is too narrow for the 20 characters, so only a part of the value can
  // show.
  box.resize(60, 21);
  box.SetDataSource(&customers.Source);
  box.SetDataField("ORT");
  box.show();
  // Leaving the record and coming back makes the box load the long value while it is visible.
  customers.DataSet.Next();
  customers.DataSet.First();
  EXPECT_EQ(box.currentText(), QStringLiteral("Frankfurt am Main Sd"));
  // A line edit scrolls to keep its cursor in view; at position 0 the start of the text shows, at
  // the end it would be the tail.
  EXPECT_EQ(box.lineEdit()->cursorPosition(), 0);
}

TEST(DBRichEdit, WithoutAFieldTheEditorTakesNoTyping) {
  TCustomers customers(1);
  TDBRichEdit memo(customers.Dialogs);
  EXPECT_TRUE(memo.isReadOnly());
  memo.SetDataSource(&customers.Source);
  memo.SetDataField("MEHR");
  EXPECT_FALSE(memo.isReadOnly());
  // A field name the dataset does not have makes the editor read-only instead of raising an error.
  memo.SetDataField("FEHLT");
  EXPECT_TRUE(memo.isReadOnly());
  memo.SetDataField({});
  TypeText(&memo, QStringLiteral("x"));
  EXPECT_TRUE(memo.toPlainText().isEmpty());
  // Typing without a field must not even start an edit, so the dataset stays in browse state.
  EXPECT_EQ(customers.DataSet.State(), dsBrowse);
}

}  // namespace
