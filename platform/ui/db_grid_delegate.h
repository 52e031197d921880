#pragma once

#include <QStyledItemDelegate>

class TDBGridModel;

// The cell editor of a data grid: a text column takes no more characters than the column
// holds, as the input panel's boxes do.
class TDBGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  TDBGridDelegate(const TDBGridModel& model, QObject* parent = nullptr);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  const TDBGridModel& FModel;
};
