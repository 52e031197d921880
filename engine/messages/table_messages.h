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
// An index file beside the table that this engine cannot keep current: the index file's name
// and why. Every change of the table is refused while it is open.
inline constexpr const char* kMsgIndexNotMaintained =
    "Index file \"%s\" cannot be kept current (%s): the table can be read but not changed.";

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

// A table file refused on opening: the file's name (none for a table held in memory) and what
// in its header does not fit.
inline std::string InvalidDbfFileMessage(const std::string& FileName, const std::string& Reason) {
  std::string text = kMsgInvalidDbfFile;
  if (!FileName.empty()) text += " \"" + FileName + "\":";
  return text + " " + Reason + ".";
}

inline std::string EmptyTableFileReason() { return "the file is empty"; }

inline std::string ShortTableFileReason(std::int64_t FileSize) {
  return "the file holds " + std::to_string(FileSize) + " bytes, fewer than a table header (32)";
}

// Completes kMsgIndexNotMaintained for a production index the header names but that is gone.
inline constexpr const char* kMissingProductionIndexReason =
    "the file is missing, though the table's header names it as its production index; dbftool repair "
    "rebuilds what it can";

inline std::string MissingProductionIndexReason(const std::string& IndexFile) {
  return "the header says the table has a production index, but \"" + IndexFile +
         "\" is missing: its orders are not kept current (dbftool repair rebuilds it)";
}

inline std::string UnlinkedProductionIndexReason(const std::string& IndexFile) {
  return "the production index \"" + IndexFile +
         "\" lies beside the table, but the header does not link it: it goes stale with every change";
}

// A table whose header gives the header or record size 0 holds nothing a command could use.
inline std::string NoUsableHeaderMessage(const std::string& FileName) {
  return "\"" + FileName + "\": the table has no usable header (header or record size 0)";
}

inline std::string UnknownVersionReason(std::uint8_t Version) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned>(Version));
  return std::string("the version byte ") + hex + " names no table format";
}

inline std::string HeaderTooSmallReason(std::int32_t HeaderSize, std::int32_t Least) {
  return "the header size " + std::to_string(HeaderSize) + " leaves no room for a field descriptor (at least " +
         std::to_string(Least) + " bytes)";
}

inline std::string HeaderBeyondFileReason(std::int32_t HeaderSize, std::int64_t FileSize) {
  return "the header size " + std::to_string(HeaderSize) + " does not fit the file (" + std::to_string(FileSize) +
         " bytes)";
}

inline std::string FieldWithoutNameReason(std::int32_t FieldNo) {
  return "field " + std::to_string(FieldNo) + " has no name";
}

// The letter as it stands when printable, else its byte in hexadecimal.
inline std::string UnknownFieldTypeReason(const std::string& FieldName, std::uint8_t Letter) {
  char shown[8];
  if (Letter > 0x20 && Letter < 0x7F)
    std::snprintf(shown, sizeof shown, "'%c'", static_cast<char>(Letter));
  else
    std::snprintf(shown, sizeof shown, "0x%02X", static_cast<unsigned>(Letter));
  return "field " + FieldName + " has the type " + shown + ", which no table level knows";
}

inline std::string FieldsBeyondRecordReason(std::int64_t FieldBytes, std::int32_t RecordSize) {
  return "the fields need " + std::to_string(FieldBytes) + " bytes, the record size is " + std::to_string(RecordSize);
}

inline std::string TooFewNullFlagsReason(std::int32_t Flags, std::int32_t Nullable) {
  return "the _NULLFLAGS field holds " + std::to_string(Flags) + " flags for " + std::to_string(Nullable) +
         " fields that can be null";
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

// A change to a table that was cut short (its writer stopped, or a write failed) and has been
// undone from the table's journal: the note opening or the next change gives.
inline std::string InterruptedChangeUndoneNote(const std::string& FileName, std::size_t Files) {
  return "\"" + FileName + "\": an interrupted change was undone (" + std::to_string(Files) +
         (Files == 1 ? " file" : " files") + " restored)";
}

inline std::string InterruptedChangeNotUndoneMessage(const std::string& FileName, const std::string& JournalName) {
  return "\"" + FileName + "\": an interrupted change could not be undone; its journal \"" + JournalName +
         "\" is kept for the next attempt";
}

// A lock waited for longer than its time: another program keeps the table.
inline std::string TableInUseMessage(const std::string& FileName) {
  return "\"" + FileName + "\": the table is in use by another program";
}
