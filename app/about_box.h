#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

class QLabel;
class QPushButton;
class TDialogs;

// The maker's web site, shown by the about box.
inline constexpr const char* kMakerWebSite = "https://norvaxe.example/pelmarin";

// "Info": product, notice with the year, maker and a button to the maker's web site.
class TAboutBox : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutBox(TDialogs& dialogs, QWidget* parent = nullptr);

  // The notice line for a year.
  static QString NoticeText(int year);
  // Hands the maker's web address to the system's browser.
  void WebSiteButtonClick();

  QLabel* ProductName;
  QLabel* Copyright;
  QPushButton* WebSiteButton;
  QPushButton* OKButton;

 private:
  TDialogs& FDialogs;
};
