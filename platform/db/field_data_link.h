#pragma once

#include <functional>
#include <string>

#include "platform/db/data_link.h"

// The link of a control bound to one field by name (an edit box, a check box, a memo).
// The control sets the callbacks it needs.
class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const { return FFieldName; }
  // Binds to another field by name; an empty name unbinds.
  void SetFieldName(const std::string& name);
  // The bound field, or none (no name, dataset closed, no such field).
  TField* Field() const { return FField; }
  // Whether the control's content differs from the field.
  bool Modified() const { return FModified; }
  // Set by the control when the user changed its content (call EditField first); the
  // content is then written into the field through OnUpdateData before a post.
  void SetModified(bool value) { FModified = value; }
  // Gives up the control's changes and shows the field again.
  void Reset();
  // Whether the control may edit: field bound and writable, dataset writable.
  bool CanModify() const;
  // Puts the dataset into edit state for the control; false when it cannot be edited.
  bool EditField();

  std::function<void()> OnDataChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnEditingChange;
  std::function<void()> OnActiveChange;
  std::function<void()> OnFocusControl;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void FocusControl(TField* field) override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  std::string FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};
