// The status line: the position among the records shown, the search and the order in force.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shown_records.h"
#include "app/status_line.h"
#include "platform/db/field.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_navigator.h"
#include "tests/app/main_window_fixture.h"

namespace {

TEST(ShownRecords, PositionsFollowDeletionsWithoutAWalk) {
  TShownRecords shown;
  EXPECT_FALSE(shown.Valid());
  shown.SetPhysicalFromWalk(6, {1, 2, 4, 6});  // 3 and 5 are deleted
  ASSERT_TRUE(shown.Valid());
  EXPECT_EQ(shown.Count(), 4);
  const struct {
    std::int32_t RecNo;
    std::int32_t Position;
  } physical[] = {{1, 1}, {2, 2}, {3, 0}, {4, 3}, {5, 0}, {6, 4}, {7, 0}, {0, 0}, {-1, 0}};
  for (const auto& c : physical) EXPECT_EQ(shown.Position(c.RecNo), c.Position) << c.RecNo;
  shown.Deleted(2);
  shown.Recalled(5);
  EXPECT_EQ(shown.Count(), 4);
  EXPECT_EQ(shown.Position(4), 2);
  EXPECT_EQ(shown.Position(5), 3);
  EXPECT_EQ(shown.Position(6), 4);
  // Records appended later (by the program or another one) count at the end.
  shown.SetPhysicalCount(8);
  EXPECT_EQ(shown.Count(), 6);
  EXPECT_EQ(shown.Position(8), 6);

  // An order or a search: the walk's sequence; a record met twice counts at its first place.
  shown.SetOrdered({5, 2, 9, 2, 1});
  EXPECT_TRUE(shown.Ordered());
  EXPECT_EQ(shown.Count(), 4);
  const struct {
    std::int32_t RecNo;
    std::int32_t Position;
  } ordered[] = {{5, 1}, {2, 2}, {9, 3}, {1, 4}, {3, 0}, {10, 0}};
  for (const auto& c : ordered) EXPECT_EQ(shown.Position(c.RecNo), c.Position) << c.RecNo;
  shown.Deleted(2);
  EXPECT_EQ(shown.Count(), 3);
  EXPECT_EQ(shown.Position(9), 2);
  EXPECT_EQ(shown.Position(1), 3);
  // Where a recalled record goes in an order is unknown: a walk has to tell.
  shown.Recalled(2);
  EXPECT_FALSE(shown.Valid());
}

TEST(StatusLine, PositionTextsAreGerman) {
  EXPECT_EQ(RecordPositionText(12, 30030), QStringLiteral("Datensatz 12 von 30.030"));
  EXPECT_EQ(RecordPositionText(1234567, 2000000), QStringLiteral("Datensatz 1.234.567 von 2.000.000"));
  EXPECT_EQ(RecordPositionText(0, 7), QStringLiteral("Datensatz – von 7"));
  EXPECT_EQ(RecordPositionText(0, 0), QStringLiteral("Keine Datensätze"));
}

// The three texts once the window has caught up: position, search, order.
std::string Shown(TMainForm& window) {
  QApplication::processEvents();
  return window.StatusLine->Position()->text().toStdString();
}
std::string Search(TMainForm& window) {
  QApplication::processEvents();
  return window.StatusLine->Search()->isVisible() ? window.StatusLine->Search()->text().toStdString() : std::string();
}
std::string Order(TMainForm& window) {
  QApplication::processEvents();
  return window.StatusLine->Order()->text().toStdString();
}

TEST(StatusLine, FollowsMovesSearchesOrdersAndDeletions) {
  TMainWindowFixture fixture;
  const std::vector<std::pair<std::string, TFieldType>> columns = {
      {"Firma", ftString}, {"Name", ftString}, {"Ort", ftString}};
  TMainWindowFixture::CreateTable(fixture.UserFolder(), columns,
                                  {{"A", "M\xFCller", "Berlin"},
                                   {"B", "Schulz", "Hamburg"},
                                   {"C", "M\xDCLLER", "Aachen"},
                                   {"D", "Meier", "Berlin"},
                                   {"E", "Zorn", "Bonn"}});
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDbfDataSet& customers = *window.Dbf1;
  // The panel's walk leaves the last record current.
  EXPECT_EQ(Shown(window), "Datensatz 5 von 5");
  EXPECT_EQ(Order(window), "Unsortiert");
  EXPECT_EQ(Search(window), "");
  customers.First();
  customers.Next();
  EXPECT_EQ(Shown(window), "Datensatz 2 von 5");

  window.FilterEd->setText(QStringLiteral("müller"));
  window.Filterbtn->click();
  customers.First();
  EXPECT_EQ(Shown(window), "Datensatz 1 von 2");
  EXPECT_EQ(Search(window), "Suche: m\xC3\xBCller");
  customers.Next();
  EXPECT_EQ(Shown(window), "Datensatz 2 von 2");
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "C");

