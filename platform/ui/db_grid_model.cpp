/*
 * Presents the records in the link's window as a flat table whose rows are window slots, not fixed
 * records. Each read in CellText switches the link to the wanted row and back, while setData
 * writes just to the active record. The grid calls RebuildColumns when the dataset opens, closes
 * or changes its fields, and RefreshRows or RefreshRow when records change; between these calls
 * FRows and FColumns stay as they were.
 */
#include "platform/ui/db_grid_model.h"

#include "platform/db/data_link.h"
#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/locale_date.h"
#include "platform/ui/locale_number.h"

namespace {

// Makes another record of the window active for as long as it lives.
class TActiveRecordScope {
 public:
  TActiveRecordScope(TDataLink& link, int row) : FLink(link), FOld(link.ActiveRecord()) { FLink.SetActiveRecord(row); }
  // Runs also when reading a field throws, so the link does not stay on the row being painted.
  ~TActiveRecordScope() { FLink.SetActiveRecord(FOld); }
  TActiveRecordScope(const TActiveRecordScope&) = delete;
  TActiveRecordScope& operator=(const TActiveRecordScope&) = delete;

 private:
  TDataLink& FLink;
  int FOld;
};

}  // namespace

TDBGridModel::TDBGridModel(TDataLink& link, TDialogs& dialogs, QObject* parent)
    : QAbstractTableModel(parent), FLink(link), FDialogs(dialogs) {}

int TDBGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TDBGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

TField* TDBGridModel::ColumnField(int column) const {
  if (column < 0 || column >= static_cast<int>(FColumns.size())) return nullptr;
  return FColumns[static_cast<std::size_t>(column)];
}

// The scope comes first because the field is read from whichever record is active. For a blob the
// spelling alone tells whether there is a value: "(Memo)" for null, "(MEMO)" otherwise.
QString TDBGridModel::CellText(int row, TField& field) const {
  const TActiveRecordScope scope(FLink, row);
  if (field.IsBlob()) return field.IsNull() ? QStringLiteral("(Memo)") : QStringLiteral("(MEMO)");
  if (IsNumberField(field)) return LocaleNumberText(field);
  if (IsDateField(field)) return LocaleDateText(field);
  return AnsiToQString(field.DisplayText());
}

QVariant TDBGridModel::data(const QModelIndex& index, int role) const {
  TField* field = ColumnField(index.column());
  if (role == Qt::TextAlignmentRole && field != nullptr && IsNumberField(*field)) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  // The editor gets the same text as the display, which setData relies on to see whether anything
  // changed.
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  if (field == nullptr || index.row() < 0 || index.row() >= FRows || !FLink.Active()) return {};
  try {
    return CellText(index.row(), *field);
  } catch (const std::exception&) {
    // A cell that cannot be read (a damaged memo) shows empty; painting must go on.
    return {};
  }
}

QVariant TDBGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (const TField* field = ColumnField(section)) return AnsiToQString(field->DisplayLabel());
    return {};
  }
  if (section != FLink.ActiveRecord() || !FLink.Active()) return QString();
  // The indicator of the current record tells its state, as in every data grid.
  switch (FLink.DataSet()->State()) {
    case dsEdit: return QStringLiteral("I");
    case dsInsert: return QStringLiteral("*");
    default: return QStringLiteral("\u25B6");
  }
}

Qt::ItemFlags TDBGridModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  const TField* field = ColumnField(index.column());
  if (field != nullptr && !field->IsBlob() && field->CanModify() && !FLink.ReadOnly() && FLink.DataSource() != nullptr &&
      FLink.DataSource()->AutoEdit()) {
    flags |= Qt::ItemIsEditable;
  }
  return flags;
}

bool TDBGridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole) return false;
  TField* field = ColumnField(index.column());
  // The link edits the active record, so a value meant for another row would land in the wrong
  // record.
  if (field == nullptr || index.row() != FLink.ActiveRecord()) return false;
  return FDialogs.Guarded(nullptr, [&] {
    if (!FLink.Edit()) return;
    // Text left as shown is not written back, so the field is not parsed anew from its display
    // form.
    if (CellText(index.row(), *field) == value.toString()) return;
    if (IsNumberField(*field)) {
      SetLocaleNumberText(*field, value.toString());
    } else if (IsDateField(*field)) {
      SetLocaleDateText(*field, value.toString());
    } else {
      field->SetAsString(QStringToAnsi(value.toString()));
    }
  });
}

// FColumns holds pointers to the dataset's own fields, so this has to run again whenever they are
// replaced. Hidden fields are skipped: with B hidden among A, B and C, column 1 is C.
void TDBGridModel::RebuildColumns() {
  beginResetModel();
  FColumns.clear();
  if (FLink.Active()) {
    TDataSet* dataSet = FLink.DataSet();
    for (std::int32_t i = 0; i < dataSet->FieldCount(); ++i) {
      TField& field = dataSet->Fields(i);
      if (field.Visible()) FColumns.push_back(&field);
    }
  }
  FRows = FLink.Active() ? FLink.RecordCount() : 0;
  endResetModel();
}

// Going from 10 rows to 13 inserts rows 10 to 12, and going back removes the same ones, wherever
// the records changed; dataChanged then makes the view read all slots again. FRows must change
// between the begin and end calls.
void TDBGridModel::RefreshRows() {
  const int rows = FLink.Active() ? FLink.RecordCount() : 0;
  if (rows > FRows) {
    beginInsertRows(QModelIndex(), FRows, rows - 1);
    FRows = rows;
    endInsertRows();
  } else if (rows < FRows) {
    beginRemoveRows(QModelIndex(), rows, FRows - 1);
    FRows = rows;
    endRemoveRows();
  }
  if (FRows > 0 && !FColumns.empty()) {
    emit dataChanged(index(0, 0), index(FRows - 1, static_cast<int>(FColumns.size()) - 1));
  }
  // The state mark may have moved to another row, so the row titles are repainted too.
  if (FRows > 0) emit headerDataChanged(Qt::Vertical, 0, FRows - 1);
}

void TDBGridModel::RefreshRow(int row) {
  if (row < 0 || row >= FRows || FColumns.empty()) return;
  emit dataChanged(index(row, 0), index(row, static_cast<int>(FColumns.size()) - 1));
  emit headerDataChanged(Qt::Vertical, row, row);
}
