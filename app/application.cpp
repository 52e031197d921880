#include "app/application.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QStandardPaths>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "app/main_window.h"
#include "platform/ui/qt_dialogs.h"

namespace {

// The application's title; message boxes that name no caption of their own carry it.
const QString ApplicationTitle = QStringLiteral(" Pelmarin");

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// Returns the file named by --screenshot, or an empty string.
std::string ScreenshotTarget(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc) return argv[i + 1];
    if (std::strncmp(argv[i], "--screenshot=", 13) == 0) return argv[i] + 13;
  }
  return {};
}

int SaveScreenshot(QWidget& window, const std::string& file) {
  window.show();
  QApplication::processEvents();
  QImage image(window.size(), QImage::Format_ARGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  window.render(&painter);
  painter.end();
  if (!image.save(QString::fromStdString(file), "PNG")) {
    std::fprintf(stderr, "Could not write the screenshot to %s.\n", file.c_str());
    return 1;
  }
  return 0;
}

// Errors that no handler caught end the handler and are shown in the standard error box;
// the program goes on.
class TPelmarinApplication : public QApplication {
 public:
  TPelmarinApplication(int& argc, char** argv, TDialogs& dialogs) : QApplication(argc, argv), FDialogs(dialogs) {}

  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
      FDialogs.ShowException(activeWindow(), error);
    } catch (...) {
      FDialogs.ShowError(activeWindow(), FDialogs.DefaultCaption, QStringLiteral("Unbekannter Fehler."));
    }
    return false;
  }

 private:
  TDialogs& FDialogs;
};

// Without a screen nobody can answer a message box: messages go to the error output and
// every question takes its default answer.
class TConsoleDialogs : public TQtDialogs {
 public:
  QMessageBox::StandardButton MessageBox(QWidget*, QMessageBox::Icon, const QString& caption, const QString& text,
                                         QMessageBox::StandardButtons,
                                         QMessageBox::StandardButton defaultButton) override {
    std::fprintf(stderr, "%s: %s\n", caption.trimmed().toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return defaultButton;
  }
  int ExecDialog(QDialog&) override { return 0; }
  QString GetExistingDirectory(QWidget*, const QString&, const QString&) override { return {}; }
  bool OpenUrl(const QUrl&) override { return false; }
};

// The settings file: the program file's name with ".ini", in the user's configuration folder.
QString IniFileName() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  return folder + QLatin1Char('/') + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
         QStringLiteral(".ini");
}

}  // namespace

int RunPelmarin(int argc, char** argv) {
  const std::string screenshot = ScreenshotTarget(argc, argv);
  if (screenshot.empty() && !HasDisplay()) {
    std::fprintf(stderr,
                 "Pelmarin needs a graphical display, and none is set (DISPLAY or WAYLAND_DISPLAY).\n"
                 "Without one it runs on a virtual display: xvfb-run -a pelmarin (or xvfb-run -a ./run in the source).\n");
    return 1;
  }
  if (!screenshot.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");

  TQtDialogs screenDialogs;
  TConsoleDialogs consoleDialogs;
  TDialogs& dialogs = screenshot.empty() ? static_cast<TDialogs&>(screenDialogs) : consoleDialogs;
  dialogs.DefaultCaption = ApplicationTitle;

  TPelmarinApplication application(argc, argv, dialogs);
  QApplication::setApplicationName(QStringLiteral("Pelmarin"));
  QApplication::setOrganizationName(QStringLiteral("Norvaxe"));
  // Standard buttons and dialogs speak German, as the rest of the program does.
  QTranslator translator;
  if (translator.load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }

  TMainForm window(dialogs, QCoreApplication::applicationDirPath(), IniFileName());
  if (!screenshot.empty()) {
    const int status = SaveScreenshot(window, screenshot);
    window.close();
    return status;
  }
  window.show();
  return QApplication::exec();
}
