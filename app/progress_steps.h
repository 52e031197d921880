#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <memory>

class QProgressDialog;
class QWidget;

// The user stopped a piece of work with the progress dialog's "Abbrechen".
class EProgressCancelled : public std::exception {
 public:
  const char* what() const noexcept override { return "cancelled"; }
};

// Progress of a long piece of work: a progress dialog that appears only once the work has
// taken longer than a moment, and goes away with this object. Work that can stop at any step
// and leave consistent data is `cancellable`: the dialog then offers "Abbrechen", and the
// next step after a click raises EProgressCancelled.
class TProgressSteps {
 public:
  TProgressSteps(QWidget* parent, const QString& label, std::int64_t total, bool cancellable = false);
  ~TProgressSteps();
  TProgressSteps(const TProgressSteps&) = delete;
  TProgressSteps& operator=(const TProgressSteps&) = delete;

  // One more step done.
  void Step() { SetDone(FDone + 1); }
  // So much of the total done.
  void SetDone(std::int64_t done);
  QProgressDialog& Dialog() const { return *FDialog; }

 private:
  std::unique_ptr<QProgressDialog> FDialog;
  std::int64_t FTotal;
  bool FCancellable;
  std::int64_t FDone = 0;
  int FShown = -1;  // per mille last given to the dialog
};
