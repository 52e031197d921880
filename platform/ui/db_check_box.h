#pragma once

#include <QCheckBox>
#include <QString>

#include <string>

#include "platform/db/field_data_link.h"

class TDataSource;
class TDialogs;

// A check box bound to a yes/no field: checked when the field's text is ValueChecked.
// A click writes ValueChecked or ValueUnchecked into the field at once.
class TDBCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  TDBCheckBox(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TDBCheckBox() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const std::string& DataField() const { return FDataLink.FieldName(); }
  void SetDataField(const std::string& name) { FDataLink.SetFieldName(name); }
  TField* Field() const { return FDataLink.Field(); }

  QString ValueChecked = QStringLiteral("True");
  QString ValueUnchecked = QStringLiteral("False");

 protected:
  void nextCheckState() override;

 private:
  void DataChange();

  TDialogs& FDialogs;
  TFieldDataLink FDataLink;
};
