// The "Bearbeiten" menu and the keyboard: new record, post, cancel, delete with the question,
// taking the last deletion back, the search box; and the menus' access keys.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QToolButton>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "app/main_window.h"
#include "app/status_line.h"
#include "app/table_backups.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/table/table_file.h"
#include "platform/db/data_link.h"
#include "platform/db/database_error.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/db_combo_box.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/db_navigator.h"
#include "platform/ui/dialogs.h"

namespace {

// The captions with their access keys; the texts stay as the menus name them.
struct TAccessKey {
  const char* Caption;
  const char* Marked;
};

constexpr TAccessKey kAccessKeys[] = {
    {"Datei", "&Datei"},
    {"Exportieren als CSV Datei...", "&Exportieren als CSV Datei..."},
    {"Importieren aus CSV Datei...", "&Importieren aus CSV Datei..."},
    {"Drucker einrichten...", "Drucker ein&richten..."},
    {"Datensatz drucken", "&Datensatz drucken"},
    {"Alle Datensätze drucken", "&Alle Datensätze drucken"},
    {"Beenden", "&Beenden"},
    {"Felder", "&Felder"},
    {"Feld hinzufügen...", "Feld &hinzufügen..."},
    {"Letztes Feld löschen...", "&Letztes Feld löschen..."},
    {"Feldlängen bearbeiten...", "Feldlängen &bearbeiten..."},
    {"Felder umsortieren...", "Felder um&sortieren..."},
    {"Felder umbennen...", "Felder umbe&nnen..."},
    {"Funktionen", "F&unktionen"},
    {"Anzahl der Einträge in den einzelnen Spalten zählen...", "&Anzahl der Einträge in den einzelnen Spalten zählen..."},
    {"Vorgabewerte für Eingabefelder aktualisieren", "&Vorgabewerte für Eingabefelder aktualisieren"},
    {"Keine Vorgabewerte für die Felder", "&Keine Vorgabewerte für die Felder"},
    {"Sortieren", "&Sortieren"},
    {"Unsortiert", "&Unsortiert"},
    {"Sortiert nach Kundennummer", "Sortiert nach &Kundennummer"},
    {"Sortiert nach Name", "Sortiert nach &Name"},
    {"Sortiert nach Firma", "Sortiert nach &Firma"},
    {"Sortiert nach PLZ", "Sortiert nach &PLZ"},
    {"Admin", "&Admin"},
    {"Admin Menü...", "&Admin Menü..."},
    {"Über...", "&Über..."},
};

void MarkAccessKey(QAction& action) {
  const QString text = action.text();
  for (const TAccessKey& key : kAccessKeys) {
    if (text == QString::fromUtf8(key.Caption)) {
      action.setText(QString::fromUtf8(key.Marked));
      return;
    }
  }
}

// Keeps the record commands offered exactly when the navigator offers its buttons, so that
// their keys work whenever the buttons do.
class TEditCommandsLink : public TDataLink {
 public:
  explicit TEditCommandsLink(std::function<void()> changed) : FChanged(std::move(changed)) {}

 protected:
  void ActiveChanged() override { FChanged(); }
  void DataSetChanged() override { FChanged(); }
  void DataSetScrolled(std::int32_t) override { FChanged(); }
  void EditingChanged() override { FChanged(); }

