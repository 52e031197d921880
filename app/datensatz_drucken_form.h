#pragma once

#include <QDialog>
#include <QString>

class QPrinter;
class QPushButton;
class QSpinBox;
class QTextEdit;
class TDialogs;

// "Datensatz drucken": the preview of a record page or of the column counts, and its printing.
class TDruckeForm : public QDialog {
  Q_OBJECT
 public:
  TDruckeForm(TDialogs& dialogs, QPrinter& printer, QWidget* parent = nullptr);

  // Empties the editor and gives it this text.
  void SetPageText(const QString& text);
  // "Drucken...": lets the user choose the printer (or a PDF file), then prints the editor's
  // content; the preview stays open.
  void BitBtn2Click();
  // Prints the editor's content on the printer as it is set up, without asking.
  void PrintContent();
  // The size of the printout's font in points, shown and chosen in the preview; kept in the
  // settings. Sizes outside the spin box's range are brought into it.
  static constexpr int kDefaultFontSize = 8;
  static constexpr int kMinFontSize = 6;
  static constexpr int kMaxFontSize = 36;
  int FontSize() const;
  void SetFontSize(int points);

  QPushButton* BitBtn1;  // "Zurück"
  QPushButton* BitBtn2;  // "Drucken..."
  QTextEdit* RichEdit1;
  QSpinBox* SchriftgroesseEd;  // "Schriftgröße:"

 private:
  TDialogs& FDialogs;
  QPrinter& FPrinter;
};
