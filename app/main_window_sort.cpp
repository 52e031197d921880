// The "Sortieren" menu and the grid's title click: every order is a tag of the table's
// production index, made the first time it is asked for and kept up to date by the engine.
#include <QAction>
#include <QActionGroup>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <strings.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/customer_window.h"
#include "app/main_window.h"
#include "app/table_open_messages.h"
#include "app/title_sort.h"
#include "engine/dataset/dbf_dataset.h"
#include "engine/index/index_file.h"
#include "platform/db/database_error.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/db_grid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/form_storage.h"

namespace {

struct TSortTag {
  const char* TagName;
  const char* KeyExpression;
};

// Index order `order` (not soUnsorted): its tag and key.
TSortTag SortTag(int order) {
  switch (order) {
    case soKundennummer: return {"FIELDA", "Kundennr"};
    case soName: return {"FIELDB", "Name"};
    case soFirma: return {"FIELDC", "Firma"};
    default: return {"FIELDD", "PLZ"};
  }
}

}  // namespace

void TMainForm::Unsortiert1Click() {
  Unsortiert1->setChecked(true);
  Dbf1->SetIndexName("");
  ShowOrderInForce();
}

void TMainForm::SortiertnachKundennummer1Click() { SortBy(soKundennummer, *SortiertnachKundennummer1); }
void TMainForm::SortiertnachName1Click() { SortBy(soName, *SortiertnachName1); }
void TMainForm::SortiertnachFirma1Click() { SortBy(soFirma, *SortiertnachFirma1); }
void TMainForm::SortiertnachPLZ1Click() { SortBy(soPLZ, *SortiertnachPLZ1); }

void TMainForm::SortBy(int order, QAction& item) {
  // The item is checked first: when the key column is gone (renamed), the error reaches the
  // user while the choice, and the order in force, stay as they are.
  item.setChecked(true);
  const TSortTag tag = SortTag(order);
  std::vector<std::string> names;
  Dbf1->GetIndexNames(names);
  if (std::find(names.begin(), names.end(), tag.TagName) != names.end()) {
    Dbf1->SetIndexName(tag.TagName);
  } else if (!Dbf1->CanModify()) {
    Dbf1->SetIndexName(ScratchOrder(tag.TagName, tag.KeyExpression));
  } else {
    Dbf1->AddIndex(tag.TagName, tag.KeyExpression, TIndexOptions{});
    Dbf1->SetIndexName(tag.TagName);
  }
  ShowOrderInForce();
}

std::string TMainForm::ScratchOrder(const std::string& name, const std::string& expression, TIndexOptions options) {
  if (!FSortScratch) FSortScratch = std::make_unique<QTemporaryDir>();
  if (!FSortScratch->isValid()) throw EDatabaseError(TDbErrorKind::UserText, QString::fromUtf8(kNoScratchOrder).toStdString());
  const std::string file =
      QFile::encodeName(FSortScratch->filePath(QString::fromLatin1(name.c_str()) + QStringLiteral(".ndx"))).toStdString();
  std::vector<std::string> names;
  Dbf1->GetIndexNames(names);
  if (std::find(names.begin(), names.end(), file) == names.end()) {
    // One left from an earlier opening may be stale: other programs may have changed the table.
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(file)));
    Dbf1->AddIndex(file, expression, options);
  }
  return file;
}