 private:
  std::function<void()> FChanged;
};

// Entf in the grid (not in a cell being edited, whose editor takes it) deletes the record.
class TGridDeleteKey : public QObject {
 public:
  TGridDeleteKey(QObject* parent, std::function<void()> pressed) : QObject(parent), FPressed(std::move(pressed)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
        FPressed();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> FPressed;
};

}  // namespace

QString PlainCaption(const QAction& action) {
  QString text = action.text();
  // "&&" stands for one "&"; a single "&" marks the access key.
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(QLatin1Char('&'));
  text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  return text;
}

void TMainForm::CreateEditMenu() {
  auto* edit = new QMenu(QStringLiteral("&Bearbeiten"), this);
  auto item = [this, edit](const char* objectName, const QString& caption, const QKeySequence& keys) {
    QAction* action = edit->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(keys);
    return action;
  };
  NeuerDatensatz1 = item("NeuerDatensatz1", QStringLiteral("&Neuer Datensatz"), QKeySequence::New);
  Datensatzspeichern1 = item("Datensatzspeichern1", QStringLiteral("Datensatz &speichern"), QKeySequence::Save);
  // Esc and Entf keep their meaning inside the input boxes: Entf deletes the record in the grid,
  // Esc gives up changes where no box takes it. The menu shows them all the same.
  Verwerfen1 = item("Verwerfen1", QStringLiteral("Änderungen &verwerfen\tEsc"), {});
  Datensatzloeschen1 = item("Datensatzloeschen1", QStringLiteral("Datensatz &löschen...\tEntf"), {});
  edit->addSeparator();
  Rueckgaengig1 = item("Rueckgaengig1", QStringLiteral("&Rückgängig: Datensatz löschen"), QKeySequence::Undo);
  edit->addSeparator();
  Suchen1 = item("Suchen1", QStringLiteral("S&uchen"), QKeySequence::Find);
  // Between "Datei" and "Felder".
  const QList<QAction*> menus = menuBar()->actions();
  menuBar()->insertMenu(menus.size() > 1 ? menus[1] : nullptr, edit);
  FEditCommandsLink = std::make_unique<TEditCommandsLink>([this] { UpdateEditCommands(); });
  FEditCommandsLink->SetDataSource(DataSource1.get());

  Connect(NeuerDatensatz1, &TMainForm::NeuerDatensatz1Click);
  Connect(Datensatzspeichern1, &TMainForm::Datensatzspeichern1Click);
  Connect(Verwerfen1, &TMainForm::Verwerfen1Click);
  Connect(Datensatzloeschen1, &TMainForm::Datensatzloeschen1Click);
  Connect(Rueckgaengig1, &TMainForm::Rueckgaengig1Click);
  Connect(Suchen1, &TMainForm::Suchen1Click);
  Datensatzdrucken1->setShortcut(QKeySequence::Print);
  CreateVCardItems();
  DBNavigator1->OnDelete = [this] { DeleteCurrentRecord(); };
  DBGrid1->View()->installEventFilter(
      new TGridDeleteKey(this, [this] { FDialogs.Guarded(this, [this] { Datensatzloeschen1Click(); }); }));

  for (QAction* top : menuBar()->actions()) {
    MarkAccessKey(*top);
    if (top->menu() != nullptr) {
      for (QAction* action : top->menu()->actions()) MarkAccessKey(*action);
    }
  }
  UpdateEditCommands();
}

void TMainForm::UpdateEditCommands() {
  DBNavigator1->UpdateButtons();
  const auto offered = [this](TDBNavigator::TNavigateBtn button) { return DBNavigator1->Button(button)->isEnabled(); };
  NeuerDatensatz1->setEnabled(offered(TDBNavigator::nbInsert));
  Datensatzspeichern1->setEnabled(offered(TDBNavigator::nbPost));
  Verwerfen1->setEnabled(offered(TDBNavigator::nbCancel));
  Datensatzloeschen1->setEnabled(offered(TDBNavigator::nbDelete));
  Rueckgaengig1->setEnabled(FLastDeletion.Available() && Dbf1->Active() && Dbf1->CanModify());
  if (KundealsvCard1 != nullptr) {
    KundealsvCard1->setEnabled(Dbf1->Active() && !Dbf1->IsEmpty());
    AlleangezeigtenalsvCard1->setEnabled(Dbf1->Active());
    ImportierenausvCard1->setEnabled(Dbf1->Active() && Dbf1->CanModify());
  }
  Suchen1->setEnabled(Dbf1->Active());
}

// The keys act as the navigator's buttons do, and only when the button is offered.
void TMainForm::NeuerDatensatz1Click() {
  if (!DBNavigator1->Button(TDBNavigator::nbInsert)->isEnabled()) return;
  DBNavigator1->BtnClick(TDBNavigator::nbInsert);
  // The new customer is typed into the panel, starting at its first box.
  for (TDBComboBox* box : SlotEdits) {
    if (box->isVisible()) {
      box->setFocus();
      break;
    }
  }
}

void TMainForm::Datensatzspeichern1Click() {
  if (DBNavigator1->Button(TDBNavigator::nbPost)->isEnabled()) DBNavigator1->BtnClick(TDBNavigator::nbPost);
}

void TMainForm::Verwerfen1Click() {
  if (DBNavigator1->Button(TDBNavigator::nbCancel)->isEnabled()) DBNavigator1->BtnClick(TDBNavigator::nbCancel);
}

void TMainForm::Datensatzloeschen1Click() {
  if (DBNavigator1->Button(TDBNavigator::nbDelete)->isEnabled()) DBNavigator1->BtnClick(TDBNavigator::nbDelete);
}

void TMainForm::Suchen1Click() {
  FilterEd->setFocus(Qt::ShortcutFocusReason);
  FilterEd->selectAll();
}

void TMainForm::keyPressEvent(QKeyEvent* event) {
  // Esc that no box or cell editor took gives up the record's changes.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      DBNavigator1->Button(TDBNavigator::nbCancel)->isEnabled()) {
    FDialogs.Guarded(this, [this] { Verwerfen1Click(); });
    return;
  }
  QMainWindow::keyPressEvent(event);
}

