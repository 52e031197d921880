// The "Sortieren" menu and the grid's title click: every order is a tag of the table's
// production index, made the first time it is asked for and kept up to date by the engine.
#include <QAction>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/customer_window.h"
#include "app/main_window.h"
#include "app/table_open_messages.h"
#include "engine/dataset/dbf_dataset.h"
#include "platform/db/database_error.h"
#include "platform/ui/ansi_text.h"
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
}

std::string TMainForm::ScratchOrder(const std::string& name, const std::string& expression) {
  if (!FSortScratch) FSortScratch = std::make_unique<QTemporaryDir>();
  if (!FSortScratch->isValid()) throw EDatabaseError(TDbErrorKind::UserText, QString::fromUtf8(kNoScratchOrder).toStdString());
  const std::string file =
      QFile::encodeName(FSortScratch->filePath(QString::fromLatin1(name.c_str()) + QStringLiteral(".ndx"))).toStdString();
  std::vector<std::string> names;
  Dbf1->GetIndexNames(names);
  if (std::find(names.begin(), names.end(), file) == names.end()) {
    // One left from an earlier opening may be stale: other programs may have changed the table.
    QFile::remove(QFile::decodeName(QByteArray::fromStdString(file)));
    Dbf1->AddIndex(file, expression, TIndexOptions{});
  }
  return file;
}

void TMainForm::DBGrid1TitleClick(const QString& title) {
  // The grid hands on the field name as it reads it (Latin-1 of the table's bytes).
  const std::string caption = title.toLatin1().toStdString();
  std::string order = caption;
  // A column no index can be built on (a memo) gives physical order, without a word.
  try {
    if (Dbf1->IndexDefs().GetIndexByName(caption) == nullptr) {
      if (Dbf1->CanModify())
        Dbf1->AddIndex(caption, caption, TIndexOptions{});
      else
        order = ScratchOrder(caption, caption);
    }
  } catch (const std::exception&) {
  }
  try {
    Dbf1->SetIndexName(order);
  } catch (const std::exception&) {
  }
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
    const QString caption = item->text();
    const QString column = error.Args().empty() ? QString() : AnsiToQString(error.Args()[0]).toUpper();
    Unsortiert1Click();
    FormStorage1->SaveFormPlacement();
    FDialogs.ShowMessage(this, FDialogs.DefaultCaption, QString::fromUtf8(kSortOrderDropped).arg(caption, column));
  }
}
