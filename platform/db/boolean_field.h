#pragma once

#include "platform/db/field.h"

// A yes/no column. Exchange format: 16-bit, 1 for true and 0 for false. Its text is "True" or
// "False"; setting text accepts those and T/F, Y/N, J/N, 1/0, Yes/No, Ja/Nein in any case,
// and an empty text clears the value.
class TBooleanField : public TField {
 public:
  TBooleanField();
  std::int32_t DataSize() const override { return 2; }

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerValue(std::int32_t value) override;
};
