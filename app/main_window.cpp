/*
 * Builds the customer window in code and ties one table to its grid, input slots, note editor,
 * menus and status line. Start-up has a fixed order: the constructor makes datasets and controls,
 * the first show restores the stored settings, and FormShow settles the data folder before InitDB
 * runs. A search is shared state: the button stores a folding object and the folded text, and the
 * record filter reads both. The command objects for printing, CSV and column changes reach back
 * into the window through the callbacks of one CustomerWindow structure.
 */
#include "app/main_window.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVBoxLayout>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "app/admin_form.h"
#include "app/column_caption.h"
#include "app/csv_commands.h"
#include "app/datensatz_drucken_form.h"
#include "app/customer_window.h"
#include "app/mail_message.h"
#include "app/print_commands.h"
#include "app/search_text.h"
#include "app/status_line.h"
#include "app/structure_editor.h"
#include "app/table_open_messages.h"
#include "app/table_rebuild.h"
#include "app/table_state_link.h"
#include "app/value_list.h"
#include "app/value_walk.h"
#include "app/vcard_commands.h"
#include "app/value_list_model.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/table/dbf_globals.h"
#include "engine/table/table_file.h"
#include "platform/db/data_source.h"
#include "platform/db/database_error.h"
#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/db_check_box.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/db_rich_edit.h"
#include "platform/ui/directory_edit.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_storage.h"

