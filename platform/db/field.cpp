/*
 * Implements the part of a column that is common to its kinds: binding to a dataset, layout
 * properties, and raw reads and writes that go through the dataset's current record. Writes pass a
 * state check, then OnValidate, then the dataset. The typed accessors at the end raise a type
 * mismatch by default, so a kind overrides the conversions it supports.
 */
#include "platform/db/field.h"

#include "platform/db/database_error_raise.h"
#include "platform/db/dataset.h"
#include "platform/db/db_messages.h"

TField::TField(TFieldType dataType, std::int32_t size) : FDataType(dataType), FSize(size) {}

TField::~TField() = default;

void TField::SetFieldName(std::string name) {
  // Comes before the assignment so that a raised error leaves the old name in place.
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FFieldName = std::move(name);
}

void TField::SetSize(std::int32_t size) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FSize = size;
}

std::int32_t TField::Index() const {
  if (FDataSet == nullptr) return -1;
  for (std::int32_t i = 0; i < FDataSet->FieldCount(); ++i)
    if (&FDataSet->Fields(i) == this) return i;
  return -1;
}

void TField::SetFieldKind(TFieldKind kind) {
  if (FDataSet != nullptr) FDataSet->CheckInactive();
  FFieldKind = kind;
}

void TField::SetVisible(bool value) {
  // Setting the same value again sends no layout event; the label and width setters below send one
  // even then.
  if (FVisible == value) return;
  FVisible = value;
  if (FDataSet != nullptr) FDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetDisplayLabel(std::string label) {
  FDisplayLabel = std::move(label);
  if (FDataSet != nullptr) FDataSet->DataEvent(deLayoutChange, 0);
}

std::int32_t TField::DisplayWidth() const {
  // A negative width means none was set, so 0 counts as an explicit width. The defaults fit the
  // longest text of the kind: "-32768" takes 6, "-2147483648" takes 11 and "YYYY-MM-DD HH:MM:SS"
  // takes 19.
  if (FDisplayWidth >= 0) return FDisplayWidth;
  switch (FDataType) {
    case ftString: case ftFixedChar: case ftWideString: return FSize;
    case ftBoolean: return 5;
    case ftSmallint: return 6;
    case ftInteger: case ftAutoInc: return 11;
    case ftLargeint: return 20;
    case ftDate: return 10;
    case ftTime: return 8;
    case ftDateTime: return 19;
    default: return 10;
  }
}

void TField::SetDisplayWidth(std::int32_t width) {
  FDisplayWidth = width;
  if (FDataSet != nullptr) FDataSet->DataEvent(deLayoutChange, 0);
}

bool TField::CanModify() const {
  if (FReadOnly || FDataSet == nullptr || !FDataSet->Active()) return false;
  // A calculated field does not depend on the dataset being writable.
  return Calculated() || FDataSet->CanModify();
}

std::int32_t TField::DataSize() const { return 0; }

bool TField::GetData(void* buffer, bool nativeFormat) const {
  if (FDataSet == nullptr) DatabaseErrorFmt("Field '%s' has no dataset", {FFieldName});
  // A closed dataset reads as "no value", so IsNull is true then, while an unbound field raises.
  if (!FDataSet->Active()) return false;
  return FDataSet->GetFieldData(*this, buffer, nativeFormat);
}

void TField::CheckCanWrite() const {
  TDataSet& dataSet = BoundDataSet();
  const TDataSetState state = dataSet.State();
  // Calculated fields follow their own list of states and return before the read-only test, so a
  // read-only calculated field can still be filled.
  if (Calculated()) {
    if (state != dsCalcFields && state != dsInternalCalc && state != dsEdit && state != dsInsert &&
        state != dsFilter && state != dsNewValue)
      DatabaseError(db_messages::SNotEditing);
    return;
  }
  if (state != dsEdit && state != dsInsert && state != dsSetKey && state != dsNewValue)
    DatabaseError(db_messages::SNotEditing);
  // In dsSetKey state even a read-only field accepts a value.
  if (FReadOnly && state != dsSetKey) DatabaseErrorFmt(db_messages::SFieldReadOnly, {DisplayLabel()});
}

void TField::SetData(const void* buffer, bool nativeFormat) {
  // Also guarantees that FDataSet is set for the call below. A raise here or in OnValidate leaves
  // the stored value untouched.
  CheckCanWrite();
  if (OnValidate) OnValidate(*this);
  FDataSet->SetFieldData(*this, buffer, nativeFormat);
}

bool TField::IsNull() const { return !GetData(nullptr); }

void TField::Clear() { SetData(nullptr); }

void TField::FocusControl() {
  if (FDataSet != nullptr && FDataSet->Active())
    FDataSet->DataEvent(deFocusControl, reinterpret_cast<std::intptr_t>(this));
}

TDataSet& TField::BoundDataSet() const {
  if (FDataSet == nullptr) DatabaseErrorFmt("Field '%s' has no dataset", {FFieldName});
  return *FDataSet;
}

void TField::RaiseTypeMismatch() const { DatabaseErrorFmt(db_messages::SFieldTypeMismatch, {DisplayLabel()}); }

void TField::RaiseConvertError(const char* format, const std::string& value) const {
  DatabaseErrorFmt(format, {value, DisplayLabel()});
}

std::string TField::GetAsString() const { RaiseTypeMismatch(); }
void TField::SetAsStringValue(const std::string&) { RaiseTypeMismatch(); }
std::int32_t TField::GetAsInteger() const { RaiseTypeMismatch(); }
void TField::SetAsIntegerValue(std::int32_t) { RaiseTypeMismatch(); }
std::int64_t TField::GetAsLargeInt() const { return GetAsInteger(); }
void TField::SetAsLargeIntValue(std::int64_t value) {
  // Checked before narrowing, since 3000000000 would otherwise become -1294967296.
  if (value < INT32_MIN || value > INT32_MAX)
    DatabaseErrorFmt(db_messages::SFieldOutOfRange, {std::to_string(value), DisplayLabel()});
  SetAsIntegerValue(static_cast<std::int32_t>(value));
}
double TField::GetAsFloat() const { RaiseTypeMismatch(); }
void TField::SetAsFloatValue(double) { RaiseTypeMismatch(); }
bool TField::GetAsBoolean() const { RaiseTypeMismatch(); }
void TField::SetAsBooleanValue(bool) { RaiseTypeMismatch(); }
TDateTime TField::GetAsDateTime() const { RaiseTypeMismatch(); }
void TField::SetAsDateTimeValue(TDateTime) { RaiseTypeMismatch(); }
