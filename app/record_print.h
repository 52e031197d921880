#pragma once

#include <QPainter>
#include <QRect>

class QPrinter;
class QTextDocument;

// Title of every print job of the customer manager.
inline constexpr const char* kPrintJobTitle = "Datensatz";

// The printer's page less half an inch on each side, in printer pixels.
QRect HalfInchPageRect(const QRect& paperRect, int dpiX, int dpiY);

// One print job titled "Datensatz" within half-inch margins, to which documents are added one
// after the other, each starting on a new page. Each is laid out on its own, so no line of one
// document is drawn (clipped away, but present in a PDF's text) at the foot of another's page,
// and a job of many records holds one record's layout at a time.
class TPrintJob {
 public:
  explicit TPrintJob(QPrinter& printer);
  ~TPrintJob();
  TPrintJob(const TPrintJob&) = delete;
  TPrintJob& operator=(const TPrintJob&) = delete;

  void Print(const QTextDocument& document);
  // Stops the job: the printer drops what it has not printed yet, where it can.
  void Abort();

 private:
  QPrinter& FPrinter;
  QPainter FPainter;
  bool FFirstPage = true;
};

// Prints the document on the printer as one job titled "Datensatz", within half-inch margins.
void PrintDocument(const QTextDocument& document, QPrinter& printer);
