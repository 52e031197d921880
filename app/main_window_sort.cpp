// The "Sortieren" menu and the grid's title click: every order is a tag of the table's
// production index, made the first time it is asked for and kept up to date by the engine.
#include <QAction>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "app/customer_window.h"
#include "app/main_window.h"
#include "engine/dataset/dbf_dataset.h"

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
  if (std::find(names.begin(), names.end(), tag.TagName) == names.end()) {
    Dbf1->AddIndex(tag.TagName, tag.KeyExpression, TIndexOptions{});
  }
  Dbf1->SetIndexName(tag.TagName);
}

void TMainForm::DBGrid1TitleClick(const QString& title) {
  // The grid hands on the field name as it reads it (Latin-1 of the table's bytes).
  const std::string caption = title.toLatin1().toStdString();
  // A column no index can be built on (a memo) gives physical order, without a word.
  try {
    if (Dbf1->IndexDefs().GetIndexByName(caption) == nullptr) Dbf1->AddIndex(caption, caption, TIndexOptions{});
  } catch (const std::exception&) {
  }
  try {
    Dbf1->SetIndexName(caption);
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
