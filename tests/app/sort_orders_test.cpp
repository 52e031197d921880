// The "Sortieren" menu and the grid's title clicks over real customer tables.
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "app/default_customer_columns.h"
#include "app/neues_feld_form.h"
#include "app/title_sort.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/dataset/dbf_index_defs.h"
#include "app/structure_change_messages.h"
#include "platform/db/field.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_grid_model.h"
#include "tests/app/main_window_fixture.h"

namespace {

// Surnames in the order a German reader expects: umlauts beside their base letter, upper and
// lower case together. Byte order would put "Ärmel" and "Özdemir" last and "von Braun" after
// "Wagner".
const std::vector<std::string> OrderedSurnames = {"Abel", "\xC4rmel", "Becker", "\xD6zdemir", "Pabst",
                                                  "Vogel", "von Braun", "Wagner"};
// Together with the eight surnames this makes a table of 3008 customers.
constexpr int FillerCount = 3000;

// Padding to five digits makes text order equal number order: "Nummer 00002" comes before "Nummer
// 00010", while unpadded "2" would come after "10".
std::string Filler(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "Nummer %05d", n);
  return text;
}

// Surnames sorted by name, fillers (all between "Becker" and "Özdemir") in number order.
std::vector<std::string> ExpectedSurnameOrder() {
  std::vector<std::string> names(OrderedSurnames.begin(), OrderedSurnames.begin() + 3);
  for (int n = 1; n <= FillerCount; ++n) names.push_back(Filler(n));
  names.insert(names.end(), OrderedSurnames.begin() + 3, OrderedSurnames.end());
  return names;
}

// Leaves the cursor at the end of the table, so tests that care about the current customer check
// that first or call GoTo afterwards.
std::vector<std::string> Column(TDataSet& table, const char* field) {
  std::vector<std::string> values;
  for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field).AsString());
  return values;
}

// Stops on the first match in the order in force. FAIL needs a function returning void, and it
// leaves only this helper: the calling test runs on with the failure recorded.
void GoTo(TDataSet& table, const char* field, const std::string& value) {
  for (table.First(); !table.Eof(); table.Next()) {
    if (table.FieldByName(field).AsString() == value) return;
  }
  FAIL() << "no record with " << field << " = " << value;
}

std::vector<std::string> TagNames(TDbfDataSet& table) {
  std::vector<std::string> names;
  table.GetIndexNames(names);
  return names;
}

// The comparison is exact, so callers pass names in upper case, as the table's fields report them.
// A name without a column gives -1.
int GridColumn(TDBGrid& grid, const std::string& fieldName) {
  for (int i = 0; i < grid.Model()->columnCount(); ++i) {
    if (grid.Model()->ColumnField(i)->FieldName() == fieldName) return i;
  }
  return -1;
}

// The text the grid shows in its selected row for a column.
std::string SelectedCell(TDBGrid& grid, const std::string& fieldName) {
  const QModelIndex current = grid.View()->currentIndex();
  const QModelIndex cell = grid.Model()->index(current.row(), GridColumn(grid, fieldName));
  // Latin-1 turns the grid's Unicode text back into single bytes, so an umlaut compares equal to
  // the "\xD6" style literals.
  return grid.Model()->data(cell).toString().toLatin1().toStdString();
}

// Emits the header's signal directly, so the column need not be scrolled into view and no mouse
// position has to be worked out.
void ClickTitle(TDBGrid& grid, const std::string& fieldName) {
  emit grid.View()->horizontalHeader()->sectionClicked(GridColumn(grid, fieldName));
}

