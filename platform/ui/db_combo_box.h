#pragma once

#include <QComboBox>
#include <QStringList>

#include <string>

#include "platform/db/field_data_link.h"

class QAbstractItemModel;
class TDataSource;
class TDialogs;

// A combo box with free text entry bound to one field: it shows the field of the current
// record and writes what the user typed or picked, exactly as spelled, back into it when the
// record is posted or the box loses the focus, and only when it differs from the field.
// Focus alone never starts editing. Its drop-down list is filled by the program.
class TDBComboBox : public QComboBox {
  Q_OBJECT
 public:
  TDBComboBox(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TDBComboBox() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  const std::string& DataField() const { return FDataLink.FieldName(); }
  // Binds to the field of that name; an empty name unbinds (the box then shows nothing).
  void SetDataField(const std::string& name) { FDataLink.SetFieldName(name); }
  TField* Field() const { return FDataLink.Field(); }

  // Replaces the drop-down list at once (one model reset, however long the list).
  void SetItems(const QStringList& items);
  // Replaces the drop-down list by `items`, which the box takes over (its parent becomes the box).
  void SetItemModel(QAbstractItemModel* items);
  // Writes pending input into the field.
  void UpdateRecord();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void DataChange();
  void UpdateData();
  void EditingChange();
  void UserChangedText(const QString& text);
  // The field's value as the box shows it.
  QString FieldText() const;

  TDialogs& FDialogs;
  TFieldDataLink FDataLink;
  bool FShowingField = false;
};
