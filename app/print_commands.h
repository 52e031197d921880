#pragma once

#include <memory>

#include "app/customer_window.h"

class QPrinter;
class TAboutBox;
class TDruckeForm;

// Printing, the column counts and the about box: "Drucker einrichten...", "Datensatz drucken",
// "Alle Datensätze drucken", "Anzahl der Einträge in den einzelnen Spalten zählen..." and
// "Über...". The printer chosen in the setup is kept for every later printout.
class TPrintCommands {
 public:
  explicit TPrintCommands(TCustomerWindow& window);
  ~TPrintCommands();

  void Druckereinrichten1Click();
  void Datensatzdrucken1Click();
  void AlleDatenstzedrucken1Click();
  void AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click();
  void ber1Click();

  QPrinter& Printer() { return *FPrinter; }
  TDruckeForm& DruckeForm() { return *FDruckeForm; }
  TAboutBox& AboutBox() { return *FAboutBox; }

  // While true, "Datensatz drucken" prints at once without the preview.
  bool autodruck = false;

 private:
  TCustomerWindow& FWindow;
  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<TDruckeForm> FDruckeForm;
  std::unique_ptr<TAboutBox> FAboutBox;
};

inline constexpr const char* kPrintAllCaption = "Drucken";
inline constexpr const char* kPrintAllQuestion =
    "Wollen Sie jetzt den Druck aller Datensätze beginnen? Jeweils ein Datensatz wird pro Blatt gedruckt!";
