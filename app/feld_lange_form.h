#pragma once

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QPushButton;
class QTableWidget;

// "Feldlängen": a two-column grid whose first column is fixed and whose second the user edits;
// serves for the column lengths and, with other headers, for the column names.
class TFeldLangeForm : public QDialog {
  Q_OBJECT
 public:
  explicit TFeldLangeForm(QWidget* parent = nullptr);

  // Fills the grid: the two header texts, then one row per pair (fixed cell, editable cell).
  void Fill(const QString& fixedHeader, const QString& editHeader,
            const std::vector<std::pair<QString, QString>>& rows);
  int RowCount() const;
  // The text of a row's cell: column 0 is the fixed one, column 1 the edited one.
  QString Cell(int row, int column) const;
  void SetCell(int row, int column, const QString& text);

  QTableWidget* StringGrid1;
  QPushButton* OKButton;
};