void TMainForm::DBGrid1TitleClick(const QString& title) {
  // The grid hands on the field name as it reads it (Latin-1 of the table's bytes).
  const std::string caption = title.toLatin1().toStdString();
  // A second click on the column whose order is in force turns the order round.
  const TSortColumn inForce = OrderInForce();
  const bool descending =
      !inForce.Column.empty() && strcasecmp(inForce.Column.c_str(), caption.c_str()) == 0 && !inForce.Descending;
  const std::string tag = descending ? DescendingTagName(caption, Dbf1->IndexDefs()) : caption;
  const TIndexOptions options = descending ? TIndexOptions{ixDescending} : TIndexOptions{};
  std::string order = tag;
  // A column no index can be built on (a memo) gives physical order, without a word.
  try {
    if (!tag.empty() && Dbf1->IndexDefs().GetIndexByName(tag) == nullptr) {
      if (Dbf1->CanModify())
        Dbf1->AddIndex(tag, caption, options);
      else
        order = ScratchOrder(tag, caption, options);
    }
  } catch (const std::exception&) {
  }
  try {
    if (!order.empty()) Dbf1->SetIndexName(order);
  } catch (const std::exception&) {
  }
  ShowOrderInForce();
}

TSortColumn TMainForm::OrderInForce() const {
  // A tag of the production index or an index file of the run's own (a read-only table).
  if (Dbf1->IndexName().empty() || Dbf1->IndexFile() == nullptr) return {};
  return SortColumnOfKey(Dbf1->IndexFile()->Expression(), Dbf1->IndexFile()->IsDescending(), *Dbf1);
}

void TMainForm::ShowOrderInForce() {
  const TSortColumn inForce = OrderInForce();
  DBGrid1->SetSortIndicator(inForce.Column, inForce.Descending);
}

QString TMainForm::OrderInForceText() const {
  const std::string& name = Dbf1->IndexName();
  if (name.empty()) return PlainCaption(*Unsortiert1);
  // A menu order in force is named as its menu item; a title click's order by its column.
  const int order = CheckedSortOrder();
  const QString tagOfFile = QFileInfo(QFile::decodeName(QByteArray::fromStdString(name))).completeBaseName();
  if (order != soUnsorted && (name == SortTag(order).TagName || tagOfFile == QLatin1String(SortTag(order).TagName)))
    return PlainCaption(*SortGroup->checkedAction());
  const TSortColumn inForce = OrderInForce();
  if (inForce.Column.empty()) return QStringLiteral("Sortiert nach %1").arg(AnsiToQString(name));
  return QStringLiteral("Sortiert nach %1%2")
      .arg(AnsiToQString(inForce.Column), inForce.Descending ? QStringLiteral(", absteigend") : QString());
}

int TMainForm::CheckedSortOrder() const {
  if (SortiertnachKundennummer1->isChecked()) return soKundennummer;
  if (SortiertnachName1->isChecked()) return soName;
  if (SortiertnachFirma1->isChecked()) return soFirma;
  if (SortiertnachPLZ1->isChecked()) return soPLZ;
  return soUnsorted;
}

void TMainForm::ChooseSortOrder(int order) {
  switch (order) {
    case soKundennummer: SortiertnachKundennummer1Click(); break;
    case soName: SortiertnachName1Click(); break;
    case soFirma: SortiertnachFirma1Click(); break;
    case soPLZ: SortiertnachPLZ1Click(); break;
    default: Unsortiert1Click(); break;
  }
}

void TMainForm::ReapplySortOrder(int order) {
  try {
    ChooseSortOrder(order);
  } catch (const EDatabaseError& error) {
    // The stored order's column was renamed or deleted: it is dropped once, with a word,
    // instead of failing at every start.
    if (error.Kind() != TDbErrorKind::IndexUnknownField) throw;
    const QAction* item = order == soKundennummer ? SortiertnachKundennummer1
                          : order == soName       ? SortiertnachName1
                          : order == soFirma      ? SortiertnachFirma1
                                                  : SortiertnachPLZ1;
    const QString caption = PlainCaption(*item);
    const QString column = error.Args().empty() ? QString() : AnsiToQString(error.Args()[0]).toUpper();
    Unsortiert1Click();
    FormStorage1->SaveFormPlacement();
    FDialogs.ShowMessage(this, FDialogs.DefaultCaption, QString::fromUtf8(kSortOrderDropped).arg(caption, column));
  }
}
