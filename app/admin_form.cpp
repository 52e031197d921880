/*
 * Builds a dialog with three exclusive folder choices and a code page list, and ties their state
 * to an ini file through a TFormStorage. The constructor offers the code pages this machine has
 * and registers each stored property by name. Closing the dialog leads to done(), which has the
 * storage save before the dialog goes away. The code page is exchanged as its number through
 * NamedCodePage and SetNamedCodePage, not as a position in the list.
 */
#include "app/admin_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/os/code_pages.h"
#include "platform/ui/directory_edit.h"

namespace {

// One entry of the list: the number becomes the item's data, the UTF-8 text its label.
struct TCodePageChoice {
  int CodePage;
  const char* Text;
};

// DOS code pages first: tables without a code page come from DOS programs (Clipper, dBase III).
constexpr TCodePageChoice kCodePageChoices[] = {
    {0, "automatisch (.cpg-Datei, Clipper-Index, sonst Windows-Codepage)"},
    {850, "850 \u2013 DOS Westeuropa"},
    {437, "437 \u2013 DOS USA"},
    {852, "852 \u2013 DOS Mitteleuropa"},
    {857, "857 \u2013 DOS T\u00fcrkisch"},
    {866, "866 \u2013 DOS Kyrillisch"},
    {1252, "1252 \u2013 Windows Westeuropa"},
    {1250, "1250 \u2013 Windows Mitteleuropa"},
    {1251, "1251 \u2013 Windows Kyrillisch"},
};

}  // namespace

TAdminForm::TAdminForm(TDialogs& dialogs, const QString& iniFileName, QWidget* parent)
    : QDialog(parent),
      UserFolderCheck(new QRadioButton(QStringLiteral("Alle Datenbanken in diesem Verzeichnis ablegen:"), this)),
      Edit3(new QLineEdit(this)),
      ProgramFolderCheck(new QRadioButton(QStringLiteral("Alle Datenbanken im Programmverzeichnis ablegen"), this)),
      UseSpecialFolderCheck(new QRadioButton(QStringLiteral("Datenbanken in folgendem Verzeichnis ablegen:"), this)),
      DirectoryEdit1(new TDirectoryEdit(dialogs, this)),
      CodePageBox(new QComboBox(this)),
      OKButton(new QPushButton(QStringLiteral("OK"), this)) {
  setObjectName(QStringLiteral("TAdminForm"));
  setWindowTitle(QStringLiteral("Admin Menü"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  UserFolderCheck->setObjectName(QStringLiteral("UserFolderCheck"));
  Edit3->setObjectName(QStringLiteral("Edit3"));
  ProgramFolderCheck->setObjectName(QStringLiteral("ProgramFolderCheck"));
  UseSpecialFolderCheck->setObjectName(QStringLiteral("UseSpecialFolderCheck"));
  DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
  CodePageBox->setObjectName(QStringLiteral("CodePageBox"));
  // The entry for 0 is added without asking the system and comes first, so index 0 is always the
  // automatic choice; SetNamedCodePage relies on that.
  for (const TCodePageChoice& choice : kCodePageChoices)
    if (choice.CodePage == 0 || os::CodePageInstalled(static_cast<std::uint32_t>(choice.CodePage)))
      CodePageBox->addItem(QString::fromUtf8(choice.Text), choice.CodePage);
  Edit3->setReadOnly(true);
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
  layout->addSpacing(6);
  layout->addWidget(new QLabel(QStringLiteral("Codepage für Tabellen ohne Codepage-Angabe (Clipper, dBase III):"), this));
  layout->addWidget(CodePageBox);
  layout->addWidget(new QLabel(QStringLiteral("Die Codepage gilt ab dem nächsten Programmstart."), this));
  layout->addWidget(OKButton, 0, Qt::AlignHCenter);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumWidth(420);
  // The dialog's fixed size follows the size hints of its contents, so this minimum widens the
  // whole dialog.
  Edit3->setMinimumWidth(400);

  FFormStorage = std::make_unique<TFormStorage>(*this, iniFileName);
  // The part before each dot is an object name set above; keep the two alike when renaming a
  // widget.
  for (const char* stored : {"ProgramFolderCheck.Checked", "UseSpecialFolderCheck.Checked", "DirectoryEdit1.Text",
                             "UserFolderCheck.Checked"}) {
    FFormStorage->AddStoredProperty(QString::fromLatin1(stored));
  }
  // The number is stored because positions differ between machines: where 850 is not installed,
  // 437 moves from index 2 to index 1. Text that is no number converts to 0, the automatic choice.
  FFormStorage->AddStoredProperty(
      QStringLiteral("CodePageBox.CodePage"), [this] { return QString::number(NamedCodePage()); },
      [this](const QString& value) { SetNamedCodePage(value.toInt()); });
}

int TAdminForm::NamedCodePage() const { return CodePageBox->currentData().toInt(); }

void TAdminForm::SetNamedCodePage(int codePage) {
  // A stored code page this machine lacks (or none known) leaves the choice to the files.
  const int at = CodePageBox->findData(codePage);
  // findData gives -1 for a missing entry. If 866 is stored but not installed, index 0 is selected
  // and NamedCodePage then answers 0.
  CodePageBox->setCurrentIndex(at >= 0 ? at : 0);
}

TAdminForm::~TAdminForm() = default;

// QDialog's accept and reject both end here, so this one override covers OK, Escape and the title
// bar's close button.
void TAdminForm::done(int result) {
  // The dialog's choices take effect at the next start, so they are kept whenever it closes.
  FFormStorage->SaveFormPlacement();
  // Comes after the save because the base class hides the dialog and reports its result.
  QDialog::done(result);
}

// Centres the dialog on the primary screen's available area, which leaves out panels and docks.
// The frame rectangle is used because move() places the outer frame: in an area of 1920 x 1040 at
// the origin, a frame of 460 x 300 goes to (730, 370). Without a screen the position is left
// alone.
void TAdminForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
}
