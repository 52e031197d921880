#pragma once

#include <QRect>

class QPrinter;
class QTextDocument;

// Title of every print job of the customer manager.
inline constexpr const char* kPrintJobTitle = "Datensatz";

// The printer's page less half an inch on each side, in printer pixels.
QRect HalfInchPageRect(const QRect& paperRect, int dpiX, int dpiY);

// Prints the document on the printer as one job titled "Datensatz", within half-inch margins.
void PrintDocument(const QTextDocument& document, QPrinter& printer);
