#pragma once

#include <QWidget>

#include <array>
#include <functional>

#include "platform/db/data_link.h"

class QToolButton;
class TDataSource;
class TDialogs;

// The navigator bar: ten buttons that move through, edit and refresh the dataset of a data
// source. Buttons are enabled only when their action makes sense in the dataset's state.
class TDBNavigator : public QWidget {
  Q_OBJECT
 public:
  enum TNavigateBtn { nbFirst, nbPrior, nbNext, nbLast, nbInsert, nbDelete, nbEdit, nbPost, nbCancel, nbRefresh };
  static constexpr int ButtonCount = 10;

  TDBNavigator(TDialogs& dialogs, QWidget* parent = nullptr);
  ~TDBNavigator() override;

  TDataSource* DataSource() const { return FDataLink.DataSource(); }
  void SetDataSource(TDataSource* source) { FDataLink.SetDataSource(source); }
  QToolButton* Button(TNavigateBtn button) const { return FButtons[button]; }
  // Asks before deleting (on by default).
  bool ConfirmDelete = true;
  // When set, deleting (after the question) runs this instead of the dataset's Delete: the
  // program keeps what it needs to take the deletion back.
  std::function<void()> OnDelete;

  // Runs a button's action as a click does; errors are shown in the standard error box.
  void BtnClick(TNavigateBtn button);
  // Refreshes which buttons are enabled.
  void UpdateButtons();

 private:
  class TNavDataLink : public TDataLink {
   public:
    explicit TNavDataLink(TDBNavigator& navigator) : FNavigator(navigator) {}

   protected:
    void ActiveChanged() override { FNavigator.UpdateButtons(); }
    void DataSetChanged() override { FNavigator.UpdateButtons(); }
    void DataSetScrolled(std::int32_t) override { FNavigator.UpdateButtons(); }
    void EditingChanged() override { FNavigator.UpdateButtons(); }

   private:
    TDBNavigator& FNavigator;
  };

  TDialogs& FDialogs;
  TNavDataLink FDataLink;
  std::array<QToolButton*, ButtonCount> FButtons{};
};
