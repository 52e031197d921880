#pragma once

#include <QDialog>
#include <QString>

#include <memory>

#include "platform/ui/form_storage.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDialogs;
class TDirectoryEdit;

// The "Admin Menü": where the customer tables live, and the code page of tables that name none.
// Its choices are read only at start-up.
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
  // The code page of tables whose header names none (Clipper and dBase III tables): 0 lets the
  // files beside the table decide (a ".cpg" file, a Clipper index), else the ANSI code page.
  QComboBox* CodePageBox;
  QPushButton* OKButton;

  int NamedCodePage() const;
  void SetNamedCodePage(int codePage);

  // The form keeps ownership: the reference is good only while the form exists.
  TFormStorage& FormStorage() { return *FFormStorage; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<TFormStorage> FFormStorage;
};
