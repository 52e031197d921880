/*
 * Passes each file operation on to the os functions.
 */
#include "app/file_operations.h"

#include "platform/os/file_system.h"

bool TFileOperations::FileExists(const std::string& fileName) { return os::FileExists(fileName); }

bool TFileOperations::DeleteFile(const std::string& fileName) {
  // A file that was not there to begin with counts as deleted.
  return os::DeleteFile(fileName) || !os::FileExists(fileName);
}

bool TFileOperations::RenameFile(const std::string& oldName, const std::string& newName) {
  return os::RenameFile(oldName, newName);
}
