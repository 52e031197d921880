/*
 * Builds the print preview in code and prints what its editor holds. The spin box holds the font
 * size, and changes to it pass through SetFontSize, which carries them to the editor, the document
 * and the tab stops, so that preview and printout agree. Printing uses the caller's printer,
 * either after asking the user or directly.
 */
#include "app/datensatz_drucken_form.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

#include "app/record_print.h"
#include "platform/ui/dialogs.h"

namespace {

constexpr int kTopBarHeight = 41;

}  // namespace

// `dialogs` and `printer` are kept by reference and must outlive the form. The two buttons start
// without a parent, because the bar that takes them over is only created in the body.
TDruckeForm::TDruckeForm(TDialogs& dialogs, QPrinter& printer, QWidget* parent)
    : QDialog(parent),
      BitBtn1(new QPushButton(QStringLiteral("Zurück"))),
      BitBtn2(new QPushButton(QStringLiteral("Drucken..."))),
      RichEdit1(new QTextEdit(this)),
      FDialogs(dialogs),
      FPrinter(printer) {
  setObjectName(QStringLiteral("TDruckeForm"));
  setWindowTitle(QStringLiteral("Datensatz drucken"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(418, 282);

  auto* topBar = new QWidget(this);
  topBar->setFixedHeight(kTopBarHeight);
  auto* buttons = new QHBoxLayout(topBar);
  buttons->setContentsMargins(8, 0, 8, 0);
  BitBtn1->setParent(topBar);
  BitBtn2->setParent(topBar);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  buttons->addSpacing(16);
  auto* sizeLabel = new QLabel(QStringLiteral("&Schriftgröße:"), topBar);
  SchriftgroesseEd = new QSpinBox(topBar);
  SchriftgroesseEd->setObjectName(QStringLiteral("SchriftgroesseEd"));
  SchriftgroesseEd->setRange(kMinFontSize, kMaxFontSize);
  SchriftgroesseEd->setSuffix(QStringLiteral(" pt"));
  sizeLabel->setBuddy(SchriftgroesseEd);
  buttons->addWidget(sizeLabel);
  buttons->addWidget(SchriftgroesseEd);
  buttons->addStretch();

  RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
  RichEdit1->setFont(QFont(QStringLiteral("Tahoma"), 8));
  RichEdit1->setLineWrapMode(QTextEdit::NoWrap);
  RichEdit1->setAcceptRichText(false);
  RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Runs before the connection below exists, so the first size is applied once, by this call
  // alone.
  SetFontSize(kDefaultFontSize);
  connect(SchriftgroesseEd, &QSpinBox::valueChanged, this, [this](int points) { SetFontSize(points); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(topBar);
  layout->addWidget(RichEdit1, 1);

  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn2, &QPushButton::clicked, this, &TDruckeForm::BitBtn2Click);
}

int TDruckeForm::FontSize() const { return SchriftgroesseEd->value(); }

void TDruckeForm::SetFontSize(int points) {
  points = std::clamp(points, kMinFontSize, kMaxFontSize);
  // Once connected, setValue leads back into this method with the same size; the comparison ends
  // that round trip. A call with 50 is first brought down to 36, so the spin box and the editor
  // both get 36.
  if (SchriftgroesseEd->value() != points) SchriftgroesseEd->setValue(points);
  QFont font = RichEdit1->font();
  font.setPointSize(points);
  RichEdit1->setFont(font);
  // The page is printed from the document, in its default font.
  RichEdit1->document()->setDefaultFont(font);
  // Values line up behind names of up to twenty characters.
  RichEdit1->setTabStopDistance(QFontMetricsF(font).averageCharWidth() * 24);
}

void TDruckeForm::SetPageText(const QString& text) {
  RichEdit1->clear();
  // Set as plain text, so that characters such as < in a record appear as they are and are not
  // taken for markup.
  RichEdit1->setPlainText(text);
}

void TDruckeForm::BitBtn2Click() {
  QPrintDialog dialog(&FPrinter, this);
  // PrintContent prints the whole document, so the dialog must not offer to print a selection.
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  if (FDialogs.ExecDialog(dialog) != QDialog::Accepted) return;
  PrintContent();
}

void TDruckeForm::PrintContent() { PrintDocument(*RichEdit1->document(), FPrinter); }
