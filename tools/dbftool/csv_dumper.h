#pragma once

// Records of a table as CSV (RFC 4180) lines in UTF-8, for dbftool's dump and locate.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dbftool/field_values.h"

class TDbfFile;

inline constexpr const char* kCsvLineEnd = "\r\n";

// A value quoted as CSV needs it.
std::string CsvField(const std::string& value);
// Appends the value to Out, quoted as CSV needs it.
void AppendCsvField(std::string_view value, std::string& Out);

// Writes the table's values as CSV text; text is converted from the table's code page, blobs
// are shown as hexadecimal digits.
class TCsvDumper {
 public:
  TCsvDumper(TDbfFile& Table, std::ostream& Err) : FValues(Table, Err) {}

  // The field names as a CSV line, after Lead (a first column of the caller's) when not empty.
  std::string HeaderLine(const std::string& Lead) const;
  // One record as a CSV line, after Lead when given; damaged values are reported on Err.
  std::string RecordLine(std::int32_t RecNo, const std::uint8_t* Record, const std::optional<std::string>& Lead);
  // RecordLine appended to Out.
  void AppendRecordLine(std::int32_t RecNo, const std::uint8_t* Record, const std::optional<std::string_view>& Lead,
                        std::string& Out);

 private:
  TFieldValueReader FValues;
  // The value of the field at hand, its room kept from one field to the next.
  TFieldValue FValue;
};
