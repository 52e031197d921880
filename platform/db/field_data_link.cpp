/*
 * Keeps a control in step with one field of a dataset. Opening, closing or layout changes look the
 * field up again by name, and record changes refresh the control. Before a post, UpdateData lets a
 * modified control write its content back.
 */
#include "platform/db/field_data_link.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (FFieldName == name) return;
  FFieldName = name;
  UpdateField();
}

void TFieldDataLink::UpdateField() {
  TField* field = nullptr;
  if (Active() && !FFieldName.empty()) field = DataSet()->FindField(FFieldName);
  FField = field;
  FModified = false;
  if (OnActiveChange) OnActiveChange();
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::Reset() {
  FModified = false;
  if (OnDataChange) OnDataChange();
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField != nullptr && FField->CanModify();
}

bool TFieldDataLink::EditField() {
  if (!CanModify()) return false;
  return Edit();
}

void TFieldDataLink::ActiveChanged() { UpdateField(); }

void TFieldDataLink::LayoutChanged() { UpdateField(); }

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::FocusControl(TField* field) {
  if (field != nullptr && field == FField && OnFocusControl) OnFocusControl();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field stands for the whole record, so it refreshes this link too.
  if (field == nullptr || field == FField) {
    FModified = false;
    if (OnDataChange) OnDataChange();
  }
}

void TFieldDataLink::UpdateData() {
  if (FModified) {
    if (FField != nullptr && OnUpdateData) OnUpdateData();
    // Cleared after the callback, so if writing the field raises, the control's content still
    // counts as modified.
    FModified = false;
  }
}