  window.SortiertnachName1->trigger();
  EXPECT_EQ(Order(window), "Sortiert nach Name");
  EXPECT_EQ(Shown(window), "Datensatz 2 von 2");
  window.AllezeigenBtn->click();
  EXPECT_EQ(Search(window), "");
  // All five by surname: Meier, Müller, MÜLLER, Schulz, Zorn; C stays current.
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "C");
  EXPECT_EQ(Shown(window), "Datensatz 3 von 5");
  customers.Last();
  EXPECT_EQ(Shown(window), "Datensatz 5 von 5");

  // An edit that keeps the record's key keeps its place: no walk.
  const int walks = window.StatusLine->Walks();
  customers.Edit();
  customers.FieldByName("Ort").SetAsString("Kiel");
  customers.Post();
  EXPECT_EQ(Shown(window), "Datensatz 5 von 5");
  EXPECT_EQ(window.StatusLine->Walks(), walks);
  // A record edited into another place is counted where it now stands.
  customers.First();
  customers.Edit();
  customers.FieldByName("Name").SetAsString("Zz");
  customers.Post();
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "D");
  EXPECT_EQ(Shown(window), "Datensatz 5 von 5");
  EXPECT_EQ(window.StatusLine->Walks(), walks + 1);

  window.Unsortiert1->trigger();
  customers.First();
  window.DBNavigator1->ConfirmDelete = false;
  window.DBNavigator1->BtnClick(TDBNavigator::nbDelete);
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "B");
  EXPECT_EQ(Shown(window), "Datensatz 1 von 4");
  customers.Last();
  EXPECT_EQ(Shown(window), "Datensatz 4 von 4");
  customers.Append();
  EXPECT_EQ(Shown(window), "Neuer Datensatz");
  customers.FieldByName("Firma").SetAsString("F");
  customers.Post();
  EXPECT_EQ(Shown(window), "Datensatz 5 von 5");
}

// The values the input box of a column offers, in their order.
std::vector<std::string> Offered(TMainForm& window, const char* field) {
  std::vector<std::string> items;
  for (const TDBComboBox* box : window.SlotEdits) {
    if (box->DataField() != field) continue;
    for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
  }
  return items;
}

TEST(StatusLine, AStartInTheStoredOrderCountsTheRecordsShownInThatOrder) {
  TMainWindowFixture fixture;
  const std::vector<std::pair<std::string, TFieldType>> columns = {
      {"Firma", ftString}, {"Name", ftString}, {"Ort", ftString}};
  TMainWindowFixture::CreateTable(fixture.UserFolder(), columns,
                                  {{"A", "Zorn", "Ulm"},
                                   {"B", "Adler", "Kiel"},
                                   {"C", "Meier", "Bonn"},
                                   {"D", "Berg", "Ulm"},
                                   {"E", "Adler", "Aue"}});
  {
    TMainForm& window = fixture.Start();
    ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
    window.SortiertnachName1->trigger();
    // C is deleted: neither counted nor offered.
    window.Dbf1->First();
    while (window.Dbf1->FieldByName("Firma").AsString() != "C") window.Dbf1->Next();
    window.Dbf1->Delete();
    fixture.Stop();
  }
  TMainForm& window = fixture.Start();
  ASSERT_TRUE(window.Dbf1->Active()) << fixture.Dialogs.AllTexts().toStdString();
  TDbfDataSet& customers = *window.Dbf1;
  EXPECT_EQ(Order(window), "Sortiert nach Name");
  // By surname: Adler (B), Adler (E), Berg (D), Zorn (A); the last in the file stays current.
  EXPECT_EQ(Shown(window), "Datensatz 2 von 4");
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "E");
  customers.First();
  customers.Next();
  customers.Next();
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "D");
  EXPECT_EQ(Shown(window), "Datensatz 3 von 4");
  // The start fills the lists before it puts the order in force: file order.
  EXPECT_EQ(Offered(window, "NAME"), (std::vector<std::string>{"Zorn", "Adler", "Berg"}));

  // The lists filled again in the order in force offer each value where it first appears there.
  window.VorgabewertefrEingabefelderaktualisieren1Click();
  EXPECT_EQ(Offered(window, "NAME"), (std::vector<std::string>{"Adler", "Berg", "Zorn"}));
  EXPECT_EQ(Offered(window, "ORT"), (std::vector<std::string>{"Kiel", "Aue", "Ulm"}));
  EXPECT_EQ(Shown(window), "Datensatz 4 von 4");
  EXPECT_EQ(customers.FieldByName("Firma").AsString(), "A");
  // Under a search as well.
  window.FilterEd->setText(QStringLiteral("ulm"));
  window.Filterbtn->click();
  window.VorgabewertefrEingabefelderaktualisieren1Click();
  EXPECT_EQ(Offered(window, "NAME"), (std::vector<std::string>{"Berg", "Zorn"}));
  EXPECT_EQ(Offered(window, "FIRMA"), (std::vector<std::string>{"D", "A"}));
  customers.First();
  EXPECT_EQ(Shown(window), "Datensatz 1 von 2");
}

}  // namespace
