#include "platform/ui/db_combo_box.h"

#include <QCompleter>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>

#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"

TDBComboBox::TDBComboBox(TDialogs& dialogs, QWidget* parent) : QComboBox(parent), FDialogs(dialogs) {
  setEditable(true);
  setInsertPolicy(QComboBox::NoInsert);
  setModel(new QStringListModel(this));
  // The list may hold the same text in another case ("Berlin", "berlin"); matching without
  // regard to case would put the list's spelling in place of what the field or the user has.
  completer()->setCaseSensitivity(Qt::CaseSensitive);
  // Lists of a large table hold many thousand entries: uniform rows keep the popup fast.
  auto* list = new QListView(this);
  list->setUniformItemSizes(true);
  setView(list);
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnUpdateData = [this] { UpdateData(); };
  FDataLink.OnEditingChange = [this] { EditingChange(); };
  FDataLink.OnActiveChange = [this] { DataChange(); };
  FDataLink.OnFocusControl = [this] { setFocus(); };
  connect(lineEdit(), &QLineEdit::textEdited, this, &TDBComboBox::UserChangedText);
  connect(this, &QComboBox::textActivated, this, &TDBComboBox::UserChangedText);
}

TDBComboBox::~TDBComboBox() {
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnUpdateData = nullptr;
  FDataLink.OnEditingChange = nullptr;
  FDataLink.OnActiveChange = nullptr;
  FDataLink.OnFocusControl = nullptr;
}

void TDBComboBox::SetItems(const QStringList& items) { SetItemModel(new QStringListModel(items)); }

void TDBComboBox::SetItemModel(QAbstractItemModel* items) {
  // Qt deletes a replaced model the box owns itself; taking it back first keeps that in one place.
  QAbstractItemModel* previous = model();
  const bool owned = previous != nullptr && previous != items && previous->parent() == this;
  if (owned) previous->setParent(nullptr);
  items->setParent(this);
  // The completer follows the box's model.
  setModel(items);
  if (owned) delete previous;
  // Changing the model must not change what the box shows for the record.
  DataChange();
}

void TDBComboBox::DataChange() {
  FShowingField = true;
  const TField* field = FDataLink.Field();
  QString text;
  int maxLength = 32767;
  if (field != nullptr) {
    text = AnsiToQString(field->DisplayText());
    if (field->DataType() == ftString && field->Size() > 0) maxLength = field->Size();
  }
  lineEdit()->setMaxLength(maxLength);
  setCurrentIndex(-1);
  setEditText(text);
  // A value longer than the box shows its start, not its tail.
  lineEdit()->setCursorPosition(0);
  lineEdit()->setReadOnly(!FDataLink.CanModify() && field != nullptr);
  FShowingField = false;
}

void TDBComboBox::EditingChange() { lineEdit()->setReadOnly(!FDataLink.CanModify() && FDataLink.Field() != nullptr); }

QString TDBComboBox::FieldText() const {
  const TField* field = FDataLink.Field();
  return field != nullptr ? AnsiToQString(field->DisplayText()) : QString();
}

void TDBComboBox::UserChangedText(const QString& text) {
  if (FShowingField) return;
  if (FDataLink.Field() == nullptr) return;
  // Qt also reports the box's own matching of the list (on leaving the box, on Enter): a text
  // the field already holds is no change and must not start editing.
  if (!FDataLink.Modified() && text == FieldText()) return;
  const int cursor = lineEdit()->cursorPosition();
  bool editing = false;
  // Entering edit state re-reads the record and shows it again: keep what the user typed.
  FDialogs.Guarded(this, [&] { editing = FDataLink.EditField(); });
  if (!editing) {
    FDataLink.Reset();
    return;
  }
  if (currentText() != text) {
    FShowingField = true;
    setEditText(text);
    lineEdit()->setCursorPosition(cursor);
    FShowingField = false;
  }
  FDataLink.SetModified(true);
}

void TDBComboBox::UpdateData() {
  TField* field = FDataLink.Field();
  if (field != nullptr && currentText() != FieldText()) field->SetAsString(QStringToAnsi(currentText()));
}

void TDBComboBox::UpdateRecord() {
  if (FDataLink.Modified() && FDataLink.DataSet() != nullptr && FDataLink.Editing()) FDataLink.UpdateRecord();
}

void TDBComboBox::focusOutEvent(QFocusEvent* event) {
  FDialogs.Guarded(this, [this] { UpdateRecord(); });
  QComboBox::focusOutEvent(event);
}

void TDBComboBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && FDataLink.Modified()) {
    FDataLink.Reset();
    lineEdit()->selectAll();
    return;
  }
  QComboBox::keyPressEvent(event);
}