std::string TMainForm::FileRecord(std::int32_t recNo) const {
  TDbfFile* file = Dbf1->DbfFile();
  if (file == nullptr || recNo < 1 || recNo > Dbf1->PhysicalRecordCount() || file->RecordSize() <= 0) return {};
  std::string image(static_cast<std::size_t>(file->RecordSize()), '\0');
  if (file->ReadRecord(recNo, image.data()) < file->RecordSize()) return {};
  return image;
}

void TMainForm::DeleteCurrentRecord() {
  // Inserting, "deleting" only gives the new record up.
  const std::int32_t recNo = Dbf1->State() == dsInsert ? -1 : Dbf1->PhysicalRecNo();
  // The record as the file holds it: changes not posted are given up by the deletion.
  std::string image = recNo > 0 ? FileRecord(recNo) : std::string();
  Dbf1->Delete();
  if (recNo > 0 && !image.empty()) {
    FLastDeletion.Remember(recNo, std::move(image));
    StatusLine->RecordDeleted(recNo);
  }
  UpdateEditCommands();
}

void TMainForm::Rueckgaengig1Click() {
  if (!FLastDeletion.Available() || !Dbf1->Active()) return;
  Dbf1->CheckBrowseMode();
  const std::int32_t recNo = FLastDeletion.RecNo();
  if (!FLastDeletion.StillDeleted(FileRecord(recNo))) {
    // Packed, rebuilt or changed by another program since: the record is not there to recall.
    FLastDeletion.Forget();
    UpdateEditCommands();
    throw EDatabaseError(TDbErrorKind::UserText,
                         QStringLiteral("Der zuletzt gelöschte Datensatz lässt sich nicht zurückholen: die Tabelle "
                                        "\"%1\" wurde inzwischen umgebaut, gepackt oder von einem anderen Programm "
                                        "geändert.")
                             .arg(progpath + QStringLiteral("customers.dbf"))
                             .toStdString());
  }
  Dbf1->DisableControls();
  try {
    Dbf1->SetShowDeleted(true);
    Dbf1->SetPhysicalRecNo(recNo);
    if (Dbf1->PhysicalRecNo() == recNo && Dbf1->IsDeleted()) {
      // The recall is in the file (and the index keys are back) once Undelete returns.
      Dbf1->Undelete();
      Dbf1->Cancel();
    }
    Dbf1->SetShowDeleted(false);
    Dbf1->SetPhysicalRecNo(recNo);
  } catch (...) {
    if (Dbf1->State() != dsBrowse) Dbf1->Cancel();
    if (Dbf1->ShowDeleted()) Dbf1->SetShowDeleted(false);
    Dbf1->EnableControls();
    throw;
  }
  Dbf1->EnableControls();
  FLastDeletion.Forget();
  StatusLine->RecordRecalled(recNo);
  UpdateEditCommands();
}

bool TMainForm::BackUpTable() {
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  try {
    MakeBackupGeneration(QFile::encodeName(progpath).toStdString(), stamp.toStdString());
  } catch (const EBackupFailed& failure) {
    FDialogs.ShowError(this, FDialogs.DefaultCaption,
                       QStringLiteral("Vor der Änderung konnte keine Sicherung der Kundentabelle angelegt werden: "
                                      "\"%1\" ließ sich nicht schreiben.\n\nDie Tabelle bleibt unverändert.")
                           .arg(QFile::decodeName(QByteArray::fromStdString(failure.File))));
    return false;
  }
  return true;
}
