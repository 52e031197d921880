/*
 * Builds a small fixed-size dialog that collects a column's name, kind and length. It stores no
 * result of its own: after OK the caller reads the public widgets, and until then nothing outside
 * the dialog changes.
 */
#include "app/neues_feld_form.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

TNeueFelderForm::TNeueFelderForm(QWidget* parent)
    : QDialog(parent),
      Edit1(new QLineEdit(this)),
      TextfeldRadio(new QRadioButton(QStringLiteral("Textfeld"), this)),
      CheckboxFeldRadio(new QRadioButton(QStringLiteral("Checkbox Feld"), this)),
      LangEd(new QSpinBox(this)),
      OKButton(new QPushButton(QStringLiteral("OK"), this)) {
  setObjectName(QStringLiteral("TNeueFelderForm"));
  setWindowTitle(QStringLiteral("Feld hinzufügen"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  LangEd->setObjectName(QStringLiteral("LangEd"));
  // The spin box keeps the length within 1 to 255 by itself, so a reader of LangEd needs no range
  // check. The value stays readable whichever kind is chosen.
  LangEd->setRange(1, 255);
  LangEd->setValue(45);
  LangEd->setAlignment(Qt::AlignRight);
  TextfeldRadio->setChecked(true);

  // The group makes the two kinds exclude each other; with Textfeld checked above, exactly one is
  // set from the start.
  auto* kinds = new QButtonGroup(this);
  kinds->addButton(TextfeldRadio);
  kinds->addButton(CheckboxFeldRadio);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Feld name:"), this));
  layout->addWidget(Edit1);
  layout->addWidget(TextfeldRadio);
  layout->addWidget(CheckboxFeldRadio);
  layout->addWidget(new QLabel(QStringLiteral("Feld Länge:"), this));
  layout->addWidget(LangEd);
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  Edit1->setMinimumWidth(200);
  OKButton->setDefault(true);
  // OK accepts without looking at Edit1, so an empty name also reaches the caller.
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TNeueFelderForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Edit1->setFocus();
}
