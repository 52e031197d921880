#pragma once

#include <stdexcept>
#include <string>

// A number text that cannot be converted to the value it should denote.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};
