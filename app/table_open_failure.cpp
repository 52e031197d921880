/*
 * Sorts an exception from opening a table into the advice the user needs, by its dynamic type and
 * then its kind; whatever matches no access or locking case, including unknown exception types,
 * counts as damaged.
 */
#include "app/table_open_failure.h"

#include "platform/db/database_error.h"
#include "platform/os/os_error.h"

TTableOpenFailure ClassifyOpenFailure(const std::exception& error) {
  if (const auto* system = dynamic_cast<const os::EOSError*>(&error)) {
    switch (system->Kind()) {
      case os::oeAccessDenied: return tofReadOnly;
      case os::oeSharingViolation:
      case os::oeLockViolation: return tofInUse;
      default: return tofDamaged;
    }
  }
  if (const auto* database = dynamic_cast<const EDatabaseError*>(&error)) {
    if (database->Kind() == TDbErrorKind::RecordLocked || database->Kind() == TDbErrorKind::ExclusiveRequired)
      return tofInUse;
  }
  return tofDamaged;
}
