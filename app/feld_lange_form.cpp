/*
 * Shows pairs of texts in a two-column grid and lets the user edit the second one. Fill loads the
 * rows and can be called again with other headers; Cell reads the texts back, and SetCell changes
 * single cells. The dialog checks no input, so the caller has to judge the edited texts.
 */
#include "app/feld_lange_form.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr int kColumnWidth = 200;

}  // namespace

TFeldLangeForm::TFeldLangeForm(QWidget* parent)
    : QDialog(parent), StringGrid1(new QTableWidget(0, 2, this)), OKButton(new QPushButton(QStringLiteral("OK"), this)) {
  setObjectName(QStringLiteral("TFeldLangeForm"));
  setWindowTitle(QStringLiteral("Feldlängen"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->verticalHeader()->hide();
  StringGrid1->setColumnWidth(0, kColumnWidth);
  StringGrid1->setColumnWidth(1, kColumnWidth);
  StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  StringGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
  // Both columns, the frame on each side and 20 spare pixels: with a frame of 1 this gives 400 + 2
  // + 20 = 422.
  StringGrid1->setFixedWidth(2 * kColumnWidth + 2 * StringGrid1->frameWidth() + 20);
  StringGrid1->setMinimumHeight(300);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(StringGrid1);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TFeldLangeForm::Fill(const QString& fixedHeader, const QString& editHeader,
                          const std::vector<std::pair<QString, QString>>& rows) {
  StringGrid1->clearContents();
  StringGrid1->setHorizontalHeaderLabels({fixedHeader, editHeader});
  StringGrid1->setRowCount(static_cast<int>(rows.size()));
  for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
    auto* fixed = new QTableWidgetItem(rows[static_cast<std::size_t>(row)].first);
    // Without the editable flag this cell refuses input, although the grid's edit triggers apply
    // to both columns.
    fixed->setFlags(Qt::ItemIsEnabled);
    fixed->setBackground(palette().button());
    StringGrid1->setItem(row, 0, fixed);
    StringGrid1->setItem(row, 1, new QTableWidgetItem(rows[static_cast<std::size_t>(row)].second));
  }
  // Starts the user in the first editable cell; without rows there is no cell to go to.
  if (!rows.empty()) StringGrid1->setCurrentCell(0, 1);
}

int TFeldLangeForm::RowCount() const { return StringGrid1->rowCount(); }

// A cell that holds no item reads as empty text, so callers need no null check.
QString TFeldLangeForm::Cell(int row, int column) const {
  const QTableWidgetItem* item = StringGrid1->item(row, column);
  return item == nullptr ? QString() : item->text();
}

// The row must exist already, as this never adds one.
void TFeldLangeForm::SetCell(int row, int column, const QString& text) {
  if (QTableWidgetItem* item = StringGrid1->item(row, column)) {
    item->setText(text);
  } else {
    StringGrid1->setItem(row, column, new QTableWidgetItem(text));
  }
}
