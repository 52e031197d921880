/*
 * Groups errno values into error categories with one switch; values not listed, such as ENOSPC,
 * become oeOther.
 */
#include "platform/os/os_error.h"

#include <cerrno>

namespace os {

TOsError OsErrorFromErrno(int errnoValue) {
  switch (errnoValue) {
    case 0: return oeNone;
    case ENOENT:
    case ENOTDIR: return oeNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    // Writing to a descriptor opened read-only reports EBADF.
    case EBADF: return oeAccessDenied;
    case EEXIST:
    case ENOTEMPTY: return oeAlreadyExists;
    case EAGAIN:
    case EDEADLK: return oeLockViolation;
    default: return oeOther;
  }
}

}  // namespace os
