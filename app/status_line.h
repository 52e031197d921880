#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/shown_records.h"
#include "platform/db/data_link.h"

class QLabel;
class QStatusBar;
class TDataSource;
class TDbfDataSet;

// "Datensatz 12 von 30.030" for the position of the current record among the records shown,
// the search text in force and the order in force.
QString RecordPositionText(std::int32_t position, std::int32_t count);

// The main window's status line. It follows the data source; the count and positions come from
// the walk that fills the value lists, and after a change of order, search or records that a
// simple count cannot follow, from one walk of its own once the table is back in browse state.
class TStatusLine : public QObject {
  Q_OBJECT
 public:
  // `searchText` gives the search in force as the user typed it (empty when none), `orderText`
  // the order in force ("Unsortiert", "Sortiert nach Name", ...).
  TStatusLine(QStatusBar& bar, TDbfDataSet& table, TDataSource* source, std::function<QString()> searchText,
              std::function<QString()> orderText);
  ~TStatusLine() override;

  // The records one walk of the whole table in the order and search in force met.
  void Walked(const std::vector<std::int32_t>& recNosMet);
  // A record was deleted or its deletion taken back through the program.
  void RecordDeleted(std::int32_t recNo);
  void RecordRecalled(std::int32_t recNo);
  // Brings the texts up to date now (a walk when one is due).
  void Update();

  QLabel* Position() const { return FPosition; }
  QLabel* Search() const { return FSearch; }
  QLabel* Order() const { return FOrder; }
  const TShownRecords& Shown() const { return FShown; }
  // The walks the line made of its own (not counting the value lists' walk).
  int Walks() const { return FWalks; }

 private:
  class TStatusLink : public TDataLink {
   public:
    explicit TStatusLink(TStatusLine& line) : FLine(line) {}

   protected:
    void ActiveChanged() override { FLine.Changed(false); }
    void DataSetChanged() override { FLine.Changed(false); }
    void DataSetScrolled(std::int32_t) override { FLine.Changed(false); }
    void EditingChanged() override { FLine.EditingChanged(Editing()); }

   private:
    TStatusLine& FLine;
  };

  // Something moved or changed; `leftEditing` when a post or cancel ended editing.
  void Changed(bool leftEditing);
  void EditingChanged(bool editing);
  // The current record's number and key in the order in force.
  std::string CurrentKey();
  std::string ViewKey() const;
  bool Recount();

  TDbfDataSet& FTable;
  std::function<QString()> FSearchText;
  std::function<QString()> FOrderText;
  TStatusLink FLink;
  QLabel* FPosition;
  QLabel* FSearch;
  QLabel* FOrder;
  TShownRecords FShown;
  std::string FShownKey;  // the view the counts belong to
  // The record being edited as it was, to tell whether the post moved it in the order.
  std::int32_t FEditedRecNo = -1;
  std::string FEditedKey;
  bool FUpdatePending = false;
  bool FWalking = false;
  int FWalks = 0;
};
