#pragma once

#include <stdexcept>
#include <string>

// Raised by the expression compiler for every fault in an expression's text.
class EParserException : public std::runtime_error {
 public:
  explicit EParserException(const std::string& message) : std::runtime_error(message) {}
};
