/*
 * Moves a fixed number of raw bytes between the record and a string of Size characters.
 */
#include "platform/db/bytes_field.h"

#include <algorithm>
#include <cstring>
#include <vector>

TBytesField::TBytesField(std::int32_t size, TFieldType dataType) : TField(dataType, size) {}

std::string TBytesField::GetAsString() const {
  std::string value(static_cast<std::size_t>(std::max(0, Size())), '\0');
  if (!GetData(value.data())) return {};
  return value;
}

void TBytesField::SetAsStringValue(const std::string& value) {
  std::vector<char> data(static_cast<std::size_t>(std::max(0, Size())), '\0');
  // Short text is padded with zero bytes, long text cut: at Size 4, "AB" becomes 41 42 00 00.
  std::memcpy(data.data(), value.data(), std::min(value.size(), data.size()));
  SetData(data.data());
}
