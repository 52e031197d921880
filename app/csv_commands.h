#pragma once

#include "app/customer_window.h"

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
