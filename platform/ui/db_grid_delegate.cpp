/*
 * Supplies the editor widget for a grid cell and caps typed text at the size of the field behind
 * the column, which it finds through the grid model.
 */
#include "platform/ui/db_grid_delegate.h"

#include <QLineEdit>

#include "platform/db/field.h"
#include "platform/ui/db_grid_model.h"

TDBGridDelegate::TDBGridDelegate(const TDBGridModel& model, QObject* parent) : QStyledItemDelegate(parent), FModel(model) {}

QWidget* TDBGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  const TField* field = FModel.ColumnField(index.column());
  // An editor that is no line edit, or a column without a field, keeps the stock editor unchanged.
  if (auto* line = qobject_cast<QLineEdit*>(editor); line != nullptr && field != nullptr) {
    // Characters beyond the column's length would be cut silently when the record is posted.
    if (field->DataType() == ftString && field->Size() > 0) line->setMaxLength(field->Size());
  }
  return editor;
}
