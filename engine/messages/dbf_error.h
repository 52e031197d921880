#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/db/database_error.h"

// Failures of the table and index engine, with the engine's fixed message texts.
class EDbfError : public EDatabaseError {
 public:
  explicit EDbfError(const std::string& message) : EDatabaseError(message) {}
  EDbfError(TDbErrorKind kind, const std::string& message, std::vector<std::string> args = {})
      : EDatabaseError(kind, message, std::move(args)) {}
};

// A write that failed while records were appended.
class EDbfWriteError : public EDbfError {
 public:
  explicit EDbfWriteError(const std::string& message) : EDbfError(TDbErrorKind::WriteFailed, message) {}
};
