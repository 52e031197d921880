/*
 * Shows a dataset through a table view that holds just the records of the data link's window,
 * beside a scroll bar that stands for the whole table. Keys, wheel, scroll bar actions and row
 * clicks become dataset moves through Move; the link calls back, the model refreshes its rows, and
 * SyncPosition puts the current row and the slider where the dataset stands. FSyncing and FSizing
 * mark changes the grid makes itself, so that the signals they raise are not taken for the user's.
 */
#include "platform/ui/db_grid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTableView>
#include <QWheelEvent>

#include <strings.h>

#include <algorithm>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/db_grid_delegate.h"
#include "platform/ui/db_grid_model.h"
#include "platform/ui/dialogs.h"

namespace {

// The view's rows are fixed to this height and VisibleRows divides by it, so both must use the
// same value.
constexpr int RowHeight = 20;
constexpr int MinColumnCharacters = 4;
constexpr int MaxColumnCharacters = 32;
constexpr int CellPadding = 12;

}  // namespace

TDBGrid::TDBGrid(TDialogs& dialogs, QWidget* parent)
    : QWidget(parent),
      FDialogs(dialogs),
      FDataLink(*this),
      FView(new QTableView(this)),
      FScrollBar(new QScrollBar(Qt::Vertical, this)),
      FModel(new TDBGridModel(FDataLink, dialogs, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(FView, 1);
  layout->addWidget(FScrollBar);
  FView->setModel(FModel);
  FView->setItemDelegate(new TDBGridDelegate(*FModel, FView));
  // Long values show their start; the end is cut with "…".
  FView->setTextElideMode(Qt::ElideRight);
  // The view shows only the window; the grid's own scroll bar stands for the whole table.
  FView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FView->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  FView->setSelectionBehavior(QAbstractItemView::SelectItems);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::AnyKeyPressed);
  // Rows keep exactly RowHeight; the minimum is set too, since a larger minimum from the style
  // would win over the default size and fewer rows would fit than VisibleRows says.
  FView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FView->verticalHeader()->setDefaultSectionSize(RowHeight);
  FView->verticalHeader()->setMinimumSectionSize(RowHeight);
  FView->verticalHeader()->setFixedWidth(16);
  FView->horizontalHeader()->setSectionsClickable(true);
  // The grid is one stop for the tab key: Tab leaves it instead of walking its cells.
  FView->setTabKeyNavigation(false);
  FScrollBar->setFocusPolicy(Qt::NoFocus);
  setFocusProxy(FView);
  FView->horizontalHeader()->setHighlightSections(false);
  FView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  FView->installEventFilter(this);
  FView->viewport()->installEventFilter(this);
  FScrollBar->setRange(0, 0);
  // setModel gives the view a new selection model, so this connection has to come after it.
  connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { CurrentRowChanged(current.row()); });
  connect(FView->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    if (const TField* field = FModel->ColumnField(section)) {
      emit TitleClick(QString::fromLatin1(field->FieldName().c_str()));
    }
  });
  connect(FScrollBar, &QScrollBar::actionTriggered, this, &TDBGrid::ScrollBarAction);
  connect(FView->horizontalHeader(), &QHeaderView::sectionResized, this,
          [this](int column, int, int width) { ColumnResized(column, width); });
}

// Detaches the link while the members its callbacks use are still alive.
TDBGrid::~TDBGrid() { FDataLink.SetDataSource(nullptr); }

void TDBGrid::SetDataSource(TDataSource* source) {
  FDataLink.SetDataSource(source);
  UpdateBufferCount();
  LinkActiveChanged();
}

// Counts whole rows: a viewport of 410 pixels gives 410 / 20 = 20, and one too low for a single
// row still gives 1, so the link is not asked for an empty window.
int TDBGrid::VisibleRows() const {
  const int height = FView->viewport()->height();
  return std::max(1, height / RowHeight);
}

void TDBGrid::UpdateBufferCount() { FDataLink.SetBufferCount(VisibleRows()); }

// Columns come first, because sizing, the current cell and the sort arrow all refer to them.
void TDBGrid::LinkActiveChanged() {
  FModel->RebuildColumns();
  FMeasuredRows = 0;
  SizeColumns();
  SyncPosition();
  ApplySortIndicator();
}

void TDBGrid::SetSortIndicator(const std::string& fieldName, bool descending) {
  FSortField = fieldName;
  FSortDescending = descending;
  ApplySortIndicator();
}

