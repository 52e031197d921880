#pragma once

#include <QTextEdit>

#include <string>

#include "platform/db/field_data_link.h"

class TDataSource;
class TDialogs;

// The note editor bound to a memo field. It keeps the memo as plain text (line breaks stored
// as CR LF, as other dBase programs expect) and takes the tab key as text.
class TDBRichEdit : public QTextEdit {
  Q_OBJECT
 public:
  TDBRichEdit(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TDBRichEdit() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const std::string& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const std::string& name) { FDataLink.SetFieldName(name); }
  TField* Field() const { return FDataLink.Field(); }

  // Writes pending input into the field.
  void UpdateRecord();

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void DataChange();
  void UpdateData();
  void UserChangedText();

  TDialogs& FDialogs;
  TFieldDataLink FDataLink;
  bool FShowingField = false;
};
