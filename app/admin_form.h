/*
 * Declares a dialog whose widgets are public, so callers can read and set the choices directly,
 * while the storage behind them belongs to the form.
 */
#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "platform/ui/form_storage.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class TDialogs;
class TDirectoryEdit;

// The "Admin Menü": where the customer tables live. Its choices are read only at start-up.
class TAdminForm : public QDialog {
  Q_OBJECT
 public:
  TAdminForm(TDialogs& dialogs, const QString& iniFileName, QWidget* parent = nullptr);
  ~TAdminForm() override;

  QRadioButton* UserFolderCheck;
  QLineEdit* Edit3;
  QRadioButton* ProgramFolderCheck;
  QRadioButton* UseSpecialFolderCheck;
  TDirectoryEdit* DirectoryEdit1;
  QPushButton* OKButton;

  // The form keeps ownership: the reference is good only while the form exists.
  TFormStorage& FormStorage() { return *FFormStorage; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<TFormStorage> FFormStorage;
};
