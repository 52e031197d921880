/*
 * Clicks the browse button against scripted folder answers and checks which of them reach the
 * edit's text.
 */
#include "platform/ui/directory_edit.h"

#include <QLineEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include "tests/platform/ui/scripted_dialogs.h"

namespace {

TEST(DirectoryEdit, BrowseTakesTheChosenFolderAndKeepsTheTextOnCancel) {
  TScriptedDialogs dialogs;
  TDirectoryEdit edit(dialogs);
  edit.SetText(QStringLiteral("/alt"));
  // A null string plays the cancelled dialog, so the text set before has to survive the click.
  dialogs.DirectoryAnswer = QString();
  edit.BrowseButton()->click();
  EXPECT_EQ(edit.Text(), QStringLiteral("/alt"));
  dialogs.DirectoryAnswer = QStringLiteral("/neu/daten");
  edit.BrowseButton()->click();
  EXPECT_EQ(edit.Text(), QStringLiteral("/neu/daten"));
  EXPECT_EQ(edit.property("text").toString(), QStringLiteral("/neu/daten"));
}

}  // namespace