// Looks the column up by field name again, since a new layout can move it; without a match section
// stays -1 and the arrow is hidden.
void TDBGrid::ApplySortIndicator() {
  int section = -1;
  for (int column = 0; column < FModel->columnCount() && !FSortField.empty(); ++column) {
    const TField* field = FModel->ColumnField(column);
    if (field != nullptr && strcasecmp(field->FieldName().c_str(), FSortField.c_str()) == 0) {
      section = column;
      break;
    }
  }
  QHeaderView* header = FView->horizontalHeader();
  header->setSortIndicatorShown(section >= 0);
  header->setSortIndicator(section, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TDBGrid::LinkDataSetChanged() {
  FModel->RefreshRows();
  // Widths are measured again only when the window has grown, so that columns do not change width
  // while the user scrolls.
  if (FModel->rowCount() > FMeasuredRows) SizeColumns();
  SyncPosition();
}

void TDBGrid::LinkRecordChanged() {
  FModel->RefreshRow(FDataLink.ActiveRecord());
  SyncPosition();
}

void TDBGrid::SizeColumns() {
  // setColumnWidth raises sectionResized, which ColumnResized would otherwise store as a width
  // chosen by the user.
  FSizing = true;
  const QFontMetrics metrics(FView->font());
  const int characterWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  const int rows = FModel->rowCount();
  for (int column = 0; column < FModel->columnCount(); ++column) {
    const TField* field = FModel->ColumnField(column);
    if (const auto user = FUserWidths.find(field->FieldName()); user != FUserWidths.end()) {
      FView->setColumnWidth(column, user->second);
      continue;
    }
    int width = metrics.horizontalAdvance(FModel->headerData(column, Qt::Horizontal).toString());
    for (int row = 0; row < rows; ++row) {
      width = std::max(width, metrics.horizontalAdvance(FModel->data(FModel->index(row, column)).toString()));
    }
    // With digits 8 pixels wide and a DisplayWidth of 50, widest is 32, so a text of 300 pixels is
    // limited to 256 and the column gets 268. A DisplayWidth of 2 is raised to 4, which keeps the
    // clamp's upper bound from falling below its lower one.
    const int widest = std::max(MinColumnCharacters, std::min(field->DisplayWidth(), MaxColumnCharacters));
    FView->setColumnWidth(column, std::clamp(width, MinColumnCharacters * characterWidth, widest * characterWidth) +
                                      CellPadding);
  }
  FMeasuredRows = rows;
  FSizing = false;
}

void TDBGrid::ColumnResized(int column, int width) {
  if (FSizing) return;
  if (const TField* field = FModel->ColumnField(column)) FUserWidths[field->FieldName()] = width;
}

QString TDBGrid::UserColumnWidths() const {
  QStringList parts;
  for (const auto& [name, width] : FUserWidths) parts << QStringLiteral("%1=%2").arg(QString::fromLatin1(name.c_str())).arg(width);
  return parts.join(QLatin1Char(','));
}

void TDBGrid::SetUserColumnWidths(const QString& text) {
  FUserWidths.clear();
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const qsizetype equals = part.indexOf(QLatin1Char('='));
    bool ok = false;
    const int width = part.mid(equals + 1).toInt(&ok);
    // A part without "=" gives equals -1 and one without a name gives 0; both are dropped, as are
    // widths that are no number or not above zero. Of two entries for one name the later wins.
    if (equals > 0 && ok && width > 0) FUserWidths[part.left(equals).toLatin1().toStdString()] = width;
  }
  if (FModel->columnCount() > 0) SizeColumns();
}

void TDBGrid::SyncPosition() {
  // Setting the current index raises currentRowChanged, and without the flag CurrentRowChanged
  // would move the dataset in answer.
  FSyncing = true;
  const bool active = FDataLink.Active();
  if (active && FModel->rowCount() > 0) {
    const int column = std::max(0, FView->currentIndex().column());
    const QModelIndex current = FModel->index(FDataLink.ActiveRecord(), std::min(column, FModel->columnCount() - 1));
    if (current.isValid() && current != FView->currentIndex()) {
      FView->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect);
    }
  }
  TDataSet* dataSet = active ? FDataLink.DataSet() : nullptr;
  const int count = dataSet != nullptr ? std::max(0, dataSet->RecordCount()) : 0;
  FScrollBar->setRange(0, std::max(0, count - 1));
  FScrollBar->setPageStep(std::max(1, FDataLink.BufferCount()));
  // RecNo counts from 1 and the slider from 0: record 5 of 100 stands at 4 in the range 0 to 99.
  // Bof and Eof override the number, and the clamp holds any other RecNo inside the range.
  if (dataSet != nullptr && count > 0) {
    int position = dataSet->RecNo() - 1;
    if (dataSet->Bof()) position = 0;
    else if (dataSet->Eof()) position = count - 1;
    FScrollBar->setValue(std::clamp(position, 0, count - 1));
  }
  FSyncing = false;
}

