/*
 * Converts between the typed accessors and the raw values of integer and floating point columns.
 * TNumericField picks a path by Integral() and calls the Read and Write hooks; TIntegerField and
 * TFloatField implement these with the buffer width of their kind. A missing value reads as empty
 * text or as 0, so callers that must tell it from a real zero need IsNull.
 */
#include "platform/db/numeric_fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/db/db_messages.h"
#include "platform/db/field_text.h"

std::string TNumericField::GetAsString() const {
  if (Integral()) {
    std::int64_t value = 0;
    return ReadInteger(value) ? std::to_string(value) : std::string();
  }
  double value = 0;
  return ReadFloat(value) ? FloatToText(value) : std::string();
}

void TNumericField::SetAsStringValue(const std::string& value) {
  // Blank text clears the field instead of raising a conversion error.
  if (IsBlankText(value)) {
    Clear();
    return;
  }
  if (Integral()) {
    const auto number = ParseIntegerText(value);
    if (!number) RaiseConvertError(db_messages::SNotAnInteger, value);
    WriteInteger(*number);
  } else {
    const auto number = ParseFloatText(value);
    if (!number) RaiseConvertError(db_messages::SNotAFloat, value);
    WriteFloat(*number);
  }
}

std::int32_t TNumericField::GetAsInteger() const {
  const std::int64_t value = GetAsLargeInt();
  // The wide value is checked before narrowing, so a Largeint value of 3000000000 raises here.
  if (value < INT32_MIN || value > INT32_MAX)
    RaiseConvertError(db_messages::SFieldOutOfRange, std::to_string(value));
  return static_cast<std::int32_t>(value);
}

void TNumericField::SetAsIntegerValue(std::int32_t value) { WriteInteger(value); }

std::int64_t TNumericField::GetAsLargeInt() const {
  if (Integral()) {
    std::int64_t value = 0;
    return ReadInteger(value) ? value : 0;
  }
  double value = 0;
  if (!ReadFloat(value)) return 0;
  // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
  const double rounded = std::round(value);
  // The bound lies just inside the 64-bit range of about 9.22e18, which keeps the cast below
  // defined. Written as a negated test, it also catches NaN, for which both comparisons are false.
  if (!(rounded >= -9.2e18 && rounded <= 9.2e18))
    RaiseConvertError(db_messages::SFieldOutOfRange, FloatToText(value));
  return static_cast<std::int64_t>(rounded);
}

void TNumericField::SetAsLargeIntValue(std::int64_t value) { WriteInteger(value); }

double TNumericField::GetAsFloat() const {
  double value = 0;
  return ReadFloat(value) ? value : 0;
}

void TNumericField::SetAsFloatValue(double value) { WriteFloat(value); }

bool TNumericField::GetAsBoolean() const { return GetAsLargeInt() != 0; }

TIntegerField::TIntegerField(TFieldType dataType) : TNumericField(dataType, 0) {}

std::int32_t TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint: return 2;
    case ftLargeint: return 8;
    default: return 4;
  }
}

// The local variable must have exactly the width DataSize gives for the kind, because GetData
// fills it as raw bytes. Widening to 64 bits then keeps the sign.
bool TIntegerField::ReadInteger(std::int64_t& value) const {
  switch (DataType()) {
    case ftSmallint: {
      std::int16_t v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
    case ftLargeint: {
      std::int64_t v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
    default: {
      std::int32_t v = 0;
      if (!GetData(&v)) return false;
      value = v;
      return true;
    }
  }
}

bool TIntegerField::ReadFloat(double& value) const {
  std::int64_t v = 0;
  if (!ReadInteger(v)) return false;
  // Beyond 2^53 a double cannot hold every integer, so 9007199254740993 reads as 9007199254740992.
  value = static_cast<double>(v);
  return true;
}

void TIntegerField::WriteInteger(std::int64_t value) {
  switch (DataType()) {
    case ftSmallint: {
      // 40000 is refused here, where the cast would wrap it to -25536.
      if (value < INT16_MIN || value > INT16_MAX)
        RaiseConvertError(db_messages::SFieldOutOfRange, std::to_string(value));
      const std::int16_t v = static_cast<std::int16_t>(value);
      SetData(&v);
      break;
    }
    case ftLargeint:
      // The parameter already has the column's width, so no range check is needed.
      SetData(&value);
      break;
    default: {
      if (value < INT32_MIN || value > INT32_MAX)
        RaiseConvertError(db_messages::SFieldOutOfRange, std::to_string(value));
      const std::int32_t v = static_cast<std::int32_t>(value);
      SetData(&v);
      break;
    }
  }
}

void TIntegerField::WriteFloat(double value) {
  const double rounded = std::round(value);
  if (!(rounded >= -9.2e18 && rounded <= 9.2e18))
    RaiseConvertError(db_messages::SFieldOutOfRange, FloatToText(value));
  WriteInteger(static_cast<std::int64_t>(rounded));
}

TFloatField::TFloatField(TFieldType dataType) : TNumericField(dataType, 0) {}

bool TFloatField::ReadFloat(double& value) const {
  // A ftBCD value travels as a 64-bit integer counting ten-thousandths: 123450 reads as 12.345.
  if (DataType() == ftBCD) {
    std::int64_t amount = 0;
    if (!GetData(&amount)) return false;
    value = static_cast<double>(amount) / 10000.0;
    return true;
  }
  return GetData(&value);
}

bool TFloatField::ReadInteger(std::int64_t& value) const {
  double v = 0;
  if (!ReadFloat(v)) return false;
  value = static_cast<std::int64_t>(std::round(v));
  return true;
}

void TFloatField::WriteFloat(double value) {
  // Infinity and NaN are refused before either format is written.
  if (!std::isfinite(value)) RaiseConvertError(db_messages::SNotAFloat, FloatToText(value));
  if (DataType() == ftBCD) {
    // Digits past the fourth decimal are rounded: 12.34567 becomes 123456.7 and is stored as
    // 123457. The bound below therefore limits the value itself to about 9.2e14.
    const double amount = std::nearbyint(value * 10000.0);
    if (!(amount >= -9.2e18 && amount <= 9.2e18))
      RaiseConvertError(db_messages::SFieldOutOfRange, FloatToText(value));
    const std::int64_t v = static_cast<std::int64_t>(amount);
    SetData(&v);
    return;
  }
  SetData(&value);
}

// Goes through WriteFloat so that ftBCD scaling applies: 5 is stored as 50000.
void TFloatField::WriteInteger(std::int64_t value) { WriteFloat(static_cast<double>(value)); }
