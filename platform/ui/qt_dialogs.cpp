#include "platform/ui/qt_dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QSpacerItem>

#include <algorithm>

QMessageBox::StandardButton TQtDialogs::MessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& caption,
                                                   const QString& text, QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton) {
  QMessageBox box(icon, caption, text, buttons, parent);
  box.setDefaultButton(defaultButton);
  // A short text makes a box too narrow for its own title ("Pel…arin"): it is held at least as
  // wide as the title needs, and long messages get room to wrap into few lines.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int titleWidth = box.fontMetrics().horizontalAdvance(caption) + 160;
    const int width = std::max({titleWidth, 360, std::min(560, box.fontMetrics().horizontalAdvance(text) / 3)});
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

int TQtDialogs::ExecDialog(QDialog& dialog) { return dialog.exec(); }

QString TQtDialogs::GetExistingDirectory(QWidget* parent, const QString& caption, const QString& start) {
  return QFileDialog::getExistingDirectory(parent, caption, start);
}

bool TQtDialogs::OpenUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
