#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

#include "app/customer_window.h"

class TFieldDefs;
class TFeldLangeForm;
class TNeueFelderForm;
class TSortFeldForm;

// The "Felder" menu: adds a column, deletes the last one, changes lengths, reorders and renames
// columns. Every change builds the table anew through the scratch table (see RebuildTable).
class TStructureEditor {
 public:
  explicit TStructureEditor(TCustomerWindow& window);
  ~TStructureEditor();

  void Feldhinzufgen1Click();
  void AddnewField(const QString& fname, int lang, bool checkbox);
  void LetztesFeldlschen1Click();
  void Feldlngenbearbeiten1Click();
  void Felderumsortieren1Click();
  void Felderumbennen1Click();

  TNeueFelderForm& NeueFelderForm() { return *FNeueFelderForm; }
  TFeldLangeForm& FeldLangeForm() { return *FFeldLangeForm; }
  TSortFeldForm& SortFeldForm() { return *FSortFeldForm; }

 private:
  // Remembers the sort order in force and switches to physical order, so that copies keep
  // the table's own order.
  TSortOrder SuspendSortOrder();
  // Runs a change, then chooses the remembered order again, also when the change fails.
  void RestoreSortOrderAfter(TSortOrder remembered, const std::function<void()>& change);
  void RebindPanel();
  // Rebuilds the table; then tells the user what the table made otherwise than asked (a name
  // cut, a length the format does not allow) after the notes already gathered.
  void Rebuild(const TFieldDefs& newDefs, const std::vector<int>& sourceOfColumn, QStringList notes = {});
  // Runs the rename grid until it is cancelled (false) or confirmed with usable names only;
  // unusable ones are listed and the grid comes back with the user's input.
  bool ExecUntilNamesUsable(std::int32_t rows);
  // When the new lengths would cut values, says how many in which columns and asks; true when
  // nothing is cut or the user agrees.
  bool CutsAccepted(const TFieldDefs& defs, const TFieldDefs& newDefs);

  TCustomerWindow& FWindow;
  std::unique_ptr<TNeueFelderForm> FNeueFelderForm;
  std::unique_ptr<TFeldLangeForm> FFeldLangeForm;
  std::unique_ptr<TSortFeldForm> FSortFeldForm;
};
