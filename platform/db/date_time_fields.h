#pragma once

#include "platform/db/field.h"

// A date-time column. Exchange format: the date-time number (64-bit floating point); for
// ftDate in native format the 32-bit day number (1 January 0001 is day 1); for ftTime in
// native format the 32-bit milliseconds since midnight. Text: "YYYY-MM-DD HH:MM:SS",
// "YYYY-MM-DD" for dates, "HH:MM:SS" for times.
class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(TFieldType dataType = ftDateTime);
  std::int32_t DataSize() const override;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  TDateTime GetAsDateTime() const override;
  void SetAsDateTimeValue(TDateTime value) override;
  double GetAsFloat() const override { return GetAsDateTime(); }
  void SetAsFloatValue(double value) override { SetAsDateTimeValue(value); }
};

class TDateField : public TDateTimeField {
 public:
  TDateField() : TDateTimeField(ftDate) {}
};

class TTimeField : public TDateTimeField {
 public:
  TTimeField() : TDateTimeField(ftTime) {}
};
