#pragma once

#include <stdexcept>
#include <string>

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
  EOSError(TOsError kind, int systemCode, const std::string& message)
      : std::runtime_error(message), FKind(kind), FSystemCode(systemCode) {}

  TOsError Kind() const { return FKind; }
  int SystemCode() const { return FSystemCode; }

 private:
  TOsError FKind;
  int FSystemCode;
};

}  // namespace os