// The program started on a German user's customer table (driver 97, German Windows) holding
// customers in shuffled order; each has a unique customer number, the surname in Vorname too
// (to recognise the customer), and a company and a town running against the surname order.
class SortOrders : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<std::string> names = ExpectedSurnameOrder();
    // The fixed seed gives the same shuffle on every run, so a failure can be repeated.
    std::shuffle(names.begin(), names.end(), std::mt19937(7));
    QDir().mkpath(Fixture.UserFolder());
    TDbfDataSet table;
    table.SetFilePath(Fixture.UserFolder().toStdString());
    table.SetTableName("customers.dbf");
    table.SetTableLevel(4);
    // Level and language belong to the file being created, so both are set before CreateTable. The
    // language decides the collation that the name orders are checked against.
    table.SetLanguageID(97);
    for (const TDefaultColumn& column : DefaultColumns) table.FieldDefs().Add(column.Name, column.Kind, column.Length);
    table.CreateTable();
    table.Open();
    for (std::size_t i = 0; i < names.size(); ++i) {
      table.Append();
      table.FieldByName("Name").SetAsString(names[i]);
      table.FieldByName("Vorname").SetAsString(names[i]);
      // Numbers run from 100000 to 103007 in file order. All have six digits, so they also sort
      // correctly as text, and each identifies one customer.
      table.FieldByName("Kundennr").SetAsString(std::to_string(100000 + i));
      // Falls along the file: the first of 3008 records gets "Firma 13008", the last "Firma
      // 10001". Always five digits, so sorting as text gives the exact reverse of the file order;
      // the towns follow the same pattern.
      table.FieldByName("Firma").SetAsString("Firma " + std::to_string(names.size() - i + 10000));
      table.FieldByName("Ort").SetAsString("Ort " + std::to_string(names.size() - i + 10000));
      table.Post();
    }
    // Closed before the program starts, so the window opens a finished table that nobody else
    // holds.
    table.Close();
    ASSERT_TRUE(Fixture.Start().Dbf1->Active()) << Fixture.Dialogs.AllTexts().toStdString();
  }

  // Looks up the window on each call, so it follows a restart; it must not be used between Stop
  // and the next Start.
  TDbfDataSet& Table() { return *Fixture.Window->Dbf1; }
  QString MdxFile() const { return Fixture.UserFolder() + QStringLiteral("customers.mdx"); }

  TMainWindowFixture Fixture;
};

