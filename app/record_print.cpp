#include "app/record_print.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPrinter>
#include <QTextDocument>

QRect HalfInchPageRect(const QRect& paperRect, int dpiX, int dpiY) {
  return paperRect.adjusted(dpiX / 2, dpiY / 2, -(dpiX / 2), -(dpiY / 2));
}

void PrintDocument(const QTextDocument& document, QPrinter& printer) {
  printer.setDocName(QString::fromLatin1(kPrintJobTitle));
  const QRect paper = printer.paperRect(QPrinter::DevicePixel).toRect();
  const QRect page = HalfInchPageRect(paper, printer.logicalDpiX(), printer.logicalDpiY());
  printer.setFullPage(false);
  const double pointsPerPixelX = 72.0 / printer.logicalDpiX();
  const double pointsPerPixelY = 72.0 / printer.logicalDpiY();
  printer.setPageMargins(QMarginsF((page.left() - paper.left()) * pointsPerPixelX, (page.top() - paper.top()) * pointsPerPixelY,
                                   (paper.right() - page.right()) * pointsPerPixelX,
                                   (paper.bottom() - page.bottom()) * pointsPerPixelY),
                         QPageLayout::Point);
  document.print(&printer);
}
