#pragma once

#include "platform/db/field.h"

// A column of Size raw bytes. Exchange format: the bytes; AsString gives them unchanged.
class TBytesField : public TField {
 public:
  explicit TBytesField(std::int32_t size = 16, TFieldType dataType = ftBytes);
  std::int32_t DataSize() const override { return Size(); }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
};
