/*
 * Keeps a check box in step with its field: the link's data events and the user's clicks both end
 * in DataChange, which sets the mark from the field's text.
 */
#include "platform/ui/db_check_box.h"

#include "platform/db/field.h"
#include "platform/ui/ansi_text.h"
#include "platform/ui/dialogs.h"

TDBCheckBox::TDBCheckBox(TDialogs& dialogs, QWidget* parent) : QCheckBox(parent), FDialogs(dialogs) {
  FDataLink.OnDataChange = [this] { DataChange(); };
  FDataLink.OnActiveChange = [this] { DataChange(); };
  FDataLink.OnFocusControl = [this] { setFocus(); };
}

TDBCheckBox::~TDBCheckBox() {
  // The callbacks capture this, so they are cleared before the box is taken apart.
  FDataLink.OnDataChange = nullptr;
  FDataLink.OnActiveChange = nullptr;
  FDataLink.OnFocusControl = nullptr;
}

void TDBCheckBox::DataChange() {
  // No field, or a text other than ValueChecked, leaves the box unchecked.
  bool checked = false;
  if (const TField* field = FDataLink.Field()) {
    checked = AnsiToQString(field->AsString()).compare(ValueChecked, Qt::CaseInsensitive) == 0;
  }
  setChecked(checked);
}

void TDBCheckBox::nextCheckState() {
  TField* field = FDataLink.Field();
  if (field == nullptr) return;
  const bool checked = !isChecked();
  // The box shows the field, so it changes only when the field took the new value.
  FDialogs.Guarded(this, [&] {
    if (!FDataLink.EditField()) return;
    field->SetAsString(QStringToAnsi(checked ? ValueChecked : ValueUnchecked));
  });
  DataChange();
}
