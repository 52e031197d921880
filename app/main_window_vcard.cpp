// The vCard items of the "Datei" menu: the current customer or all shown ones out as cards,
// cards of address books in as customers.
#include <QAction>
#include <QMenu>

#include "app/main_window.h"
#include "app/vcard_commands.h"
#include "engine/dataset/dbf_dataset.h"

void TMainForm::CreateVCardItems() {
  QMenu* menu = nullptr;
  for (QObject* owner : ImportierenausCSVDatei1->associatedObjects()) {
    if (auto* candidate = qobject_cast<QMenu*>(owner)) menu = candidate;
  }
  if (menu == nullptr) return;
  // Right after the CSV items, before their separator.
  const QList<QAction*> items = menu->actions();
  const qsizetype at = items.indexOf(ImportierenausCSVDatei1);
  QAction* before = at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
  auto item = [this, menu, before](const char* objectName, const QString& caption) {
    auto* action = new QAction(caption, this);
    action->setObjectName(QString::fromLatin1(objectName));
    menu->insertAction(before, action);
    return action;
  };
  KundealsvCard1 = item("KundealsvCard1", QStringLiteral("&Kunde als vCard exportieren..."));
  AlleangezeigtenalsvCard1 = item("AlleangezeigtenalsvCard1", QStringLiteral("Alle an&gezeigten Kunden als vCard exportieren..."));
  ImportierenausvCard1 = item("ImportierenausvCard1", QStringLiteral("Importieren aus &vCard Datei..."));
  Connect(KundealsvCard1, &TMainForm::KundealsvCard1Click);
  Connect(AlleangezeigtenalsvCard1, &TMainForm::AlleangezeigtenalsvCard1Click);
  Connect(ImportierenausvCard1, &TMainForm::ImportierenausvCard1Click);
}

// The menus are made before the window's parts that the commands work on.
TVCardCommands& TMainForm::VCards() {
  if (!VCardCommands) VCardCommands = std::make_unique<TVCardCommands>(*CustomerWindow);
  return *VCardCommands;
}

void TMainForm::KundealsvCard1Click() { VCards().KundealsvCard1Click(); }
void TMainForm::AlleangezeigtenalsvCard1Click() { VCards().AlleanzeigtenalsvCard1Click(); }
void TMainForm::ImportierenausvCard1Click() { VCards().ImportierenausvCard1Click(); }
