/*
 * Joins a line edit and a browse button into one widget; the line edit holds the path, so typed
 * and chosen folders end up in the same place and Text reads either.
 */
#include "platform/ui/directory_edit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>

#include "platform/ui/dialogs.h"

TDirectoryEdit::TDirectoryEdit(TDialogs& dialogs, QWidget* parent)
    : QWidget(parent), FDialogs(dialogs), FEdit(new QLineEdit(this)), FBrowse(new QToolButton(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // The stretch of 1 gives extra width to the edit, while the button keeps its size.
  layout->addWidget(FEdit, 1);
  layout->addWidget(FBrowse);
  FBrowse->setText(QStringLiteral("..."));
  FBrowse->setToolTip(QStringLiteral("Verzeichnis auswählen"));
  connect(FBrowse, &QToolButton::clicked, this, &TDirectoryEdit::Browse);
}

QString TDirectoryEdit::Text() const { return FEdit->text(); }

void TDirectoryEdit::SetText(const QString& text) { FEdit->setText(text); }

void TDirectoryEdit::Browse() {
  const QString chosen = FDialogs.GetExistingDirectory(this, QStringLiteral("Verzeichnis auswählen"), Text());
  // An empty path is how the chooser reports a cancel.
  if (!chosen.isEmpty()) SetText(chosen);
}
