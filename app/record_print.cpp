#include "app/record_print.h"

#include <QAbstractTextDocumentLayout>
#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

#include <memory>

QRect HalfInchPageRect(const QRect& paperRect, int dpiX, int dpiY) {
  return paperRect.adjusted(dpiX / 2, dpiY / 2, -(dpiX / 2), -(dpiY / 2));
}

void PrintDocument(const QTextDocument& document, QPrinter& printer) {
  printer.setDocName(QString::fromLatin1(kPrintJobTitle));
  printer.setFullPage(false);
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = HalfInchPageRect(paper, printer.logicalDpiX(), printer.logicalDpiY());
  const double pointsPerPixelX = 72.0 / printer.logicalDpiX();
  const double pointsPerPixelY = 72.0 / printer.logicalDpiY();
  printer.setPageMargins(QMarginsF((page.left() - paper.left()) * pointsPerPixelX, (page.top() - paper.top()) * pointsPerPixelY,
                                   (paper.right() - page.right()) * pointsPerPixelX,
                                   (paper.bottom() - page.bottom()) * pointsPerPixelY),
                         QPageLayout::Point);

  // Laid out on the printer itself and paginated to its page rectangle, the text starts right
  // at the margins; otherwise Qt would add margins of its own.
  std::unique_ptr<QTextDocument> copy(document.clone());
  copy->documentLayout()->setPaintDevice(&printer);
  QTextFrameFormat frame = copy->rootFrame()->frameFormat();
  frame.setMargin(0);
  copy->rootFrame()->setFrameFormat(frame);
  copy->setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
  copy->print(&printer);
}
