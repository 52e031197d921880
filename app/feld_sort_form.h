#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QListWidget;
class QPushButton;

// "Felder umsortieren": the column names in a list the user puts into a new order.
class TSortFeldForm : public QDialog {
  Q_OBJECT
 public:
  explicit TSortFeldForm(QWidget* parent = nullptr);

  // Fills the list with the names in table order; nrs[i] becomes i.
  void Fill(const std::vector<QString>& names);
  // Moves the selected line one up or down, with its nrs entry; nothing without a selection.
  void NachObenClick();
  void NachUntenClick();

  QListWidget* ListBox1;
  QPushButton* NachObenButton;
  QPushButton* NachUntenButton;
  QPushButton* OKButton;
  QPushButton* AbbrechenButton;
  // nrs[i]: the position in the current table of the column shown at line i.
  std::vector<int> nrs;

 private:
  void SwapLines(int first, int second);
};
