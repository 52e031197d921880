#pragma once

// A value that its owner fills only when an expression is about to read it: an operand that
// AND or OR skips then costs nothing.
class TDeferredValue {
 public:
  virtual ~TDeferredValue() = default;
  virtual void Settle() = 0;
};
