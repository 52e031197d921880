#pragma once

#include <functional>
#include <string>

class QWidget;
class TDataSet;
class TDialogs;

// The sort orders of the "Sortieren" menu.
enum TSortOrder { soUnsorted, soKundennummer, soName, soFirma, soPLZ };

// What the column changes, the CSV transfer and printing need of the main window.
struct TCustomerWindow {
  QWidget* Window;
  TDialogs& Dialogs;
  TDataSet& Dbf1;  // the customer table
  TDataSet& Dbf2;  // the scratch table "temp.dbf"
  // Creates Dbf2's table from its field definitions.
  std::function<void()> CreateScratchTable;
  std::string progpath;  // the data folder, ending in "/"
  std::function<void()> AktuallisiereDBEdit;
  std::function<void()> AktuallisiereDBEditClear;
  // The order checked in the "Sortieren" menu, and choosing one (as its menu item does).
  std::function<TSortOrder()> CheckedSortOrder;
  std::function<void(TSortOrder)> ChooseSortOrder;
  // Makes a dated copy of the table before a structure change or an import; false (after
  // telling the user) when none could be made, and the change is not to start. Unset: none.
  std::function<bool()> BackUpTable;
};
