#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "app/customer_window.h"
#include "app/vcard.h"

class TDataSet;

// "Kunde als vCard exportieren...", "Alle angezeigten Kunden als vCard exportieren..." and
// "Importieren aus vCard Datei...".
class TVCardCommands {
 public:
  explicit TVCardCommands(TCustomerWindow& window) : FWindow(window) {}

  void KundealsvCard1Click();
  void AlleanzeigtenalsvCard1Click();
  void ImportierenausvCard1Click();

 private:
  void WriteCards(const QString& fileName, bool allShown);
  TCustomerWindow& FWindow;
};

// The customer of the table's current record as a card: each column of the card found by name
// (a column the user renamed or removed is left out); the note's CR LF become line breaks.
TContact ContactOfRecord(const TDataSet& table);

// What an import did: cards taken, and those refused with the reason.
struct TVCardImportResult {
  std::int64_t Imported = 0;
  std::vector<QString> Refused;  // "Name: reason", in the order met
  std::int64_t Cut = 0;          // values cut to their column's length
  std::size_t Unreadable = 0;    // cards that began and never ended
};

// Appends one record per card to the table (the table must be in browse state); a card with
// text the ANSI code page cannot hold is refused, not stored with replacements.
TVCardImportResult ImportContacts(TDataSet& table, const std::vector<TContact>& contacts);

// The German summary of an import ("3 Kontakte importiert, 1 abgewiesen: …").
QString VCardImportSummary(const TVCardImportResult& result);
