#pragma once

#include <QAbstractTableModel>

#include <vector>

class TDataLink;
class TDialogs;
class TField;

// The rows of a data grid: the records in its data link's window, never more. Each row is
// read by making it the dataset's active record for a moment, as a data-aware grid does.
class TDBGridModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  TDBGridModel(TDataLink& link, TDialogs& dialogs, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // The field shown in a column, or none.
  TField* ColumnField(int column) const;
  // The columns follow the dataset's fields anew (opened, closed, fields changed).
  void RebuildColumns();
  // The window's records changed: rows are added or removed at the end, all are repainted.
  void RefreshRows();
  // One record's values changed.
  void RefreshRow(int row);

 private:
  QString CellText(int row, TField& field) const;

  TDataLink& FLink;
  TDialogs& FDialogs;
  std::vector<TField*> FColumns;
  int FRows = 0;
};
