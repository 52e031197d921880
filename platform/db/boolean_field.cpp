/*
 * Converts a yes/no column between its 16-bit record value and text, bool or integer. Setters end
 * in SetAsBooleanValue, which stores exactly 1 or 0, except that blank text clears the field.
 */
#include "platform/db/boolean_field.h"

#include "platform/db/db_messages.h"
#include "platform/db/field_text.h"

TBooleanField::TBooleanField() : TField(ftBoolean, 0) {}

std::string TBooleanField::GetAsString() const {
  std::int16_t value = 0;
  if (!GetData(&value)) return {};
  return value != 0 ? "True" : "False";
}

void TBooleanField::SetAsStringValue(const std::string& value) {
  if (IsBlankText(value)) {
    Clear();
    return;
  }
  const auto parsed = ParseBooleanText(value);
  if (!parsed) RaiseConvertError(db_messages::SNotABoolean, value);
  SetAsBooleanValue(*parsed);
}

bool TBooleanField::GetAsBoolean() const {
  std::int16_t value = 0;
  // Without a value the answer is false, so a null and a stored 0 look alike here.
  return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBooleanValue(bool value) {
  const std::int16_t data = value ? 1 : 0;
  SetData(&data);
}

std::int32_t TBooleanField::GetAsInteger() const { return GetAsBoolean() ? 1 : 0; }

void TBooleanField::SetAsIntegerValue(std::int32_t value) { SetAsBooleanValue(value != 0); }
