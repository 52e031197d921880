#pragma once

#include "platform/db/field.h"

// Number columns. Exchange formats: ftSmallint 16-bit, ftInteger/ftAutoInc 32-bit,
// ftLargeint 64-bit signed integers; ftFloat/ftCurrency a 64-bit floating-point number;
// ftBCD a 64-bit integer amount in units of 1/10,000. Text uses '.' as decimal point.
class TNumericField : public TField {
 public:
  using TField::TField;

 protected:
  std::string GetAsString() const override;
  void SetAsStringValue(const std::string& value) override;
  std::int32_t GetAsInteger() const override;
  void SetAsIntegerValue(std::int32_t value) override;
  double GetAsFloat() const override;
  void SetAsFloatValue(double value) override;
  std::int64_t GetAsLargeInt() const override;
  void SetAsLargeIntValue(std::int64_t value) override;
  bool GetAsBoolean() const override;

  // The value as a 64-bit integer or as floating point; false when the field is empty.
  virtual bool ReadInteger(std::int64_t& value) const = 0;
  virtual bool ReadFloat(double& value) const = 0;
  virtual void WriteInteger(std::int64_t value) = 0;
  virtual void WriteFloat(double value) = 0;
  // Whether the kind holds whole numbers only.
  virtual bool Integral() const = 0;
};

// Whole numbers of 16, 32 (also auto-increment) or 64 bits.
class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(TFieldType dataType = ftInteger);
  std::int32_t DataSize() const override;

 protected:
  bool ReadInteger(std::int64_t& value) const override;
  bool ReadFloat(double& value) const override;
  void WriteInteger(std::int64_t value) override;
  void WriteFloat(double value) override;
  bool Integral() const override { return true; }
};

class TSmallintField : public TIntegerField {
 public:
  TSmallintField() : TIntegerField(ftSmallint) {}
};

class TAutoIncField : public TIntegerField {
 public:
  TAutoIncField() : TIntegerField(ftAutoInc) {}
};

class TLargeintField : public TIntegerField {
 public:
  TLargeintField() : TIntegerField(ftLargeint) {}
};

// Floating-point numbers (also currency, and BCD amounts in 1/10,000 units).
class TFloatField : public TNumericField {
 public:
  explicit TFloatField(TFieldType dataType = ftFloat);
  std::int32_t DataSize() const override { return 8; }

 protected:
  bool ReadInteger(std::int64_t& value) const override;
  bool ReadFloat(double& value) const override;
  void WriteInteger(std::int64_t value) override;
  void WriteFloat(double value) override;
  bool Integral() const override { return false; }
};

class TCurrencyField : public TFloatField {
 public:
  TCurrencyField() : TFloatField(ftCurrency) {}
};

class TBCDField : public TFloatField {
 public:
  TBCDField() : TFloatField(ftBCD) {}
};
