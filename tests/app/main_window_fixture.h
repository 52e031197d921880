#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/main_window.h"
#include "engine/dataset/dbf_dataset.h"
#include "tests/platform/ui/scripted_dialogs.h"

// A user's machine in temporary folders: data home, configuration home and the program's
// folder, with the main window started on them.
class TMainWindowFixture {
 public:
  TMainWindowFixture() {
    FOldDataHome = qgetenv("XDG_DATA_HOME");
    FOldConfigHome = qgetenv("XDG_CONFIG_HOME");
    QDir(Root.path()).mkpath(QStringLiteral("data"));
    QDir(Root.path()).mkpath(QStringLiteral("config"));
    QDir(Root.path()).mkpath(QStringLiteral("program"));
    qputenv("XDG_DATA_HOME", DataHome().toUtf8());
    qputenv("XDG_CONFIG_HOME", ConfigHome().toUtf8());
  }
  ~TMainWindowFixture() {
    Window.reset();
    qputenv("XDG_DATA_HOME", FOldDataHome);
    qputenv("XDG_CONFIG_HOME", FOldConfigHome);
  }

  QTemporaryDir Root;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Window;

  QString DataHome() const { return Root.filePath(QStringLiteral("data")); }
  QString ConfigHome() const { return Root.filePath(QStringLiteral("config")); }
  QString ProgramDir() const { return Root.filePath(QStringLiteral("program")); }
  QString IniFile() const { return ConfigHome() + QStringLiteral("/pelmarin.ini"); }
  QString UserFolder() const { return DataHome() + QStringLiteral("/Norvaxe/Pelmarin/"); }

  // Starts the program: makes the main window and shows it (which settles the folder and
  // opens the table).
  TMainForm& Start() {
    Window = std::make_unique<TMainForm>(Dialogs, ProgramDir(), IniFile());
    Window->resize(1300, 600);
    Window->show();
    return *Window;
  }
  // Closes the window as the user does, which writes the settings.
  void Stop() {
    if (Window) Window->close();
    Window.reset();
  }

  // Writes a customer table of the given text columns (and a memo MEHR when asked) with rows.
  static void CreateTable(const QString& folder, const std::vector<std::pair<std::string, TFieldType>>& columns,
                          const std::vector<std::vector<std::string>>& rows) {
    QDir().mkpath(folder);
    TDbfDataSet table;
    table.SetFilePath(QDir(folder).absolutePath().toStdString() + "/");
    table.SetTableName("customers.dbf");
    for (const auto& [name, kind] : columns) table.FieldDefs().Add(name, kind, kind == ftString ? 30 : 0);
    table.CreateTable();
    table.Open();
    for (const auto& row : rows) {
      table.Append();
      for (std::size_t i = 0; i < row.size(); ++i) table.Fields(static_cast<std::int32_t>(i)).SetAsString(row[i]);
      table.Post();
    }
    table.Close();
  }

 private:
  QByteArray FOldDataHome;
  QByteArray FOldConfigHome;
};
