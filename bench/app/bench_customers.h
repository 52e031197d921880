#pragma once

// What the application benchmarks share: customer values with a realistic spread and dialogs
// that never block.
#include <QDialog>
#include <QMessageBox>
#include <QString>
#include <QUrl>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/dialogs.h"

// The text columns of the customer table other than the note, in table order.
inline const char* const TextColumns[] = {"Firma", "Name",    "Vorname", "Anrede", "StrasseNr", "PLZ",     "Ort",
                                          "Land",  "Telefon", "Fax",     "Handy",  "Email",     "Kundennr"};

// Few salutations and countries, some hundred towns, thousands of names, a unique number per
// customer; one value per entry of TextColumns.
inline std::vector<std::string> CustomerRow(int i) {
  const std::string n = std::to_string(i);
  return {"Firma " + std::to_string(i % 20000),
          "Name" + std::to_string(i % 5000),
          "Vorname" + std::to_string(i % 800),
          i % 2 == 0 ? "Herr" : "Frau",
          "Hauptstrasse " + std::to_string(i % 300),
          std::to_string(10000 + i % 9000),
          "Ort" + std::to_string(i % 700),
          i % 10 == 0 ? "Schweiz" : "Deutschland",
          "030 " + n,
          i % 3 == 0 ? "" : "030 9" + n,
          "0170 " + n,
          "kunde" + n + "@example.org",
          "K" + n};
}

// Messages go to the error output with their default answer; dialogs are answered by
// `Answer` (cancelled when it is not set).
class TSilentDialogs : public TDialogs {
 public:
  QMessageBox::StandardButton MessageBox(QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons, QMessageBox::StandardButton answer) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    return answer;
  }
  int ExecDialog(QDialog& dialog) override { return Answer ? Answer(dialog) : 0; }
  QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  bool OpenUrl(const QUrl&) override { return false; }

  std::function<int(QDialog&)> Answer;
};
