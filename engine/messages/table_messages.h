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

// Format with Placeholder ("%s", "%d", "%x") put in by Value.
inline std::string FillPlaceholder(const std::string& Format, const char* Placeholder, const std::string& Value) {
  const std::size_t at = Format.find(Placeholder);
  if (at == std::string::npos) return Format;
  std::string text = Format.substr(0, at);
  text += Value;
  text += Format.substr(at + 2);
  return text;
}

inline std::string FileNotFoundMessage(const std::string& FileName) {
  return FillPlaceholder(kMsgFileNotFound, "%s", FileName);
}

inline std::string InvalidFieldCountMessage(std::int32_t Count) {
  return FillPlaceholder(kMsgInvalidFieldCount, "%d", std::to_string(Count));
}

// The type number is shown in upper-case hexadecimal, as the engine always has.
inline std::string FieldTypeNotSupportedMessage(const std::string& FieldName, std::int32_t FieldType) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(FieldType));
  return FillPlaceholder(FillPlaceholder(kMsgFieldTypeNotSupported, "%s", FieldName), "%x", hex);
}

// A number that a number field cannot hold; it is refused rather than stored as another number.
inline constexpr const char* kMsgNumberTooLarge = "The number does not fit into field \"%s\" (%d digits with %d decimals).";

inline std::string NumberTooLargeMessage(const std::string& FieldName, std::int32_t Size, std::int32_t Decimals) {
  return FillPlaceholder(
      FillPlaceholder(FillPlaceholder(kMsgNumberTooLarge, "%s", FieldName), "%d", std::to_string(Size)), "%d",
      std::to_string(Decimals));
}

// Raised when an index refused a record but did not raise its own key violation.
inline constexpr const char* kMsgKeyViolation = "Key violation.";
// The header and record size fields of the format are 16 bits wide.
inline constexpr const char* kMsgTableTooLarge =
    "Cannot create table: the fields exceed the size limits of the DBF format.";

// A rebuilt table whose new files could not all be put in place.
inline constexpr const char* kMsgTableSwapUnfinished =
    "The new files of table \"%s\" could not all be put in place; this is finished when the table is opened again.";
inline constexpr const char* kMsgTableSwapFailed =
    "The new files of table \"%s\" could not be put in place; the table is unchanged.";
inline constexpr const char* kMsgTableSwapListDamaged = "The list of new files to put in place for table \"%s\" is damaged.";

inline std::string TableSwapMessage(const char* Format, const std::string& FileName) {
  return FillPlaceholder(Format, "%s", FileName);
}
