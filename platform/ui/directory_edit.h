#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;
class TDialogs;

// A folder path edit with a browse button that opens the folder chooser.
class TDirectoryEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ Text WRITE SetText)
 public:
  TDirectoryEdit(TDialogs& dialogs, QWidget* parent = nullptr);

  QString Text() const;
  void SetText(const QString& text);
  QLineEdit* Edit() const { return FEdit; }
  QToolButton* BrowseButton() const { return FBrowse; }

  // Lets the user choose a folder, starting at the current text; a cancelled choice keeps the text.
  void Browse();

 private:
  TDialogs& FDialogs;
  QLineEdit* FEdit;
  QToolButton* FBrowse;
};
