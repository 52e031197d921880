#pragma once

#include <QMainWindow>
#include <QString>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/last_deletion.h"
#include "app/title_sort.h"
#include "platform/db/index_options.h"

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTemporaryDir;
class TAdminForm;
class TCsvCommands;
class TPrintCommands;
class TSearchFolding;
class TStatusLine;
class TStructureEditor;
class TVCardCommands;
class TTableStateLink;
struct TCustomerWindow;
class TDataLink;
class TDataSet;
class TField;
class TDataSource;
class TDbfDataSet;
class TDBCheckBox;
class TDBComboBox;
class TDBGrid;
class TDBNavigator;
class TDBRichEdit;
class TDialogs;
class TFormStorage;

// The customer manager's main window: the customer table in a grid, a navigator, the search
// bar, the input panel of 24 slots with their value lists, the note editor and the main menu.
class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  static constexpr int SlotCount = 24;

  // `programDir` is the folder of the program file; `iniFileName` the settings file.
  TMainForm(TDialogs& dialogs, const QString& programDir, const QString& iniFileName, QWidget* parent = nullptr);
  ~TMainForm() override;

  // The data folder, always ending in "/" once set.
  QString progpath;
  // The customer table and the scratch table of structure changes.
  std::unique_ptr<TDbfDataSet> Dbf1;
  std::unique_ptr<TDbfDataSet> Dbf2;
  std::unique_ptr<TDataSource> DataSource1;
  std::unique_ptr<TFormStorage> FormStorage1;
  // The search text folded to upper case by the table's language; empty when no search is in
  // force. SearchFolding folds the records' text the same way while the search is in force.
  std::string filtertext;
  std::unique_ptr<TSearchFolding> SearchFolding;
  // The search in force as the user typed it, for the status line.
  QString SearchShown;

  // Top bar.
  TDBNavigator* DBNavigator1;
  QLineEdit* FilterEd;
  QPushButton* Filterbtn;
  QPushButton* AllezeigenBtn;
  // Grid, input panel, splitter, note editor.
  TDBGrid* DBGrid1;
  QWidget* InputPanel;
  std::array<QLabel*, SlotCount> SlotLabels{};
  std::array<TDBComboBox*, SlotCount> SlotEdits{};
  std::array<TDBCheckBox*, SlotCount> SlotCheckBoxes{};
  QLabel* Label12;
  QSplitter* Splitter1;
  TDBRichEdit* DBMemo1;
  // Position, search and order in force, below the window.
  TStatusLine* StatusLine;

  // Main menu.
  QAction* ExportierenalsCSV1;
  QAction* ImportierenausCSVDatei1;
  QAction* Druckereinrichten1;
  QAction* Datensatzdrucken1;
  QAction* AlleDatenstzedrucken1;
  QAction* Beenden1;
  QAction* Feldhinzufgen1;
  QAction* LetztesFeldlschen1;
  QAction* Feldlngenbearbeiten1;
  QAction* Felderumsortieren1;
  QAction* Felderumbennen1;
  QAction* AnzahlderEintrgeindeneinzelnenSpaltenzhlen1;
  QAction* VorgabewertefrEingabefelderaktualisieren1;
  QAction* KeineVorgabewertefrdieFelder1;
  QAction* Unsortiert1;
  QAction* SortiertnachKundennummer1;
  QAction* SortiertnachName1;
  QAction* SortiertnachFirma1;
  QAction* SortiertnachPLZ1;
  QActionGroup* SortGroup;
  QAction* AdminMen1;
  QAction* ber1;
  // vCard items of the "Datei" menu.
  QAction* KundealsvCard1 = nullptr;
  QAction* AlleangezeigtenalsvCard1 = nullptr;
  QAction* ImportierenausvCard1 = nullptr;
  std::unique_ptr<TVCardCommands> VCardCommands;
  // Menu "Bearbeiten": the record commands with their keys.
  QAction* NeuerDatensatz1;
  QAction* Datensatzspeichern1;
  QAction* Verwerfen1;
  QAction* Datensatzloeschen1;
  QAction* Rueckgaengig1;
  QAction* Suchen1;

  // The column changes, CSV transfer and printing work on the window through this.
  std::unique_ptr<TCustomerWindow> CustomerWindow;
  std::unique_ptr<TPrintCommands> PrintCommands;
  std::unique_ptr<TStructureEditor> StructureEditor;
  std::unique_ptr<TCsvCommands> CsvCommands;
  TAdminForm* AdminForm;

  TDialogs& Dialogs() const { return FDialogs; }
  const QString& ProgramDir() const { return FProgramDir; }

  // Start-up and shutdown.
  void FormCreate();
  void FormShow();
  void FormClose();
  // The per-user data folder ("…/Norvaxe/Pelmarin/"), created first when asked.
  QString GetProgramDir(bool create);
  void InitDB();

  // Input panel.
  void AktuallisiereDBEdit();
  void AktuallisiereDBEditClear();
  void Label12Click();
  // Offers the commands the table's state allows: none that need a table while none is open,
  // none that change it while it is open for reading only; the title says so then.
  void UpdateCommandStates();
  // Height of the note editor in pixels.
  int MemoHeight() const;
  void SetMemoHeight(int height);

  // Search.
  void FilterbtnClick();
  void AllezeigenBtnClick();
  void Dbf1FilterRecord(TDataSet& DataSet, bool& Accept);

  // Menu handlers.
  void Beenden1Click();
  void VorgabewertefrEingabefelderaktualisieren1Click();
  void KeineVorgabewertefrdieFelder1Click();
  void AdminMen1Click();
  // Items whose work is done elsewhere in the program.
  void ExportierenalsCSV1Click();
  void ImportierenausCSVDatei1Click();
  void Druckereinrichten1Click();
  void Datensatzdrucken1Click();
  void AlleDatenstzedrucken1Click();
  void Feldhinzufgen1Click();
  void LetztesFeldlschen1Click();
  void Feldlngenbearbeiten1Click();
  void Felderumsortieren1Click();
  void Felderumbennen1Click();
  void AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click();
  void ber1Click();
  // Sort orders.
  void Unsortiert1Click();
  void SortiertnachKundennummer1Click();
  void SortiertnachName1Click();
  void SortiertnachFirma1Click();
  void SortiertnachPLZ1Click();
  void DBGrid1TitleClick(const QString& title);
  // vCards.
  void KundealsvCard1Click();
  void AlleangezeigtenalsvCard1Click();
  void ImportierenausvCard1Click();
  // Record commands.
  void NeuerDatensatz1Click();
  void Datensatzspeichern1Click();
  void Verwerfen1Click();
  void Datensatzloeschen1Click();
  // Takes the last deletion back: the record returns whole, memo and index keys included.
  void Rueckgaengig1Click();
  void Suchen1Click();
  // The order in force as the status line names it ("Sortiert nach Name").
  QString OrderInForceText() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateTopBar(QWidget* parent);
  void CreateInputPanel();
  void CreateMenu();
  void CreateEditMenu();
  void CreateVCardItems();
  TVCardCommands& VCards();
  void UpdateEditCommands();
  // A dated copy of the table in "Sicherungen" before a structure change or an import; false
  // after telling the user when it could not be made.
  bool BackUpTable();
  // Deletes the current record, keeping what taking it back needs.
  void DeleteCurrentRecord();
  // Record `recNo` as the table file holds it; empty when it cannot be read.
  std::string FileRecord(std::int32_t recNo) const;
  // Connects a menu item to a handler that runs under the standard error box.
  void Connect(QAction* action, void (TMainForm::*handler)());
  // The sort order checked in the "Sortieren" menu, and choosing one as its item does.
  int CheckedSortOrder() const;
  void ChooseSortOrder(int order);
  // The order `name` over `expression` for a table open for reading only: an index file of the
  // run's own in a temporary folder, since no tag can be added to the table's index.
  std::string ScratchOrder(const std::string& name, const std::string& expression, TIndexOptions options = {});
  // Chooses the stored (or remembered) order again; one whose column is gone is dropped.
  void ReapplySortOrder(int order);
  // One of the four index orders, chosen as its menu item does.
  void SortBy(int order, QAction& item);
  // Shows the order in force as the arrow in its column's title.
  void ShowOrderInForce();
  // The column and direction of the order in force; no column in physical order or when the
  // key is not one bare column.
  TSortColumn OrderInForce() const;
  // Fills the value lists of the slots bound to text columns by one walk over the table.
  void FillValueLists();
  QString ReadCustomerText(const char* fieldName, bool required) const;
  // Opens the table for reading only after `error` refused it for changes; answers what to tell
  // the user. A damaged table, or one that cannot be opened at all, raises the message instead.
  QString OpenReadOnlyAfter(const std::exception& error, const QString& tableFile);
  // An index file of the open table that refuses every change (written by another program in
  // a way the engine cannot keep current): its name, empty when unknown; none when there is none.
  std::optional<QString> UnmaintainedIndexFile() const;
  // The table's memo column when its memo file is missing, else none.
  TField* MemoWithoutFile() const;

  std::unique_ptr<TTableStateLink> FTableStateLink;
  std::unique_ptr<QTemporaryDir> FSortScratch;
  TLastDeletion FLastDeletion;
  std::unique_ptr<TDataLink> FEditCommandsLink;
  TDialogs& FDialogs;
  QString FProgramDir;
  QString FIniFileName;
  bool FShown = false;
  bool FIndexMissing = false;  // the last opening found the production index gone
  int FMemoHeight = 89;
};

// A menu item's caption as the user reads it, without the access key's mark.
QString PlainCaption(const QAction& action);
