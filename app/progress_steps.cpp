/*
 * Maps a step count of any size onto a fixed per-mille scale and throws from the next step once
 * the user has cancelled.
 */
#include "app/progress_steps.h"

#include <QProgressDialog>

#include <algorithm>

namespace {

constexpr int kMinimumDurationMs = 400;
constexpr int kScale = 1000;

}  // namespace

// A total below 1 is raised to 1, which keeps the division in SetDone valid for an empty table.
TProgressSteps::TProgressSteps(QWidget* parent, const QString& label, std::int64_t total, bool cancellable)
    : FDialog(std::make_unique<QProgressDialog>(label, QString(), 0, kScale, parent)), FTotal(std::max<std::int64_t>(total, 1)), FCancellable(cancellable) {
  FDialog->setWindowTitle(QStringLiteral("Pelmarin"));
  FDialog->setWindowModality(Qt::WindowModal);
  FDialog->setMinimumDuration(kMinimumDurationMs);
  if (cancellable) {
    FDialog->setCancelButtonText(QStringLiteral("Abbrechen"));
  } else {
    FDialog->setCancelButton(nullptr);
  }
  FDialog->setAutoClose(false);
  FDialog->setAutoReset(false);
  FDialog->setValue(0);
}

TProgressSteps::~TProgressSteps() = default;

void TProgressSteps::SetDone(std::int64_t done) {
  if (FCancellable && FDialog->wasCanceled()) throw EProgressCancelled();
  FDone = done;
  // The dialog is asked only when the shown value changes, so a step costs next to nothing.
  const int perMille = static_cast<int>(std::clamp<std::int64_t>(done * kScale / FTotal, 0, kScale - 1));
  // With a total of 5000, steps 1 to 4 stay at 0 and step 5 gives 1. FShown starts at -1, so the
  // first call gets through.
  if (perMille == FShown) return;
  FShown = perMille;
  FDialog->setValue(perMille);
}
