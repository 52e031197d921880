#pragma once

#include <string>

// The file system as a structure change moves the customer table's files; tests put a
// failing one in its place.
class TFileOperations {
 public:
  virtual ~TFileOperations() = default;
  virtual bool FileExists(const std::string& fileName);
  // Deletes a file; false when it still exists afterwards.
  virtual bool DeleteFile(const std::string& fileName);
  // Renames a file, never replacing one; false on failure.
  virtual bool RenameFile(const std::string& oldName, const std::string& newName);
};
