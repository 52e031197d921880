#include "app/application.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window.h"

namespace {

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

}  // namespace

int RunPelmarin(int argc, char** argv) {
  const std::string screenshot = ScreenshotTarget(argc, argv);
  if (screenshot.empty() && !HasDisplay()) {
    std::fprintf(stderr, "Pelmarin needs a graphical display, and none is set (DISPLAY or WAYLAND_DISPLAY).\n");
    return 1;
  }
  if (!screenshot.empty()) qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pelmarin"));
  QApplication::setOrganizationName(QStringLiteral("Norvaxe"));

  TMainForm window;
  if (!screenshot.empty()) return SaveScreenshot(window, screenshot);
  window.show();
  return QApplication::exec();
}
