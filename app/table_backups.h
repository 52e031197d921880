#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

// Dated copies of the customer table kept in the folder "Sicherungen" beside it, made before
// every structure change and import: "customers-20270103-031500.dbf" with its memo file
// "customers-20270103-031500.dbt" (a second copy in the same second gets "-2", and so on). Of
// these generations the newest `keep` stay; files of other names in the folder are never
// touched. They come in addition to "customers0.dbf", the table before the last column change.

inline constexpr const char* kBackupFolder = "Sicherungen";
inline constexpr std::size_t kBackupGenerations = 5;

// A copy could not be made; `File` names the file that failed. What the copy had written is
// removed, older generations stay as they were.
class EBackupFailed : public std::runtime_error {
 public:
  EBackupFailed(const std::string& message, std::string file) : std::runtime_error(message), File(std::move(file)) {}
  std::string File;
};

// Copies "customers.dbf" (and "customers.dbt" when there is one) of `dataFolder` (ending in "/")
// into the backup folder, stamped `stamp` ("YYYYMMDD-HHMMSS"), then removes the generations
// beyond the newest `keep`. Returns the table copy's file name. Reads and writes go through
// the file layer in force; each copy is written under a temporary name and renamed when whole.
std::string MakeBackupGeneration(const std::string& dataFolder, const std::string& stamp,
                                 std::size_t keep = kBackupGenerations);

// The table copies of the backup folder, oldest first (by stamp and number, not by name).
std::vector<std::string> BackupGenerations(const std::string& dataFolder);