// Syncs even after a move that failed, so that a row the user clicked does not stay selected while
// the dataset stands on another.
void TDBGrid::Move(const std::function<void()>& move) {
  if (!FDataLink.Active()) return;
  FDialogs.Guarded(this, move);
  SyncPosition();
}

// Rows are places in the window, so the difference is a relative move: a click on row 7 with row 4
// active moves by 3.
void TDBGrid::CurrentRowChanged(int row) {
  if (FSyncing || row < 0 || !FDataLink.Active()) return;
  const int distance = row - FDataLink.ActiveRecord();
  if (distance != 0) Move([&] { FDataLink.MoveBy(distance); });
}

void TDBGrid::ScrollBarAction(int action) {
  if (!FDataLink.Active()) return;
  TDataSet& dataSet = *FDataLink.DataSet();
  // A page is one row less than the window, so one record stays in view: 20 rows move by 19.
  const int page = std::max(1, FDataLink.BufferCount() - 1);
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: Move([&] { dataSet.Next(); }); break;
    case QAbstractSlider::SliderSingleStepSub: Move([&] { dataSet.Prior(); }); break;
    case QAbstractSlider::SliderPageStepAdd: Move([&] { dataSet.MoveBy(page); }); break;
    case QAbstractSlider::SliderPageStepSub: Move([&] { dataSet.MoveBy(-page); }); break;
    case QAbstractSlider::SliderToMinimum: Move([&] { dataSet.First(); }); break;
    case QAbstractSlider::SliderToMaximum: Move([&] { dataSet.Last(); }); break;
    case QAbstractSlider::SliderMove: {
      // While the signal runs, value() still holds the old position and sliderPosition() already
      // the new one. At the ends First and Last are used instead of a record number.
      const int position = FScrollBar->sliderPosition();
      Move([&] {
        if (position <= FScrollBar->minimum()) dataSet.First();
        else if (position >= FScrollBar->maximum()) dataSet.Last();
        else dataSet.SetRecNo(position + 1);
      });
      break;
    }
    default: break;
  }
  // The slider follows the dataset, not the mouse, so that it shows where the grid really is.
  QMetaObject::invokeMethod(this, [this] { SyncPosition(); }, Qt::QueuedConnection);
}

bool TDBGrid::eventFilter(QObject* watched, QEvent* event) {
  // The rows that fit are known only once the view has laid out its viewport.
  if (watched == FView->viewport() && event->type() == QEvent::Resize) {
    FDialogs.Guarded(this, [this] { UpdateBufferCount(); });
    LinkDataSetChanged();
  }
  if (!FDataLink.Active()) return QWidget::eventFilter(watched, event);
  TDataSet& dataSet = *FDataLink.DataSet();
  if (watched == FView && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool control = key->modifiers().testFlag(Qt::ControlModifier);
    const int page = std::max(1, FDataLink.BufferCount() - 1);
    // Handled keys return true so that the view does not also move its own current cell. Home and
    // End without Ctrl are left to the view, as is Escape when no edit is pending.
    switch (key->key()) {
      case Qt::Key_Up: Move([&] { dataSet.Prior(); }); return true;
      case Qt::Key_Down: Move([&] { dataSet.Next(); }); return true;
      case Qt::Key_PageUp: Move([&] { dataSet.MoveBy(-page); }); return true;
      case Qt::Key_PageDown: Move([&] { dataSet.MoveBy(page); }); return true;
      case Qt::Key_Home:
        if (control) { Move([&] { dataSet.First(); }); return true; }
        break;
      case Qt::Key_End:
        if (control) { Move([&] { dataSet.Last(); }); return true; }
        break;
      case Qt::Key_Escape:
        if (dataSet.State() == dsEdit || dataSet.State() == dsInsert) { Move([&] { dataSet.Cancel(); }); return true; }
        break;
      default: break;
    }
  }
  if (watched == FView->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    // One wheel notch reports 120, positive when turned away from the user: 240 gives 2 steps and
    // moves 6 records back. The event is consumed even without a step, so the view does not scroll
    // by itself.
    const int steps = wheel->angleDelta().y() / 120;
    if (steps != 0) Move([&] { dataSet.MoveBy(-steps * 3); });
    return true;
  }
  return QWidget::eventFilter(watched, event);
}