TEST_F(SortOrders, SortedByNameInTheTablesCollationKeepingTheCurrentCustomerAndSurvivingARestart) {
  TMainForm& window = *Fixture.Window;
  EXPECT_FALSE(QFile::exists(MdxFile())) << "no index until an order is chosen";
  GoTo(Table(), "Name", "Pabst");
  window.SortiertnachName1->trigger();
  EXPECT_TRUE(window.SortiertnachName1->isChecked());
  EXPECT_FALSE(window.Unsortiert1->isChecked());
  // Vorname carries a copy of the surname that sorting does not use, so it tells whether the same
  // customer is still current.
  EXPECT_EQ(Table().FieldByName("Vorname").AsString(), "Pabst");
  EXPECT_EQ(SelectedCell(*window.DBGrid1, "NAME"), "Pabst");
  EXPECT_EQ(Column(Table(), "Name"), ExpectedSurnameOrder());

  // Choosing it again reuses the tag: one FIELDB, the index file untouched.
  const QByteArray indexBefore = [&] {
    QFile file(MdxFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }();
  // An empty result would mean the file could not be read, and the comparison below would say
  // nothing about reuse.
  ASSERT_FALSE(indexBefore.isEmpty());
  window.SortiertnachName1->trigger();
  EXPECT_EQ(TagNames(Table()), std::vector<std::string>{"FIELDB"});
  QFile indexAfter(MdxFile());
  ASSERT_TRUE(indexAfter.open(QIODevice::ReadOnly));
  EXPECT_EQ(indexAfter.readAll(), indexBefore);

  // Every change of order keeps the customer current, in the dataset and in the grid.
  GoTo(Table(), "Name", "\xD6zdemir");
  const std::string customer = Table().FieldByName("Kundennr").AsString();
  // The items need the tags FIELDA, FIELDC and FIELDD; Unsortiert needs none. The name order comes
  // last because the restart below has to find it in force.
  for (QAction* item : {window.SortiertnachKundennummer1, window.SortiertnachFirma1, window.SortiertnachPLZ1,
                        window.Unsortiert1, window.SortiertnachName1}) {
    item->trigger();
    EXPECT_EQ(Table().FieldByName("Kundennr").AsString(), customer) << item->text().toStdString();
    EXPECT_EQ(SelectedCell(*window.DBGrid1, "KUNDENNR"), customer) << item->text().toStdString();
  }
  // Tags are listed in the order they were created, not by name: FIELDB came first, from the
  // sorting at the top of the test.
  EXPECT_EQ(TagNames(Table()), (std::vector<std::string>{"FIELDB", "FIELDA", "FIELDC", "FIELDD"}));
  EXPECT_TRUE(Fixture.Dialogs.Messages.empty()) << Fixture.Dialogs.AllTexts().toStdString();

  Fixture.Stop();
  // The window behind the earlier reference is gone after Stop, so only this one is used from here
  // on.
  TMainForm& again = Fixture.Start();
  EXPECT_TRUE(again.SortiertnachName1->isChecked());
  EXPECT_EQ(again.Dbf1->IndexName(), "FIELDB");
  EXPECT_EQ(Column(*again.Dbf1, "Name"), ExpectedSurnameOrder());
}

TEST_F(SortOrders, EditingTheSurnameMovesTheRowAndKeepsTheCustomerSelected) {
  TMainForm& window = *Fixture.Window;
  window.SortiertnachName1->trigger();
  GoTo(Table(), "Name", "Abel");
  Table().Edit();
  // "Zuse" sorts after "Wagner", so the row moves from the very first place to the very last, the
  // longest way possible.
  Table().FieldByName("Name").SetAsString("Zuse");
  Table().Post();
  EXPECT_EQ(Table().FieldByName("Vorname").AsString(), "Abel");
  EXPECT_EQ(SelectedCell(*window.DBGrid1, "NAME"), "Zuse");
  EXPECT_EQ(SelectedCell(*window.DBGrid1, "VORNAME"), "Abel");
  // Walks the table and so moves the selection; the checks on the selected row had to come first.
  // With Abel gone from the front, "Ärmel" leads.
  const std::vector<std::string> names = Column(Table(), "Name");
  EXPECT_EQ(names.front(), "\xC4rmel");
  EXPECT_EQ(names.back(), "Zuse");
}

TEST_F(SortOrders, TitleClicksSortByTheColumnUntilAMemoTitleGivesPhysicalOrder) {
  TMainForm& window = *Fixture.Window;
  const QHeaderView& header = *window.DBGrid1->View()->horizontalHeader();
  // The field's index serves as the header section, which holds as long as the grid shows the
  // columns in field order.
  const int townColumn = static_cast<int>(Table().FieldByName("Ort").Index());
  // Taken before any sorting, as the file order that the memo title has to bring back at the end.
  const std::vector<std::string> physical = Column(Table(), "Kundennr");
  EXPECT_FALSE(header.isSortIndicatorShown());
  ClickTitle(*window.DBGrid1, "ORT");
  EXPECT_EQ(Table().IndexName(), "ORT");
  std::vector<std::string> towns = Column(Table(), "Ort");
  // Plain byte comparison is enough here, since the towns differ only in five digits.
  EXPECT_TRUE(std::is_sorted(towns.begin(), towns.end()));
  EXPECT_NE(Column(Table(), "Kundennr"), physical);
  EXPECT_TRUE(header.isSortIndicatorShown());
  EXPECT_EQ(header.sortIndicatorSection(), townColumn);
  EXPECT_EQ(header.sortIndicatorOrder(), Qt::AscendingOrder);

  // The second click turns the order round, through a descending tag of its own.
  ClickTitle(*window.DBGrid1, "ORT");
  EXPECT_EQ(Table().IndexName(), "ORT_");
  towns = Column(Table(), "Ort");
  // Read backwards, a descending list must be ascending.
  EXPECT_TRUE(std::is_sorted(towns.rbegin(), towns.rend()));
  EXPECT_EQ(header.sortIndicatorSection(), townColumn);
  EXPECT_EQ(header.sortIndicatorOrder(), Qt::DescendingOrder);
  EXPECT_EQ(window.OrderInForceText(), QStringLiteral("Sortiert nach ORT, absteigend"));
  // The third turns it back, reusing both tags.
  ClickTitle(*window.DBGrid1, "ORT");
  EXPECT_EQ(Table().IndexName(), "ORT");
  EXPECT_EQ(header.sortIndicatorOrder(), Qt::AscendingOrder);
  EXPECT_EQ(TagNames(Table()), (std::vector<std::string>{"ORT", "ORT_"}));
  EXPECT_TRUE(window.Unsortiert1->isChecked()) << "a title click leaves the menu as it is";

  // A menu order shows on its column too; a click there turns it round.
  window.SortiertnachName1->trigger();
  EXPECT_EQ(header.sortIndicatorSection(), static_cast<int>(Table().FieldByName("Name").Index()));
  EXPECT_EQ(window.OrderInForceText(), QStringLiteral("Sortiert nach Name"));
  // The menu's FIELDB already sorts by this column upwards, so the first title click counts as a
  // second one and goes straight to the descending tag.
  ClickTitle(*window.DBGrid1, "NAME");
  EXPECT_EQ(Table().IndexName(), "NAME_");
  // The names' order is the table language's (umlauts beside their letter), turned round.
  std::vector<std::string> names = Column(Table(), "Name");
  // No surname occurs twice, so turning the descending list round must give the ascending one
  // exactly, with no ties to fall either way.
  std::reverse(names.begin(), names.end());
  EXPECT_EQ(names, ExpectedSurnameOrder());
  window.Unsortiert1->trigger();

  ClickTitle(*window.DBGrid1, "MEHR");
  EXPECT_EQ(Table().IndexName(), "");
  EXPECT_EQ(Column(Table(), "Kundennr"), physical);
  EXPECT_FALSE(header.isSortIndicatorShown());
  EXPECT_EQ(window.OrderInForceText(), QStringLiteral("Unsortiert"));
  EXPECT_TRUE(Fixture.Dialogs.Messages.empty()) << Fixture.Dialogs.AllTexts().toStdString();
}

TEST(TitleSort, DescendingTagNamesFitAndNeverTakeAnotherOrdersTag) {
  TDbfDataSet table;
  TDbfIndexDefs& indexes = table.IndexDefs();
  EXPECT_EQ(DescendingTagName("ORT", indexes), "ORT_");
  EXPECT_EQ(DescendingTagName("ort", indexes), "ORT_");
  // A tag name has room for ten characters. "STRASSENR1" fills them all, so the underscore
  // replaces the last one instead of being added.
  EXPECT_EQ(DescendingTagName("STRASSENR1", indexes), "STRASSENR_");
  auto add = [&indexes](const char* name, const char* expression, bool descending) {
    TDbfIndexDef& def = indexes.Add();
    def.SetName(name);
    def.SetExpression(expression);
    def.SetOptions(descending ? TIndexOptions{ixDescending} : TIndexOptions{});
  };
  add("ORT_", "ORT", true);
  EXPECT_EQ(DescendingTagName("ORT", indexes), "ORT_") << "its own descending tag is reused";
  add("STRASSENR_", "STRASSENR_", false);
  // Sorts by the right column but upwards, so it cannot serve as the descending tag. With
  // "STRASSENR_" taken by another expression and "STRASSEN_1" by this one, the search goes on to
  // "STRASSEN_2".
  add("STRASSEN_1", "STRASSENR1", false);
  EXPECT_EQ(DescendingTagName("STRASSENR1", indexes), "STRASSEN_2") << "tags that sort by something else are passed by";
}

TEST_F(SortOrders, AStructureChangeRebuildsTheOrderInForce) {
  TMainForm& window = *Fixture.Window;
  window.SortiertnachFirma1->trigger();
  // Going through the name order leaves two tags in the index file, FIELDC and FIELDB, so that the
  // check below can tell the rebuilt tag from the dropped one.
  window.SortiertnachName1->trigger();
  window.SortiertnachFirma1->trigger();
  // Answers the dialog in the user's place: fills in the new column's name and accepts. The cast
  // to a reference throws if any other dialog turns up.
  Fixture.Dialogs.DialogAnswer = [](QDialog& dialog) {
    dynamic_cast<TNeueFelderForm&>(dialog).Edit1->setText(QStringLiteral("Branche"));
    return int(QDialog::Accepted);
  };
  window.Feldhinzufgen1->trigger();
  // The default table has 14 columns; the new one makes 15.
  ASSERT_EQ(Table().FieldCount(), 15) << Fixture.Dialogs.AllTexts().toStdString();
  EXPECT_TRUE(window.SortiertnachFirma1->isChecked());
  EXPECT_EQ(Table().IndexName(), "FIELDC");
  EXPECT_EQ(TagNames(Table()), std::vector<std::string>{"FIELDC"}) << "the other tags went with the old index file";
  const std::vector<std::string> companies = Column(Table(), "Firma");
  // All 3008 customers must have come through the rebuild; a sorted but shorter list would
  // otherwise pass.
  EXPECT_EQ(companies.size(), ExpectedSurnameOrder().size());
  EXPECT_TRUE(std::is_sorted(companies.begin(), companies.end()));
  EXPECT_NE(Column(Table(), "Name"), ExpectedSurnameOrder());

  // The index file on disk holds the tag, read back by a fresh opening.
  Fixture.Stop();
  // A separate dataset, opened after the program has stopped, knows only what is on disk.
  TDbfDataSet reopened;
  reopened.SetFilePath(Fixture.UserFolder().toStdString());
  reopened.SetTableName("customers.dbf");
  reopened.Open();
  EXPECT_EQ(TagNames(reopened), std::vector<std::string>{"FIELDC"});
}

TEST_F(SortOrders, AColumnChangeRefusedBecauseAnotherProgramHasTheTableKeepsTheOrder) {
  TMainForm& window = *Fixture.Window;
  window.SortiertnachFirma1->trigger();
  TDbfDataSet other;
  other.SetFilePath(Fixture.UserFolder().toStdString());
  other.SetTableName("customers.dbf");
  // Stands for the other program: it keeps the table open until the test ends, so the window
  // cannot get it for itself alone.
  other.Open();
  Fixture.Dialogs.DialogAnswer = [](QDialog& dialog) {
    dynamic_cast<TNeueFelderForm&>(dialog).Edit1->setText(QStringLiteral("Branche"));
    return int(QDialog::Accepted);
  };
  window.Feldhinzufgen1->trigger();
  ASSERT_EQ(Fixture.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(Fixture.Dialogs.Messages[0].Text.toStdString(), kTableInUse);
  // Still the 14 columns from before: the refusal came without the table being changed.
  EXPECT_EQ(Table().FieldCount(), 14);
  EXPECT_TRUE(window.SortiertnachFirma1->isChecked());
  EXPECT_EQ(Table().IndexName(), "FIELDC");
  const std::vector<std::string> companies = Column(Table(), "Firma");
  EXPECT_EQ(companies.size(), ExpectedSurnameOrder().size());
  EXPECT_TRUE(std::is_sorted(companies.begin(), companies.end()));
}

TEST(SortOrderErrors, AnOrderWhoseColumnIsMissingShowsTheErrorAndKeepsTheOrderInForce) {
  TMainWindowFixture fixture;
  TMainWindowFixture::CreateTable(fixture.UserFolder(), {{"Firma", ftString}, {"Name", ftString}, {"Mehr", ftMemo}},
                                  {{"B AG", "Zuse"}, {"A AG", "Abel"}});
  TMainForm& window = fixture.Start();
  window.SortiertnachName1->trigger();
  // This table has no PLZ column, so the order cannot be built and the error box appears; the
  // records stay sorted by FIELDB, Abel before Zuse.
  window.SortiertnachPLZ1->trigger();
  ASSERT_EQ(fixture.Dialogs.Messages.size(), 1u);
  EXPECT_EQ(fixture.Dialogs.Messages[0].Icon, QMessageBox::Critical);
  EXPECT_TRUE(window.SortiertnachPLZ1->isChecked());
  EXPECT_EQ(window.Dbf1->IndexName(), "FIELDB");
  EXPECT_EQ(Column(*window.Dbf1, "Name"), (std::vector<std::string>{"Abel", "Zuse"}));
}

}  // namespace
