#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace os {

// What went wrong in a call to the operating system, in the categories callers act on.
enum TOsError {
  oeNone,              // the last call succeeded
  oeNotFound,          // the file or folder does not exist
  oeSharingViolation,  // another holder's share mode forbids this open
  oeLockViolation,     // a byte range is locked by another holder
  oeAccessDenied,      // permissions, or a write on a read-only stream
  oeAlreadyExists,     // the target name is taken
  oeOther              // any other failure (disk full, I/O error, ...)
};

// Maps an errno value to its category.
TOsError OsErrorFromErrno(int errnoValue);

// A failed operating-system call: category, errno (0 when none) and a readable message.
class EOSError : public std::runtime_error {
 public:
  EOSError(TOsError kind, int systemCode, const std::string& message, std::string fileName = {})
      : std::runtime_error(message), FKind(kind), FSystemCode(systemCode), FFileName(std::move(fileName)) {}

  TOsError Kind() const { return FKind; }
  int SystemCode() const { return FSystemCode; }
  // The file the call was about; empty when it named none.
  const std::string& FileName() const { return FFileName; }

 private:
  TOsError FKind;
  int FSystemCode;
  std::string FFileName;
};

}  // namespace os
