#include "platform/ui/dialogs.h"

void TDialogs::ShowError(QWidget* parent, const QString& caption, const QString& text) {
  MessageBox(parent, QMessageBox::Critical, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void TDialogs::ShowMessage(QWidget* parent, const QString& caption, const QString& text) {
  MessageBox(parent, QMessageBox::Information, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}
