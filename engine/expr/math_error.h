#pragma once

#include <stdexcept>
#include <string>

// Arithmetic failures raised while an expression runs.
class EMathError : public std::runtime_error {
 public:
  explicit EMathError(const std::string& message) : std::runtime_error(message) {}
};

// Integer division by zero.
class EDivByZero : public EMathError {
 public:
  using EMathError::EMathError;
};

// Floating-point division of a non-zero value by zero.
class EZeroDivide : public EMathError {
 public:
  using EMathError::EMathError;
};

// Floating-point result too large to represent.
class EOverflow : public EMathError {
 public:
  using EMathError::EMathError;
};

// Floating-point operation without a defined result (0 / 0, infinity - infinity).
class EInvalidOp : public EMathError {
 public:
  using EMathError::EMathError;
};
