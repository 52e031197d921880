#pragma once

#include <QString>

#include "app/customer_window.h"

struct TCsvImportResult;

// "Importieren aus CSV Datei..." and "Exportieren als CSV Datei..." of the "Datei" menu.
class TCsvCommands {
 public:
  explicit TCsvCommands(TCustomerWindow& window) : FWindow(window) {}

  void ImportierenausCSVDatei1Click();
  void ExportierenalsCSV1Click();

 private:
  TCustomerWindow& FWindow;
};

inline constexpr const char* kCsvFilter = "CSV Dateien (*.csv)";
inline constexpr const char* kCannotOpenCsv = "Konnte die CSV Datei nicht öffnen!";
inline constexpr const char* kCannotWriteCsv = "Konnte die CSV Datei nicht schreiben!";
// %1 the file, %2 the line of the first byte that is no text.
inline constexpr const char* kCsvNotText =
    "Die Datei \"%1\" ist keine Textdatei (Zeile %2 enthält Null- oder Steuerzeichen) und wurde nicht "
    "importiert. Bitte wählen Sie eine CSV-Datei, wie sie ein Tabellenprogramm als Text speichert.";

// The German summary of an import: "30.000 Datensätze importiert, 2 Zeilen abgewiesen: ..."
// with each kept refusal on a line of its own.
QString CsvImportSummary(const TCsvImportResult& result, bool cancelled);
