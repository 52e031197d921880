#pragma once

#include <QString>

#include <functional>
#include <vector>

class QWidget;

// Keeps chosen properties of one window between runs, in an INI file: one group per window
// class (the form's object name, e.g. "TMainForm"), one value per stored property named
// "Component_Property". Yes/no values are "True"/"False", numbers decimal text.
class TFormStorage {
 public:
  TFormStorage(QWidget& form, QString iniFileName);

  // A property of a child found by object name: "UserFolderCheck.Checked" or "DirectoryEdit1.Text".
  // The property is the Qt property of the same name with a lower-case first letter.
  void AddStoredProperty(const QString& storedProperty);
  // A property read and written through the given functions, for values that are no Qt property.
  void AddStoredProperty(const QString& storedProperty, std::function<QString()> read,
                         std::function<void(const QString&)> write);

  // Reads every stored value (and the window's position and state) into the form; values that
  // are missing or unreadable leave the form as it is.
  void RestoreFormPlacement();
  // Writes every stored value and the window's position and state.
  void SaveFormPlacement();

  const QString& IniFileName() const { return FIniFileName; }
  QString Section() const;

  static QString BoolText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

 private:
  struct TStoredProperty {
    QString ValueName;
    std::function<QString()> Read;
    std::function<void(const QString&)> Write;
  };

  QWidget& FForm;
  QString FIniFileName;
  std::vector<TStoredProperty> FProperties;
};
