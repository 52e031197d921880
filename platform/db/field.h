#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/db/dataset_types.h"
#include "platform/db/field_type.h"

class TDataSet;

// One column of a dataset as seen by its users: reads and writes the value of that column in
// the dataset's current record, as text and as typed values. A field does not hold the value;
// it asks its dataset (GetFieldData/SetFieldData) every time.
class TField {
 public:
  using TFieldNotifyEvent = std::function<void(TField&)>;

  TField(TFieldType dataType, std::int32_t size);
  virtual ~TField();
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(std::string name);
  TFieldType DataType() const { return FDataType; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t size);
  std::int32_t Precision() const { return FPrecision; }
  void SetPrecision(std::int32_t precision) { FPrecision = precision; }
  // Position of the column among the dataset's field definitions, 1-based; 0 for fields that
  // are not stored (calculated fields).
  std::int32_t FieldNo() const { return FFieldNo; }
  // Position among the dataset's fields, 0-based; -1 when not bound.
  std::int32_t Index() const;
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return FFieldKind == fkCalculated || FFieldKind == fkInternalCalc; }
  // Offset of a calculated field's value in the calculated area of a record buffer.
  std::int32_t Offset() const { return FOffset; }

  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  bool Required() const { return FRequired; }
  void SetRequired(bool value) { FRequired = value; }
  // Text is converted between the system's and the dataset's code page when set.
  bool Transliterate() const { return FTransliterate; }
  void SetTransliterate(bool value) { FTransliterate = value; }
  const std::string& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
  void SetDisplayLabel(std::string label);
  std::int32_t DisplayWidth() const;
  void SetDisplayWidth(std::int32_t width);
  // Whether a value can be written now: dataset open, field and dataset writable.
  bool CanModify() const;

  // Bytes of the buffer that GetData fills and SetData reads.
  virtual std::int32_t DataSize() const;
  virtual bool IsBlob() const { return false; }

  // The raw value in the dataset's exchange format (see the kind's class); false when the
  // field has no value. A null buffer only tests for a value.
  bool GetData(void* buffer, bool nativeFormat = true) const;
  // Writes the raw value; a null buffer clears the field. Needs edit or insert state.
  void SetData(const void* buffer, bool nativeFormat = true);

  virtual bool IsNull() const;
  virtual void Clear();

  std::string AsString() const { return GetAsString(); }
  // The value as text into the caller's string, whose storage is reused: a walk that reads
  // every record through one string per column allocates nothing for text and memo columns.
  void AsStringTo(std::string& text) const { GetAsStringTo(text); }
  void SetAsString(const std::string& value) { SetAsStringValue(value); }
  std::int32_t AsInteger() const { return GetAsInteger(); }
  void SetAsInteger(std::int32_t value) { SetAsIntegerValue(value); }
  std::int64_t AsLargeInt() const { return GetAsLargeInt(); }
  void SetAsLargeInt(std::int64_t value) { SetAsLargeIntValue(value); }
  double AsFloat() const { return GetAsFloat(); }
  void SetAsFloat(double value) { SetAsFloatValue(value); }
  bool AsBoolean() const { return GetAsBoolean(); }
  void SetAsBoolean(bool value) { SetAsBooleanValue(value); }
  TDateTime AsDateTime() const { return GetAsDateTime(); }
  void SetAsDateTime(TDateTime value) { SetAsDateTimeValue(value); }
  // The value as shown to a user; the same as AsString unless a kind says otherwise.
  virtual std::string DisplayText() const { return GetAsString(); }
  // Asks the bound controls to put the input focus on this field's control.
  void FocusControl();

  // Called after the value changed through this field.
  TFieldNotifyEvent OnChange;
  // Called before a value is written; may raise to refuse it.
  TFieldNotifyEvent OnValidate;

 protected:
  virtual std::string GetAsString() const;
  virtual void GetAsStringTo(std::string& text) const { text = GetAsString(); }
  virtual void SetAsStringValue(const std::string& value);
  virtual std::int32_t GetAsInteger() const;
  virtual void SetAsIntegerValue(std::int32_t value);
  virtual std::int64_t GetAsLargeInt() const;
  virtual void SetAsLargeIntValue(std::int64_t value);
  virtual double GetAsFloat() const;
  virtual void SetAsFloatValue(double value);
  virtual bool GetAsBoolean() const;
  virtual void SetAsBooleanValue(bool value);
  virtual TDateTime GetAsDateTime() const;
  virtual void SetAsDateTimeValue(TDateTime value);

  // Raises the base's "Type mismatch for field" error.
  [[noreturn]] void RaiseTypeMismatch() const;
  // Raises a conversion error with the given message text (placeholders: value, field name).
  [[noreturn]] void RaiseConvertError(const char* format, const std::string& value) const;
  // Checks that a value may be written now; raises the base's errors otherwise.
  void CheckCanWrite() const;
  // The dataset, which must be assigned.
  TDataSet& BoundDataSet() const;
  void SetDataType(TFieldType type) { FDataType = type; }

 private:
  friend class TDataSet;
  TDataSet* FDataSet = nullptr;
  std::string FFieldName;
  TFieldType FDataType;
  std::int32_t FSize;
  std::int32_t FPrecision = 0;
  std::int32_t FFieldNo = 0;
  std::int32_t FOffset = 0;
  TFieldKind FFieldKind = fkData;
  bool FReadOnly = false;
  bool FVisible = true;
  bool FRequired = false;
  bool FTransliterate = false;
  std::string FDisplayLabel;
  std::int32_t FDisplayWidth = -1;
};
