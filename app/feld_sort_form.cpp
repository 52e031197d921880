/*
 * Lets the user reorder column names one step at a time and records the result as a permutation.
 * Fill starts with the identity in nrs; each button click goes through SwapLines, which changes
 * list and nrs together so that they always match line by line.
 */
#include "app/feld_sort_form.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <utility>

TSortFeldForm::TSortFeldForm(QWidget* parent)
    : QDialog(parent),
      ListBox1(new QListWidget(this)),
      NachObenButton(new QPushButton(QStringLiteral("Nach oben"), this)),
      NachUntenButton(new QPushButton(QStringLiteral("Nach unten"), this)),
      OKButton(new QPushButton(QStringLiteral("OK"), this)),
      AbbrechenButton(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("TSortFeldForm"));
  setWindowTitle(QStringLiteral("Felder umsortieren"));
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  ListBox1->setMinimumSize(200, 280);

  auto* moves = new QVBoxLayout;
  moves->addWidget(NachObenButton);
  moves->addWidget(NachUntenButton);
  moves->addStretch();
  auto* top = new QHBoxLayout;
  top->addWidget(ListBox1, 1);
  top->addLayout(moves);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(OKButton);
  buttons->addWidget(AbbrechenButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);

  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  // Cancelling does not undo the moves already made in ListBox1 and nrs, so the caller must look
  // at the dialog's result before using them.
  connect(AbbrechenButton, &QPushButton::clicked, this, &QDialog::reject);
  connect(NachObenButton, &QPushButton::clicked, this, &TSortFeldForm::NachObenClick);
  connect(NachUntenButton, &QPushButton::clicked, this, &TSortFeldForm::NachUntenClick);
}

void TSortFeldForm::Fill(const std::vector<QString>& names) {
  ListBox1->clear();
  nrs.clear();
  for (std::size_t i = 0; i < names.size(); ++i) {
    ListBox1->addItem(names[i]);
    nrs.push_back(static_cast<int>(i));
  }
}

void TSortFeldForm::NachObenClick() {
  // A list can have a current row without a selected one, so the selection is tested separately.
  if (ListBox1->selectedItems().isEmpty()) return;
  const int line = ListBox1->currentRow();
  if (line <= 0) return;
  SwapLines(line, line - 1);
}

void TSortFeldForm::NachUntenClick() {
  if (ListBox1->selectedItems().isEmpty()) return;
  const int line = ListBox1->currentRow();
  if (line < 0 || line >= ListBox1->count() - 1) return;
  SwapLines(line, line + 1);
}

void TSortFeldForm::SwapLines(int from, int to) {
  QListWidgetItem* moved = ListBox1->takeItem(from);
  ListBox1->insertItem(to, moved);
  std::swap(nrs[static_cast<std::size_t>(from)], nrs[static_cast<std::size_t>(to)]);
  ListBox1->setCurrentRow(to);
}
