#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "platform/db/data_link.h"

class QScrollBar;
class QTableView;
class TDataSource;
class TDBGridModel;
class TDialogs;
class TField;

// The data grid: one column per field, as many rows as fit, showing the window of records
// around the dataset's current record. Scrolling moves the dataset; the grid never reads more
// records than it shows, so it opens and scrolls at once on any table size.
class TDBGrid : public QWidget {
  Q_OBJECT
 public:
  TDBGrid(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TDBGrid() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source);
  QTableView* View() const { return FView; }
  QScrollBar* ScrollBar() const { return FScrollBar; }
  TDBGridModel* Model() const { return FModel; }
  // Rows that fit into the grid, which is the number of records it asks its link for.
  int VisibleRows() const;
  // The column widths the user set, by field name ("FIRMA=120,ORT=90"), to keep between runs.
  QString UserColumnWidths() const;
  void SetUserColumnWidths(const QString& text);
  // Shows the order in force as an arrow in the title of the column `fieldName` (letters
  // compared without regard to case); an empty name shows none. Kept across new column layouts.
  void SetSortIndicator(const std::string& fieldName, bool descending);

 signals:
  // A click on a column title, with the column's title (the field name).
  void TitleClick(const QString& title);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class TGridDataLink : public TDataLink {
   public:
    explicit TGridDataLink(TDBGrid& grid) : FGrid(grid) {}

   protected:
    void ActiveChanged() override { FGrid.LinkActiveChanged(); }
    void DataSetChanged() override { FGrid.LinkDataSetChanged(); }
    void DataSetScrolled(std::int32_t) override { FGrid.LinkDataSetChanged(); }
    void LayoutChanged() override { FGrid.LinkActiveChanged(); }
    void RecordChanged(TField*) override { FGrid.LinkRecordChanged(); }
    void EditingChanged() override { FGrid.LinkRecordChanged(); }

   private:
    TDBGrid& FGrid;
  };

  void LinkActiveChanged();
  void LinkDataSetChanged();
  void LinkRecordChanged();
  // Puts the view's current row and the scroll bar where the dataset stands.
  void SyncPosition();
  // Columns take the width of their title and the values shown, within limits; a width the
  // user set stays.
  void SizeColumns();
  void ColumnResized(int column, int width);
  void UpdateBufferCount();
  void CurrentRowChanged(int row);
  void ScrollBarAction(int action);
  // Moves the dataset; errors are shown in the standard error box.
  void Move(const std::function<void()>& move);

  TDialogs& FDialogs;
  TGridDataLink FDataLink;
  QTableView* FView;
  QScrollBar* FScrollBar;
  TDBGridModel* FModel;
  bool FSyncing = false;
  bool FSizing = false;
  // Rows whose values the column widths were measured on; more rows measure again.
  int FMeasuredRows = 0;
  std::map<std::string, int> FUserWidths;
  std::string FSortField;
  bool FSortDescending = false;
  void ApplySortIndicator();
};
