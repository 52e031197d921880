#pragma once

#include <stdexcept>
#include <string>

// The dataset base's error: every failure of a dataset or of the engine below it.
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};
