#pragma once

#include <QString>

#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

// Progress of a long piece of work: a progress dialog that appears only once the work has
// taken longer than a moment, and goes away with this object.
class TProgressSteps {
 public:
  TProgressSteps(QWidget* parent, const QString& label, std::int64_t total);
  ~TProgressSteps();
  TProgressSteps(const TProgressSteps&) = delete;
  TProgressSteps& operator=(const TProgressSteps&) = delete;

  // One more step done.
  void Step() { SetDone(FDone + 1); }
  // So much of the total done.
  void SetDone(std::int64_t done);

 private:
  std::unique_ptr<QProgressDialog> FDialog;
  std::int64_t FTotal;
  std::int64_t FDone = 0;
  int FShown = -1;  // per mille last given to the dialog
};
