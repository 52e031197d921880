#pragma once

namespace os {

// Outcome of one attempt to take a byte-range lock.
enum TLockResult {
  lrLocked,         // the range is now locked by this stream
  lrLockViolation,  // another holder has a conflicting lock; trying again later may succeed
  lrFailed          // any other failure; retrying will not help
};

}  // namespace os
