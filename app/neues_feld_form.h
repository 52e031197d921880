#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

// "Feld hinzufügen": name, kind (text or check box) and length of a new column.
class TNeueFelderForm : public QDialog {
  Q_OBJECT
 public:
  explicit TNeueFelderForm(QWidget* parent = nullptr);

  QLineEdit* Edit1;
  QRadioButton* TextfeldRadio;
  QRadioButton* CheckboxFeldRadio;
  QSpinBox* LangEd;
  QPushButton* OKButton;

 protected:
  void showEvent(QShowEvent* event) override;
};
