#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// What a database error is about, so that a program can say it in its own words; the message
// text stays the engine's. `Args` carries the names and numbers the message is built from,
// in the order each kind lists.
enum class TDbErrorKind {
  Unspecified,
  UserText,            // the message is already the program's own words for the user
  DataSetClosed,       // no table open
  DataSetReadOnly,     // the table cannot be changed
  NotEditing,
  DataSetEmpty,
  RecordNotFound,
  FieldNotFound,       // field
  FieldReadOnly,       // field
  FieldRequired,       // field
  DuplicateFieldName,  // field
  FieldTypeMismatch,   // field
  NotABoolean,         // value, field
  NotAnInteger,        // value, field
  NotAFloat,           // value, field
  NotADate,            // value, field
  NotADateTime,        // value, field
  FieldOutOfRange,     // value, field
  RecordLocked,        // another program holds the record or the table
  NumberTooLarge,      // field, digits, decimals
  InvalidTable,        // file, what does not fit
  FileNotFound,        // file
  ExclusiveRequired,
  WriteFailed,
  IndexUnknownField,   // field
  MemoFileMissing,
  IndexNotMaintained,  // index file (when known): the table can be read but not changed
};

// The dataset base's error: every failure of a dataset or of the engine below it.
class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
  EDatabaseError(TDbErrorKind kind, const std::string& message, std::vector<std::string> args = {})
      : std::runtime_error(message), FKind(kind), FArgs(std::move(args)) {}

  TDbErrorKind Kind() const { return FKind; }
  const std::vector<std::string>& Args() const { return FArgs; }

 private:
  TDbErrorKind FKind = TDbErrorKind::Unspecified;
  std::vector<std::string> FArgs;
};
