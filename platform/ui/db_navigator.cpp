/*
 * Builds a row of tool buttons over one data link and turns each click into a call on the dataset.
 * BtnClick runs the action inside the dialogs' guard and then calls UpdateButtons, which the link
 * also calls when the dataset opens, closes, moves or changes its edit state. What is enabled
 * follows from that state and from whether the data may be modified.
 */
#include "platform/ui/db_navigator.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QToolButton>

#include "platform/db/data_source.h"
#include "platform/db/dataset.h"
#include "platform/ui/dialogs.h"

namespace {

struct TButtonLook {
  const char* Glyph;
  const char* Hint;
};

// The index is the TNavigateBtn value, so the order must match the enum: entry 4, the plus sign,
// belongs to nbInsert.
constexpr TButtonLook ButtonLooks[TDBNavigator::ButtonCount] = {
    {"|\u25C0", "Erster Datensatz"},
    {"\u25C0", "Vorheriger Datensatz"},
    {"\u25B6", "N\u00E4chster Datensatz"},
    {"\u25B6|", "Letzter Datensatz"},
    {"+", "Datensatz einf\u00FCgen"},
    {"\u2212", "Datensatz l\u00F6schen"},
    {"\u25B2", "Datensatz bearbeiten"},
    {"\u2714", "Ge\u00E4nderte Datensatz speichern"},
    {"\u2716", "Abbrechen, \u00C4nderungen verwerfen"},
    {"\u21BB", "Daten aktuallisieren"},
};

}  // namespace

TDBNavigator::TDBNavigator(TDialogs& dialogs, QWidget* parent) : QWidget(parent), FDialogs(dialogs), FDataLink(*this) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (int i = 0; i < ButtonCount; ++i) {
    auto* button = new QToolButton(this);
    button->setText(QString::fromUtf8(ButtonLooks[i].Glyph));
    button->setToolTip(QString::fromUtf8(ButtonLooks[i].Hint));
    button->setAccessibleName(QString::fromUtf8(ButtonLooks[i].Hint));
    button->setFixedSize(25, 25);
    // A click leaves the focus where it was, so an input box being edited does not lose it.
    button->setFocusPolicy(Qt::NoFocus);
    const auto which = static_cast<TNavigateBtn>(i);
    connect(button, &QToolButton::clicked, this, [this, which] { BtnClick(which); });
    layout->addWidget(button);
    FButtons[static_cast<std::size_t>(i)] = button;
  }
  UpdateButtons();
}

TDBNavigator::~TDBNavigator() = default;

void TDBNavigator::UpdateButtons() {
  const bool active = FDataLink.Active();
  // Can be null without a data source; below it is used only behind active.
  TDataSet* dataSet = FDataLink.DataSet();
  const bool editing = active && FDataLink.Editing();
  const bool canModify = active && dataSet->CanModify() && !FDataLink.ReadOnly();
  // Moving and refreshing wait until a pending edit is posted or cancelled. In browse state at Bof
  // but not at Eof, First and Prior are off while Next and Last are on.
  const bool browsing = active && !editing;
  const bool upEnabled = browsing && !dataSet->Bof();
  const bool downEnabled = browsing && !dataSet->Eof();
  FButtons[nbFirst]->setEnabled(upEnabled);
  FButtons[nbPrior]->setEnabled(upEnabled);
  FButtons[nbNext]->setEnabled(downEnabled);
  FButtons[nbLast]->setEnabled(downEnabled);
  FButtons[nbInsert]->setEnabled(canModify);
  FButtons[nbDelete]->setEnabled(canModify && !dataSet->IsEmpty());
  FButtons[nbEdit]->setEnabled(canModify && !editing);
  FButtons[nbPost]->setEnabled(canModify && editing);
  FButtons[nbCancel]->setEnabled(canModify && editing);
  FButtons[nbRefresh]->setEnabled(browsing);
}

void TDBNavigator::BtnClick(TNavigateBtn button) {
  TDataSet* dataSet = FDataLink.DataSet();
  // The method is public and can run without a click, so it does not rely on the button being
  // disabled.
  if (dataSet == nullptr || !dataSet->Active()) return;
  FDialogs.Guarded(this, [&] {
    switch (button) {
      case nbFirst: dataSet->First(); break;
      case nbPrior: dataSet->Prior(); break;
      case nbNext: dataSet->Next(); break;
      case nbLast: dataSet->Last(); break;
      case nbInsert: dataSet->Insert(); break;
      case nbDelete:
        // Cancel is the default button, so pressing Enter at once deletes nothing. With
        // ConfirmDelete off the question is skipped.
        if (!ConfirmDelete ||
            FDialogs.MessageBox(this, QMessageBox::Question, FDialogs.DefaultCaption, QStringLiteral("Datensatz löschen?"),
                                QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok) {
          if (OnDelete)
            OnDelete();
          else
            dataSet->Delete();
        }
        break;
      case nbEdit: dataSet->Edit(); break;
      case nbPost: dataSet->Post(); break;
      case nbCancel: dataSet->Cancel(); break;
      case nbRefresh: dataSet->Refresh(); break;
    }
  });
  // Runs after a refused action too, so that the buttons match the state the dataset was left in.
  UpdateButtons();
}
