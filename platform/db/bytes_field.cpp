#include "platform/db/bytes_field.h"

#include <algorithm>
#include <vector>

TBytesField::TBytesField(std::int32_t size, TFieldType dataType) : TField(dataType, size) {}

std::string TBytesField::GetAsString() const {
  std::string value(static_cast<std::size_t>(std::max(0, Size())), '\0');
  if (!GetData(value.data())) return {};
  return value;
}

void TBytesField::SetAsStringValue(const std::string& value) {
  std::vector<char> data(static_cast<std::size_t>(std::max(0, Size())), '\0');
  // A field of no bytes (a damaged header can give one) takes nothing.
  std::copy_n(value.begin(), std::min(value.size(), data.size()), data.begin());
  SetData(data.data());
}
