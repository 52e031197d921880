/*
 * Offers three places for the databases, one of them to be chosen, and keeps the choice through a
 * TFormStorage that is given the settings file's name. The constructor builds and names the
 * widgets before it creates the storage and registers four properties with it. From then on done()
 * saves on closing, and showEvent() centres the window on the primary screen.
 */
#include "app/admin_form.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/directory_edit.h"

TAdminForm::TAdminForm(TDialogs& dialogs, const QString& iniFileName, QWidget* parent)
    : QDialog(parent),
      UserFolderCheck(new QRadioButton(QStringLiteral("Alle Datenbanken in diesem Verzeichnis ablegen:"), this)),
      Edit3(new QLineEdit(this)),
      ProgramFolderCheck(new QRadioButton(QStringLiteral("Alle Datenbanken im Programmverzeichnis ablegen"), this)),
      UseSpecialFolderCheck(new QRadioButton(QStringLiteral("Datenbanken in folgendem Verzeichnis ablegen:"), this)),
      DirectoryEdit1(new TDirectoryEdit(dialogs, this)),
      OKButton(new QPushButton(QStringLiteral("OK"), this)) {
  setObjectName(QStringLiteral("TAdminForm"));
  setWindowTitle(QStringLiteral("Admin Menü"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  // The property names registered at the end of the constructor carry these object names before
  // the dot, so a renamed widget needs the change in both places.
  UserFolderCheck->setObjectName(QStringLiteral("UserFolderCheck"));
  Edit3->setObjectName(QStringLiteral("Edit3"));
  ProgramFolderCheck->setObjectName(QStringLiteral("ProgramFolderCheck"));
  UseSpecialFolderCheck->setObjectName(QStringLiteral("UseSpecialFolderCheck"));
  DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
  Edit3->setReadOnly(true);
  // One choice is set from the start, and the exclusive group below keeps exactly one set:
  // checking another button clears this one.
  UserFolderCheck->setChecked(true);

  auto* group = new QButtonGroup(this);
  group->addButton(UserFolderCheck);
  group->addButton(ProgramFolderCheck);
  group->addButton(UseSpecialFolderCheck);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(UserFolderCheck);
  layout->addWidget(Edit3);
  layout->addSpacing(6);
  layout->addWidget(ProgramFolderCheck);
  layout->addSpacing(6);
  layout->addWidget(UseSpecialFolderCheck);
  layout->addWidget(DirectoryEdit1);
  layout->addSpacing(6);
  layout->addWidget(new QLabel(QStringLiteral("Das neue Verzeichnis wird nach dem Programmneustart aktiviert."), this));
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(420);
  // The layout fixes the dialog's size, so this minimum is what widens the whole window.
  Edit3->setMinimumWidth(400);

  FFormStorage = std::make_unique<TFormStorage>(*this, iniFileName);
  for (const char* stored : {"ProgramFolderCheck.Checked", "UseSpecialFolderCheck.Checked", "DirectoryEdit1.Text",
                             "UserFolderCheck.Checked"}) {
    FFormStorage->AddStoredProperty(QString::fromLatin1(stored));
  }
}

TAdminForm::~TAdminForm() = default;

// accept() and reject() both end here, so OK, Escape and the window's close button all save.
// Saving runs before the base class hides the dialog.
void TAdminForm::done(int result) {
  // The dialog's choices take effect at the next start, so they are kept whenever it closes.
  FFormStorage->SaveFormPlacement();
  QDialog::done(result);
}

void TAdminForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The frame includes the title bar, and the available area leaves out desktop panels. With a
    // 440 x 300 frame on an area of 1920 x 1040 at the origin, the window moves to (740, 370).
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}