namespace {

// An empty path stays empty, as a lone "/" would name the root folder. "/data" becomes "/data/",
// while "/data/" is returned unchanged.
QString WithTrailingDelimiter(const QString& path) {
  if (path.isEmpty() || path.endsWith(QLatin1Char('/'))) return path;
  return path + QLatin1Char('/');
}

// Engine file names are the bytes the file system takes.
std::string FileSystemName(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Whether a new file can be made in `folder`. A uniquely named probe is used so that no
// file of the user's is ever emptied or deleted.
bool FolderWritable(const QString& folder) {
  // The name is appended directly, so `folder` must end in "/". The probe file is removed again
  // when `probe` goes out of scope.
  QTemporaryFile probe(folder + QStringLiteral("test.XXXXXX.dat"));
  return probe.open();
}

// The label names leave out 13 and 14: slot 12 is Label12, but slot 13 is Label15 and slot 14 is
// Label16.
QString SlotLabelName(int slot) { return QStringLiteral("Label%1").arg(slot <= 12 ? slot : slot + 2); }

QString SlotEditName(int slot) {
  // Two spellings are in use: slot 16 is named DbEdit16 and slot 17 DBEdit17. Lookups by object
  // name are case-sensitive, so the difference counts.
  const bool lowerB = (slot >= 13 && slot <= 16) || (slot >= 18 && slot <= 20);
  return QStringLiteral("%1%2").arg(lowerB ? QStringLiteral("DbEdit") : QStringLiteral("DBEdit")).arg(slot);
}

// Removes white space at the end only; leading blanks belong to the value and stay.
QString TrimmedRight(const QString& text) {
  qsizetype end = text.size();
  while (end > 0 && text[end - 1].isSpace()) --end;
  return text.left(end);
}

}  // namespace

// Datasets come first, then the controls bound to them, then the stored properties and command
// objects that refer to those controls. The data folder is not yet known to be usable here; that
// is settled in FormShow.
TMainForm::TMainForm(TDialogs& dialogs, const QString& programDir, const QString& iniFileName, QWidget* parent)
    : QMainWindow(parent), FDialogs(dialogs), FProgramDir(programDir), FIniFileName(iniFileName) {
  setObjectName(QStringLiteral("TMainForm"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);

  Dbf1 = std::make_unique<TDbfDataSet>();
  Dbf1->SetTableName("customers.dbf");
  Dbf1->SetTableLevel(4);
  // Dates in filter expressions are written the German way.
  Dbf1->SetDateFormat(*TDateFormat::FromPattern("DD.MM.YYYY"));
  Dbf1->OnFilterRecord = [this](TDataSet& dataSet, bool& accept) { Dbf1FilterRecord(dataSet, accept); };
  // The production index holds only the program's sort orders: when it is gone, the table lets
  // go of it and each order is built again when chosen.
  Dbf1->OnIndexMissing = [this](bool& deleteLink) {
    deleteLink = true;
    FIndexMissing = true;
  };
  Dbf2 = std::make_unique<TDbfDataSet>();
  Dbf2->SetTableName("temp.dbf");
  Dbf2->SetTableLevel(4);
  DataSource1 = std::make_unique<TDataSource>(Dbf1.get());

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  CreateTopBar(central);
  // CreateTopBar returns nothing, so the bar is fetched by its object name; a changed name there
  // would put a null widget into the layout.
  layout->addWidget(central->findChild<QWidget*>(QStringLiteral("TopBar")));

  Splitter1 = new QSplitter(Qt::Vertical, central);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  // Neither pane can be dragged away entirely; the note editor keeps at least the 20 pixels set
  // below.
  Splitter1->setChildrenCollapsible(false);
  auto* upper = new QWidget(Splitter1);
  auto* upperLayout = new QVBoxLayout(upper);
  upperLayout->setContentsMargins(0, 0, 0, 0);
  upperLayout->setSpacing(0);
  DBGrid1 = new TDBGrid(dialogs, upper);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->SetDataSource(DataSource1.get());
  connect(DBGrid1, &TDBGrid::TitleClick, this, [this](const QString& title) {
    FDialogs.Guarded(this, [&] { DBGrid1TitleClick(title); });
  });
  upperLayout->addWidget(DBGrid1, 1);
  InputPanel = new QWidget(upper);
  InputPanel->setObjectName(QStringLiteral("InputPanel"));
  InputPanel->setFixedHeight(119);
  upperLayout->addWidget(InputPanel);
  CreateInputPanel();
  DBMemo1 = new TDBRichEdit(dialogs, Splitter1);
  DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
  DBMemo1->SetDataSource(DataSource1.get());
  DBMemo1->setMinimumHeight(20);
  // The upper pane is index 0 and the note editor index 1. MemoHeight and SetMemoHeight read the
  // splitter's sizes by these positions.
  Splitter1->addWidget(upper);
  Splitter1->addWidget(DBMemo1);
  // Height gained by enlarging the window goes to the grid's pane, and the note editor keeps the
  // height the user gave it.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  layout->addWidget(Splitter1, 1);
  setCentralWidget(central);
  // The menu has to exist before the steps below, which take its height, store its check marks and
  // enable its items.
  CreateMenu();
  CreateEditMenu();
  // The status line is given functions instead of texts, so it can ask for the search and the sort
  // order as they are at that moment.
  StatusLine = new TStatusLine(*statusBar(), *Dbf1, DataSource1.get(), [this] { return SearchShown; },
                               [this] { return OrderInForceText(); });
  resize(804, 492 + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());

  FormStorage1 = std::make_unique<TFormStorage>(*this, FIniFileName);
  for (QAction* item : {Unsortiert1, SortiertnachFirma1, SortiertnachKundennummer1, SortiertnachName1, SortiertnachPLZ1,
                        KeineVorgabewertefrdieFelder1}) {
    // The storage key is made from the action's object name, so renaming an action loses the check
    // mark stored for it.
    FormStorage1->AddStoredProperty(item->objectName() + QStringLiteral(".Checked"));
  }
  FormStorage1->AddStoredProperty(
      QStringLiteral("DBMemo1.Height"), [this] { return QString::number(MemoHeight()); },
      [this](const QString& text) {
        bool ok = false;
        const int height = text.toInt(&ok);
        // Stored text that is not a number is ignored, and the height stays as it was.
        if (ok) SetMemoHeight(height);
      });
  // The printout's font size, chosen in the print preview.
  FormStorage1->AddStoredProperty(
      QStringLiteral("RichEdit1.FontSize"), [this] { return QString::number(PrintCommands->DruckeForm().FontSize()); },
      [this](const QString& text) {
        // PrintCommands is created further down, so this pair of functions must not run before the
        // constructor has finished; the restore comes with the first show.
        bool ok = false;
        const int points = text.toInt(&ok);
        if (ok) PrintCommands->DruckeForm().SetFontSize(points);
      });
  FormStorage1->AddStoredProperty(
      QStringLiteral("DBGrid1.ColumnWidths"), [this] { return DBGrid1->UserColumnWidths(); },
      [this](const QString& text) { DBGrid1->SetUserColumnWidths(text); });

  // Must exist before the command objects that receive it. Its `progpath` starts empty and is
  // filled in FormShow, once the folder is decided.
  CustomerWindow = std::make_unique<TCustomerWindow>(TCustomerWindow{
      this, dialogs, *Dbf1, *Dbf2, [this] { Dbf2->CreateTable(); }, std::string(),
      [this] { AktuallisiereDBEdit(); }, [this] { AktuallisiereDBEditClear(); },
      [this] { return static_cast<TSortOrder>(CheckedSortOrder()); },
      [this](TSortOrder order) { ReapplySortOrder(order); }, [this] { return BackUpTable(); }});
  // The other windows, in their order: about box and print preview, the dialogs of the
  // column changes, then the "Admin Menü".
  PrintCommands = std::make_unique<TPrintCommands>(*CustomerWindow);
  StructureEditor = std::make_unique<TStructureEditor>(*CustomerWindow);
  CsvCommands = std::make_unique<TCsvCommands>(*CustomerWindow);
  // Owned by this window as its Qt parent, unlike the command objects around it. It works on the
  // same settings file as the window's own storage.
  AdminForm = new TAdminForm(dialogs, FIniFileName, this);
  FTableStateLink = std::make_unique<TTableStateLink>([this] { UpdateCommandStates(); });
  FTableStateLink->SetDataSource(DataSource1.get());
  // Sets the starting state directly, without relying on a first report from the link.
  UpdateCommandStates();
  FormCreate();
}

TMainForm::~TMainForm() {
  // Controls unbind before the data source and the datasets go.
  FTableStateLink.reset();
  FEditCommandsLink.reset();
  // Deletes the grid, the slots, the navigator and the note editor with it. Left to the base
  // class, they would be destroyed only after the members, when the data source and datasets they
  // are bound to no longer exist.
  delete centralWidget();
  delete StatusLine;
  // These objects were given CustomerWindow, which refers to both datasets. Resetting them here
  // makes the order independent of how the members are declared.
  CsvCommands.reset();
  VCardCommands.reset();
  StructureEditor.reset();
  PrintCommands.reset();
}

void TMainForm::CreateTopBar(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setObjectName(QStringLiteral("TopBar"));
  bar->setFixedHeight(41);
  auto* layout = new QHBoxLayout(bar);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  DBNavigator1 = new TDBNavigator(FDialogs, bar);
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
  DBNavigator1->SetDataSource(DataSource1.get());
  layout->addWidget(DBNavigator1);
  layout->addSpacing(16);
  layout->addWidget(new QLabel(QStringLiteral("Suchen:"), bar));
  FilterEd = new QLineEdit(bar);
  FilterEd->setObjectName(QStringLiteral("FilterEd"));
  FilterEd->setFixedWidth(121);
  layout->addWidget(FilterEd);
  Filterbtn = new QPushButton(QStringLiteral("Filtern"), bar);
  Filterbtn->setObjectName(QStringLiteral("Filterbtn"));
  layout->addWidget(Filterbtn);
  AllezeigenBtn = new QPushButton(QStringLiteral("Alle zeigen"), bar);
  AllezeigenBtn->setObjectName(QStringLiteral("AllezeigenBtn"));
  layout->addWidget(AllezeigenBtn);
  layout->addStretch(1);
  connect(Filterbtn, &QPushButton::clicked, this, [this] { FDialogs.Guarded(this, [this] { FilterbtnClick(); }); });
  // Enter in the search edit searches as the button does.
  connect(FilterEd, &QLineEdit::returnPressed, this, [this] { FDialogs.Guarded(this, [this] { FilterbtnClick(); }); });
  connect(AllezeigenBtn, &QPushButton::clicked, this,
          [this] { FDialogs.Guarded(this, [this] { AllezeigenBtnClick(); }); });
}

void TMainForm::CreateInputPanel() {
  for (int slot = 1; slot <= SlotCount; ++slot) {
    // Slots fill columns of four from top to bottom. Slot 6 gives column 1 and row 1, so its label
    // lies at x 208, y 32 and its edit at x 279, y 29.
    const int column = (slot - 1) / 4;
    const int row = (slot - 1) % 4;
    const auto index = static_cast<std::size_t>(slot - 1);
    auto* label = new QLabel(InputPanel);
    label->setObjectName(SlotLabelName(slot));
    label->setGeometry(8 + 200 * column, 8 + 24 * row, 70, 17);
    auto* edit = new TDBComboBox(FDialogs, InputPanel);
    edit->setObjectName(SlotEditName(slot));
    edit->setGeometry(79 + 200 * column, 5 + 24 * row, 121, 21);
    edit->SetDataSource(DataSource1.get());
    // The check box takes the same cell as label and edit. AktuallisiereDBEdit shows one or the
    // other, depending on the type of the column bound to the slot.
    auto* check = new TDBCheckBox(FDialogs, InputPanel);
    check->setObjectName(QStringLiteral("DBCheckBox%1").arg(slot));
    check->setGeometry(8 + 200 * column, 8 + 24 * row, 97, 17);
    check->SetDataSource(DataSource1.get());
    check->setVisible(false);
    // Slots show once a column is bound to them; without a table the panel stays empty.
    label->setVisible(false);
    edit->setVisible(false);
    SlotLabels[index] = label;
    SlotEdits[index] = edit;
    SlotCheckBoxes[index] = check;
  }
  // Slot 12 is where the Email column of a new table lands, so its label is dressed as a link. A
  // QLabel has no click signal; the event filter installed below catches the mouse instead.
  Label12 = SlotLabels[11];
  QPalette palette = Label12->palette();
  palette.setColor(QPalette::WindowText, Qt::red);
  Label12->setPalette(palette);
  QFont underlined = Label12->font();
  underlined.setUnderline(true);
  Label12->setFont(underlined);
  Label12->setCursor(Qt::PointingHandCursor);
  Label12->installEventFilter(this);
  auto* more = new QLabel(QStringLiteral("Mehr:"), InputPanel);
  more->setObjectName(QStringLiteral("LabelMehr"));
  // Placed under the four rows of slots, whose edits end at y 98; with its height of 17 it just
  // fits the panel's 119 pixels.
  more->setGeometry(8, 101, 60, 17);
}

void TMainForm::Connect(QAction* action, void (TMainForm::*handler)()) {
  // The handler is captured by value because the lambda outlives this call. Exceptions must not
  // escape through Qt's signal delivery, hence the Guarded call around it.
  connect(action, &QAction::triggered, this, [this, handler] { FDialogs.Guarded(this, [this, handler] { (this->*handler)(); }); });
}

void TMainForm::CreateMenu() {
  // The object name is separate from the caption because it serves as a key, for instance in the
  // stored settings; captions can change without touching it.
  auto item = [this](QMenu* menu, const char* objectName, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("Datei"));
  ExportierenalsCSV1 = item(file, "ExportierenalsCSV1", QStringLiteral("Exportieren als CSV Datei..."));
  ImportierenausCSVDatei1 = item(file, "ImportierenausCSVDatei1", QStringLiteral("Importieren aus CSV Datei..."));
  file->addSeparator();
  Druckereinrichten1 = item(file, "Druckereinrichten1", QStringLiteral("Drucker einrichten..."));
  Datensatzdrucken1 = item(file, "Datensatzdrucken1", QStringLiteral("Datensatz drucken"));
  AlleDatenstzedrucken1 = item(file, "AlleDatenstzedrucken1", QStringLiteral("Alle Datensätze drucken"));
  file->addSeparator();
  Beenden1 = item(file, "Beenden1", QStringLiteral("Beenden"));

  QMenu* fields = menuBar()->addMenu(QStringLiteral("Felder"));
  Feldhinzufgen1 = item(fields, "Feldhinzufgen1", QStringLiteral("Feld hinzufügen..."));
  LetztesFeldlschen1 = item(fields, "LetztesFeldlschen1", QStringLiteral("Letztes Feld löschen..."));
  Feldlngenbearbeiten1 = item(fields, "Feldlngenbearbeiten1", QStringLiteral("Feldlängen bearbeiten..."));
  Felderumsortieren1 = item(fields, "Felderumsortieren1", QStringLiteral("Felder umsortieren..."));
  Felderumbennen1 = item(fields, "Felderumbennen1", QStringLiteral("Felder umbennen..."));

  QMenu* functions = menuBar()->addMenu(QStringLiteral("Funktionen"));
  AnzahlderEintrgeindeneinzelnenSpaltenzhlen1 =
      item(functions, "AnzahlderEintrgeindeneinzelnenSpaltenzhlen1",
           QStringLiteral("Anzahl der Einträge in den einzelnen Spalten zählen..."));
  VorgabewertefrEingabefelderaktualisieren1 = item(functions, "VorgabewertefrEingabefelderaktualisieren1",
                                                   QStringLiteral("Vorgabewerte für Eingabefelder aktualisieren"));
  functions->addSeparator();
  KeineVorgabewertefrdieFelder1 =
      item(functions, "KeineVorgabewertefrdieFelder1", QStringLiteral("Keine Vorgabewerte für die Felder"));
  KeineVorgabewertefrdieFelder1->setCheckable(true);

  QMenu* sorting = menuBar()->addMenu(QStringLiteral("Sortieren"));
  SortGroup = new QActionGroup(this);
  // Checking one order unchecks the others, which is what lets CheckedSortOrder speak of a single
  // order in force.
  SortGroup->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  Unsortiert1 = item(sorting, "Unsortiert1", QStringLiteral("Unsortiert"));
  SortiertnachKundennummer1 = item(sorting, "SortiertnachKundennummer1", QStringLiteral("Sortiert nach Kundennummer"));
  SortiertnachName1 = item(sorting, "SortiertnachName1", QStringLiteral("Sortiert nach Name"));
  SortiertnachFirma1 = item(sorting, "SortiertnachFirma1", QStringLiteral("Sortiert nach Firma"));
  SortiertnachPLZ1 = item(sorting, "SortiertnachPLZ1", QStringLiteral("Sortiert nach PLZ"));
  for (QAction* order : {Unsortiert1, SortiertnachKundennummer1, SortiertnachName1, SortiertnachFirma1, SortiertnachPLZ1}) {
    order->setCheckable(true);
    SortGroup->addAction(order);
  }
  // The group checks nothing by itself, so a starting order is set here; a stored one can replace
  // it at the first show.
  Unsortiert1->setChecked(true);

  QMenu* admin = menuBar()->addMenu(QStringLiteral("Admin"));
  AdminMen1 = item(admin, "AdminMen1", QStringLiteral("Admin Menü..."));
  ber1 = menuBar()->addAction(QStringLiteral("Über..."));
  ber1->setObjectName(QStringLiteral("ber1"));

  Connect(ExportierenalsCSV1, &TMainForm::ExportierenalsCSV1Click);
  Connect(ImportierenausCSVDatei1, &TMainForm::ImportierenausCSVDatei1Click);
  Connect(Druckereinrichten1, &TMainForm::Druckereinrichten1Click);
  Connect(Datensatzdrucken1, &TMainForm::Datensatzdrucken1Click);
  Connect(AlleDatenstzedrucken1, &TMainForm::AlleDatenstzedrucken1Click);
  Connect(Beenden1, &TMainForm::Beenden1Click);
  Connect(Feldhinzufgen1, &TMainForm::Feldhinzufgen1Click);
  Connect(LetztesFeldlschen1, &TMainForm::LetztesFeldlschen1Click);
  Connect(Feldlngenbearbeiten1, &TMainForm::Feldlngenbearbeiten1Click);
  Connect(Felderumsortieren1, &TMainForm::Felderumsortieren1Click);
  Connect(Felderumbennen1, &TMainForm::Felderumbennen1Click);
  Connect(AnzahlderEintrgeindeneinzelnenSpaltenzhlen1, &TMainForm::AnzahlderEintrgeindeneinzelnenSpaltenzhlen1Click);
  Connect(VorgabewertefrEingabefelderaktualisieren1, &TMainForm::VorgabewertefrEingabefelderaktualisieren1Click);
  // The check item toggles itself before its handler runs.
  Connect(KeineVorgabewertefrdieFelder1, &TMainForm::AktuallisiereDBEdit);
  Connect(Unsortiert1, &TMainForm::Unsortiert1Click);
  Connect(SortiertnachKundennummer1, &TMainForm::SortiertnachKundennummer1Click);
  Connect(SortiertnachName1, &TMainForm::SortiertnachName1Click);
  Connect(SortiertnachFirma1, &TMainForm::SortiertnachFirma1Click);
  Connect(SortiertnachPLZ1, &TMainForm::SortiertnachPLZ1Click);
  Connect(AdminMen1, &TMainForm::AdminMen1Click);
  Connect(ber1, &TMainForm::ber1Click);
}

// Start-up.

void TMainForm::FormCreate() { progpath = WithTrailingDelimiter(QDir::cleanPath(FProgramDir)); }

void TMainForm::showEvent(QShowEvent* event) {
  if (!FShown) {
    // Set before the work begins, so that another show event arriving during start-up does not run
    // it a second time.
    FShown = true;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
      // The frame includes the title bar and borders, and move() places the frame's corner too, so
      // the window is centred as the user sees it.
      QRect frame = frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      move(frame.topLeft());
    }
    // The store puts menu checks and the note editor's height in place before FormShow runs.
    FormStorage1->RestoreFormPlacement();
    // Applies the remembered height once more, for the case that nothing was stored or the
    // splitter had no size when the stored value came in.
    SetMemoHeight(FMemoHeight);
    FDialogs.Guarded(this, [this] { FormShow(); });
  }
  QMainWindow::showEvent(event);
}

void TMainForm::FormShow() {
  // The choice of data folder is one of the stored settings of this dialog, so they are read
  // before the folder is decided.
  AdminForm->FormStorage().RestoreFormPlacement();
  // Only shows where the user folder would be; false keeps it from being created just for display.
  AdminForm->Edit3->setText(GetProgramDir(false));
  // A program folder without write access switches the choice to the user folder. The switch is
  // saved, so the next start goes there without probing, and the test below already sees it.
  if (AdminForm->ProgramFolderCheck->isChecked() && !FolderWritable(progpath)) {
    AdminForm->UserFolderCheck->setChecked(true);
    AdminForm->FormStorage().SaveFormPlacement();
  }
  // When neither choice applies, `progpath` keeps the program folder that FormCreate put there.
  if (AdminForm->UserFolderCheck->isChecked()) {
    progpath = GetProgramDir(true);
  } else if (AdminForm->UseSpecialFolderCheck->isChecked()) {
    const QString chosen = AdminForm->DirectoryEdit1->Text();
    // An empty choice means the program folder, for the table and every other file alike.
    progpath = chosen.isEmpty() ? WithTrailingDelimiter(QDir::cleanPath(FProgramDir)) : WithTrailingDelimiter(chosen);
  }
  // Passed on only after the folder is final, in the byte form the engine uses for file names.
  CustomerWindow->progpath = FileSystemName(progpath);
  // Tables whose header names no code page are read in the one chosen (0: as their files say).
  DbfGlobals().SetNamedOpenCodePage(AdminForm->NamedCodePage());
  // Follows the choice of folder and code page, and precedes the sort order, which can only be
  // applied to the table once it is there.
  InitDB();
  // At most one of the radio items is checked.
  if (CheckedSortOrder() != soUnsorted) ReapplySortOrder(CheckedSortOrder());
}

QString TMainForm::GetProgramDir(bool create) {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  // Without such a location the present `progpath` is the answer; during FormShow that is still
  // the program folder.
  if (folder.isEmpty()) return progpath;
  // GenericDataLocation is shared by all programs and contains no application name, so the
  // program's own subfolder is added here.
  folder = WithTrailingDelimiter(folder) + QStringLiteral("Norvaxe/Pelmarin/");
  if (create) QDir().mkpath(folder);
  return folder;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // Input still pending in the panel is posted; when that fails the window stays open, so
  // that the user can correct or cancel it instead of losing it unseen.
  if (Dbf1->Active() && !FDialogs.Guarded(this, [this] { Dbf1->CheckBrowseMode(); })) {
    event->ignore();
    return;
  }
  // Reached only when no input is pending any more or no table is open, so closing the table here
  // discards nothing the user typed.
  FormClose();
  QMainWindow::closeEvent(event);
}

void TMainForm::FormClose() {
  try {
    Dbf1->Close();
  } catch (const std::exception&) {
    // Closing keeps all data; an error here changes nothing the user could act on.
  }
  // Runs even if closing the table failed, as the error was caught above; the user's layout is
  // kept either way.
  FormStorage1->SaveFormPlacement();
}

void TMainForm::UpdateCommandStates() {
  const bool open = Dbf1->Active();
  // CanModify is asked only of an open table. Commands that read need `open`; those that change
  // records or columns need `writable`.
  const bool writable = open && Dbf1->CanModify();
  for (QAction* item : {ExportierenalsCSV1, Datensatzdrucken1, AlleDatenstzedrucken1,
                        AnzahlderEintrgeindeneinzelnenSpaltenzhlen1, VorgabewertefrEingabefelderaktualisieren1,
                        Unsortiert1, SortiertnachKundennummer1, SortiertnachName1, SortiertnachFirma1, SortiertnachPLZ1}) {
    item->setEnabled(open);
  }
  for (QAction* item : {ImportierenausCSVDatei1, Feldhinzufgen1, LetztesFeldlschen1, Feldlngenbearbeiten1,
                        Felderumsortieren1, Felderumbennen1}) {
    item->setEnabled(writable);
  }
  const QString title = QStringLiteral("Norvaxe Pelmarin 1.0");
  // The read-only mark is for an open table that cannot be changed; with no table or a writable
  // one the plain title comes back.
  setWindowTitle(open && !writable ? title + QString::fromUtf8(kReadOnlyTitle) : title);
}

// Goes through closeEvent, so pending input is posted or keeps the window open just as with the
// title bar's close button.
void TMainForm::Beenden1Click() { close(); }

void TMainForm::AdminMen1Click() { FDialogs.ExecDialog(*AdminForm); }

// Input panel.

int TMainForm::MemoHeight() const {
  const QList<int> sizes = Splitter1->sizes();
  // Before the window is visible the splitter's sizes do not reflect a real layout, so the
  // remembered height is returned instead.
  if (sizes.size() == 2 && sizes[0] + sizes[1] > 0 && isVisible()) return sizes[1];
  return FMemoHeight;
}

void TMainForm::SetMemoHeight(int height) {
  // The value is remembered even when the splitter has no size yet; showEvent applies it later.
  // The lower limit equals the note editor's minimum height.
  FMemoHeight = std::clamp(height, 20, 2000);
  const QList<int> sizes = Splitter1->sizes();
  const int total = sizes.size() == 2 ? sizes[0] + sizes[1] : 0;
  // The sum of both panes is kept: with 500 in total and a height of 120, the upper pane gets 380.
  if (total > 0) Splitter1->setSizes({std::max(0, total - FMemoHeight), FMemoHeight});
}

// Releases the columns from the slots and the note editor but leaves captions and visibility
// alone. AktuallisiereDBEdit binds them again from the table's current definitions.
void TMainForm::AktuallisiereDBEditClear() {
  for (std::size_t i = 0; i < SlotCount; ++i) {
    SlotEdits[i]->SetDataField({});
    SlotCheckBoxes[i]->SetDataField({});
  }
  DBMemo1->SetDataField({});
}

void TMainForm::AktuallisiereDBEdit() {
  // Unbound first, so that a table without a memo column does not leave the editor on the name of
  // a former one.
  DBMemo1->SetDataField({});
  const TFieldDefs& defs = Dbf1->FieldDefs();
  // Without its memo file the notes cannot be kept: they stay read-only.
  if (TField* notes = MemoWithoutFile()) notes->SetReadOnly(true);
  for (const auto& def : defs) {
    // The loop goes on after a hit, so with several memo columns the last one is shown in the note
    // editor.
    if (def->DataType() == ftMemo) DBMemo1->SetDataField(def->Name());
  }
  std::vector<const TFieldDef*> slotted;
  for (const auto& def : defs) {
    if (slotted.size() == SlotCount) break;
    // Only text and yes/no columns take a slot, without leaving gaps for others. In a new table
    // the memo column Mehr is 13th, so Kundennr, the 14th column, lands in slot 13.
    if (def->DataType() == ftString || def->DataType() == ftBoolean) slotted.push_back(def.get());
  }
  for (std::size_t i = 0; i < SlotCount; ++i) {
    // Slots beyond the last fitting column get null here, which empties their bindings and texts
    // and hides them below.
    const TFieldDef* def = i < slotted.size() ? slotted[i] : nullptr;
    const QString caption = def != nullptr ? ColumnCaption(AnsiToQString(def->Name())) : QString();
    const bool isCheck = def != nullptr && def->DataType() == ftBoolean;
    const bool isText = def != nullptr && def->DataType() == ftString;
    // Both controls of the slot are set each time, one to the column and the other to nothing.
    // Otherwise a slot whose column changed its type would keep the old control bound.
    SlotCheckBoxes[i]->SetDataField(isCheck ? def->Name() : std::string());
    SlotCheckBoxes[i]->setText(isCheck ? caption : QString());
    SlotCheckBoxes[i]->setVisible(isCheck);
    SlotEdits[i]->SetDataField(isText ? def->Name() : std::string());
    SlotEdits[i]->setVisible(isText);
    SlotLabels[i]->setText(isText ? caption : QString());
    SlotLabels[i]->setVisible(isText);
  }
  // Has to follow the binding, because it finds the columns to collect by the field names just
  // given to the edits.
  FillValueLists();
}

void TMainForm::FillValueLists() {
  // Old suggestions are dropped from all slots first, including those that have no column now or
  // whose table is closed.
  for (TDBComboBox* edit : SlotEdits) edit->SetItemModel(new TValueListModel(TValueList()));
  // A closed table (it could not be opened) has no values to offer.
  if (!Dbf1->Active()) return;
  // With suggestions switched off the walk still takes place, since the status line needs the
  // record numbers it gathers.
  const bool collect = !KeineVorgabewertefrdieFelder1->isChecked();
  std::vector<TDBComboBox*> edits;
  std::vector<TField*> fields;
  for (TDBComboBox* edit : SlotEdits) {
    if (edit->DataField().empty()) continue;
    // Both vectors grow together, so that position i means the same slot in `edits`, in `fields`
    // and in the lists the walk returns.
    if (TField* field = Dbf1->FindField(edit->DataField())) {
      edits.push_back(edit);
      fields.push_back(field);
    }
  }
  // The walk leaves the table on its last record; the controls are told once, at the end. The
  // records it meets give the status line its count.
  Dbf1->DisableControls();
  TValueWalk walk;
  try {
    walk = WalkValues(*Dbf1, fields, collect);
  } catch (...) {
    // The disabling must be undone on this path too, or the bound controls would stay silent after
    // a failed walk.
    Dbf1->EnableControls();
    throw;
  }
  Dbf1->EnableControls();
  StatusLine->Walked(walk.RecNos);
  // Takes a list for each edit, so the walk must return one per field even when `collect` is
  // false. The lists are moved out and must not be used afterwards.
  for (std::size_t i = 0; i < edits.size(); ++i) edits[i]->SetItemModel(new TValueListModel(std::move(walk.Lists[i])));
}

void TMainForm::VorgabewertefrEingabefelderaktualisieren1Click() { AktuallisiereDBEdit(); }

// Toggles the check mark itself and is therefore not the menu item's handler: on a click the item
// has already toggled, and a second toggle would undo the user's choice.
void TMainForm::KeineVorgabewertefrdieFelder1Click() {
  KeineVorgabewertefrdieFelder1->setChecked(!KeineVorgabewertefrdieFelder1->isChecked());
  AktuallisiereDBEdit();
}

QString TMainForm::ReadCustomerText(const char* fieldName, bool required) const {
  // A missing required column raises an error, which Label12Click answers by reading the input
  // boxes. A missing optional one just gives an empty text.
  const TField* field = required ? &Dbf1->FieldByName(fieldName) : Dbf1->FindField(fieldName);
  return field != nullptr ? TrimmedRight(AnsiToQString(field->AsString())) : QString();
}

void TMainForm::Label12Click() {
  QString salutation, firstName, surname, address;
  // All four reads share one try block. If one column is missing, the fallback replaces all four
  // texts, so that the message does not mix two sources.
  try {
    salutation = ReadCustomerText("Anrede", false);
    firstName = ReadCustomerText("Vorname", true);
    surname = ReadCustomerText("Name", true);
    address = ReadCustomerText("Email", true);
  } catch (const std::exception&) {
    // Columns renamed by the user: take what the input boxes of the usual slots show.
    salutation = TrimmedRight(SlotEdits[3]->currentText());
    // The indexes count from zero: 3, 2, 1 and 11 are the slots that Anrede, Vorname, Name and
    // Email occupy in a new table.
    firstName = TrimmedRight(SlotEdits[2]->currentText());
    surname = TrimmedRight(SlotEdits[1]->currentText());
    address = TrimmedRight(SlotEdits[11]->currentText());
  }
  // Without a mail program nothing happens, as the user sees no mail window either way.
  FDialogs.OpenUrl(MailtoUrl(BuildMailMessage(salutation, firstName, surname, address)));
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // Acts on the release of the left button and reports the event as handled; the label's other
  // events take the normal path.
  if (watched == Label12 && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    FDialogs.Guarded(this, [this] { Label12Click(); });
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Search.

void TMainForm::FilterbtnClick() {
  // The filter is switched off before the folding object and the text are replaced, because the
  // record filter reads both.
  Dbf1->SetFiltered(false);
  // Without an open table file there is no language to ask for, and 0 is passed on instead.
  const std::uint8_t language = Dbf1->DbfFile() != nullptr ? Dbf1->DbfFile()->LanguageId() : 0;
  SearchFolding = std::make_unique<TSearchFolding>(SearchLocaleOfLanguageDriver(language));
  // The search text is folded by the same object that later compares the field values; text folded
  // by other rules might not match them.
  filtertext = SearchFolding->Fold(QStringToAnsi(FilterEd->text()));
  // The status line shows the text as typed, not its folded form. Nothing is shown when folding
  // leaves nothing to search for.
  SearchShown = filtertext.empty() ? QString() : FilterEd->text();
  // An empty search leaves the filter off, so pressing the button with an empty box shows all
  // records again.
  if (!filtertext.empty()) Dbf1->SetFiltered(true);
}

// Ends the search and empties the box. The folding object stays until the next search replaces it;
// with the filter off it has no effect on the records shown.
void TMainForm::AllezeigenBtnClick() {
  filtertext.clear();
  SearchShown.clear();
  Dbf1->SetFiltered(false);
  FilterEd->clear();
}

void TMainForm::Dbf1FilterRecord(TDataSet& DataSet, bool& Accept) {
  // Until a first search has created the folding object, every record is accepted. After that,
  // Accept starts as false and has to be earned by a match below.
  Accept = SearchFolding == nullptr;
  if (Accept) return;
  for (std::int32_t i = 0; i < DataSet.FieldCount(); ++i) {
    // One matching column is enough, and the remaining ones are not read. The columns are tested
    // one by one, so a search text cannot match across the border of two fields.
    if (SearchFolding->Contains(DataSet.Fields(i).AsString(), filtertext)) {
      Accept = true;
      return;
    }
  }
}
