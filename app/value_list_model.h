#pragma once

#include <QAbstractListModel>

#include "app/value_list.h"

// A value list as the items of an input box's drop-down list and completer. The values stay in
// the list's compact ANSI form; a row becomes a QString only when the view or the completer asks
// for it, so a column of a million distinct values costs no million strings.
class TValueListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  explicit TValueListModel(TValueList values, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  const TValueList& Values() const { return FValues; }

 private:
  TValueList FValues;
};
