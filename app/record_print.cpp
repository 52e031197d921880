/*
 * Prints text documents into one printer job with half-inch margins. The constructor sets up the
 * page and opens the painter, each Print call appends pages, and the destructor closes the job.
 * The margins must be set before painting begins, since the layout relies on the resulting page
 * rectangle.
 */
#include "app/record_print.h"

#include <QAbstractTextDocumentLayout>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

#include <memory>

// At 600 dpi each side moves in by 300 pixels.
QRect HalfInchPageRect(const QRect& paperRect, int dpiX, int dpiY) {
  return paperRect.adjusted(dpiX / 2, dpiY / 2, -(dpiX / 2), -(dpiY / 2));
}

TPrintJob::TPrintJob(QPrinter& printer) : FPrinter(printer) {
  printer.setDocName(QString::fromLatin1(kPrintJobTitle));
  printer.setFullPage(false);
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = HalfInchPageRect(paper, printer.logicalDpiX(), printer.logicalDpiY());
  const double pointsPerPixelX = 72.0 / printer.logicalDpiX();
  const double pointsPerPixelY = 72.0 / printer.logicalDpiY();
  // Converts pixel margins to points: 300 pixels at 600 dpi are 300 * 72 / 600 = 36 points.
  printer.setPageMargins(QMarginsF((page.left() - paper.left()) * pointsPerPixelX, (page.top() - paper.top()) * pointsPerPixelY,
                                   (paper.right() - page.right()) * pointsPerPixelX,
                                   (paper.bottom() - page.bottom()) * pointsPerPixelY),
                         QPageLayout::Point);
  FPainter.begin(&printer);
}

TPrintJob::~TPrintJob() {
  if (FPainter.isActive()) FPainter.end();
}

void TPrintJob::Abort() {
  FPrinter.abort();
  if (FPainter.isActive()) FPainter.end();
}

void TPrintJob::Print(const QTextDocument& document) {
  // If the painter could not start, or the job was aborted, printing does nothing.
  if (!FPainter.isActive()) return;
  // Laid out on the printer itself and paginated to its page rectangle, the text starts right
  // at the margins; otherwise Qt would add margins of its own.
  std::unique_ptr<QTextDocument> copy(document.clone());
  copy->documentLayout()->setPaintDevice(&FPrinter);
  QTextFrameFormat frame = copy->rootFrame()->frameFormat();
  frame.setMargin(0);
  copy->rootFrame()->setFrameFormat(frame);
  const QSizeF page = FPrinter.pageRect(QPrinter::DevicePixel).size();
  copy->setPageSize(page);
  for (int number = 0; number < copy->pageCount(); ++number) {
    // A new page is started before each page except the job's first, across Print calls too, so no
    // blank page trails.
    if (!FFirstPage) FPrinter.newPage();
    FFirstPage = false;
    const QRectF shown(0, number * page.height(), page.width(), page.height());
    FPainter.save();
    // Shifts the wanted slice to the top of the sheet: with a page height of 6000, page number 2
    // starts at 12000 and moves up by that much.
    FPainter.translate(0, -shown.top());
    copy->drawContents(&FPainter, shown);
    FPainter.restore();
  }
}

void PrintDocument(const QTextDocument& document, QPrinter& printer) {
  TPrintJob job(printer);
  job.Print(document);
}
