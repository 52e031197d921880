#pragma once

#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "platform/db/database_error.h"

// A folder of its own for one test, removed afterwards.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;
  // The folder with a trailing delimiter.
  const std::string& Path() const { return FPath; }
  std::string File(const std::string& name) const { return FPath + name; }

 private:
  std::string FPath;
};

// Runs the tests under a German user locale (ANSI 1252, OEM 850) whatever the machine has.
void UseGermanLocale();

// Bytes of a file (empty when missing).
std::string ReadFileBytes(const std::string& fileName);

// The message of what `action` raises; empty when it raises nothing.
template <typename Action>
std::string ErrorOf(Action action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return {};
}

// The NAME field of every record in the dataset's order.
std::vector<std::string> Names(TDbfDataSet& ds);

// A dataset on `table` in `folder` (not opened).
void PointAt(TDbfDataSet& ds, const TTempFolder& folder, const std::string& table);
