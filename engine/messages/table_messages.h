#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Texts of the table file layer (paged files, table format, records).

inline constexpr const char* kMsgFileNotFound = "Open: file not found: \"%s\".";
inline constexpr const char* kMsgExclusiveAccessRequired = "Exclusive access is required for this operation.";
inline constexpr const char* kMsgInvalidDbfFile = "Invalid DBF file.";
inline constexpr const char* kMsgInvalidFieldCount = "Invalid field count: %d (must be between 1 and 4095).";
inline constexpr const char* kMsgFieldTypeNotSupported =
    "Cannot create field \"%s\", VCL field type %x not supported by DBF.";
inline constexpr const char* kMsgRecordLocked = "Record locked.";
inline constexpr const char* kMsgWriteIndexError =
    "Error while writing occurred; indexes probably corrupted. (Disk full?)";
inline constexpr const char* kMsgWriteError = "Error while writing occurred. (Disk full?)";

inline std::string FileNotFoundMessage(const std::string& FileName) {
  std::string text = kMsgFileNotFound;
  return text.replace(text.find("%s"), 2, FileName);
}

inline std::string InvalidFieldCountMessage(std::int32_t Count) {
  std::string text = kMsgInvalidFieldCount;
  return text.replace(text.find("%d"), 2, std::to_string(Count));
}

// The type number is shown in upper-case hexadecimal, as the engine always has.
inline std::string FieldTypeNotSupportedMessage(const std::string& FieldName, std::int32_t FieldType) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(FieldType));
  std::string text = kMsgFieldTypeNotSupported;
  text.replace(text.find("%s"), 2, FieldName);
  return text.replace(text.find("%x"), 2, hex);
}

// Raised when an index refused a record but did not raise its own key violation.
inline constexpr const char* kMsgKeyViolation = "Key violation.";
// The header and record size fields of the format are 16 bits wide.
inline constexpr const char* kMsgTableTooLarge =
    "Cannot create table: the fields exceed the size limits of the DBF format.";
