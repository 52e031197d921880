/*
 * Answers Qt's row and text requests from a value list that the constructor freezes and nothing
 * here changes afterwards, so row n shows entry n for the model's whole life.
 */
#include "app/value_list_model.h"

#include <limits>
#include <utility>

#include "platform/ui/ansi_text.h"

TValueListModel::TValueListModel(TValueList values, QObject* parent)
    : QAbstractListModel(parent), FValues(std::move(values)) {
  FValues.Freeze();
}

int TValueListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is an item of this flat list, and items have no children; the rows hang on the
  // invalid root index.
  if (parent.isValid()) return 0;
  const std::size_t count = FValues.Count();
  return count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                                             : static_cast<int>(count);
}

QVariant TValueListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= FValues.Count()) return {};
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  return AnsiToQString(FValues.Value(static_cast<std::size_t>(index.row())));
}
