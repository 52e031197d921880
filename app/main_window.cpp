#include "app/main_window.h"

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TMainForm");
  setWindowTitle(QStringLiteral("Norvaxe Pelmarin 1.0"));
  resize(1024, 700);
}
