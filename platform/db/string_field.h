#pragma once

#include "platform/db/field.h"

// A text column. Exchange format: Size characters plus a terminating zero byte, in the
// dataset's code page; AsString gives and takes text in the system's code page.
class TStringField : public TField {
 public:
  explicit TStringField(std::int32_t size = 20, TFieldType dataType = ftString);
  std::int32_t DataSize() const override { return Size() + 1; }

 protected:
  std::string GetAsString() const override;
  void GetAsStringTo(std::string& text) const override;
  void SetAsStringValue(const std::string& value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerValue(std::int32_t value) override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  bool GetAsBoolean() const override;
  void SetAsBooleanValue(bool value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;

 private:
  // Reads the text into Buffer (room for DataSize() + 1 characters); its length, or -1 when
  // there is no value.
  std::int32_t ReadText(char* Buffer) const;
  // Reads the text through GetFieldData and Translate, where the dataset does not read it directly.
  void ReadThroughBuffer(std::string& text) const;
};
