#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/field_type.h"

class TDataSet;
class TField;

// Attributes of a field definition.
enum TFieldAttribute : unsigned {
  faHiddenCol = 1,
  faReadonly = 2,
  faRequired = 4,
  faLink = 8,
  faUnNamed = 16,
  faFixed = 32,
};
using TFieldAttributes = unsigned;

// The description of one column of a dataset: name, kind, size and precision.
class TFieldDef {
 public:
  TFieldDef() = default;
  TFieldDef(std::string name, TFieldType dataType, std::int32_t size, bool required);

  const std::string& Name() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType type) { FDataType = type; }
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t size) { FSize = size; }
  std::int32_t Precision() const { return FPrecision; }
  void SetPrecision(std::int32_t precision) { FPrecision = precision; }
  bool Required() const { return (FAttributes & faRequired) != 0; }
  void SetRequired(bool required);
  TFieldAttributes Attributes() const { return FAttributes; }
  void SetAttributes(TFieldAttributes attributes) { FAttributes = attributes; }
  // 1-based position in its collection; 0 when not in one.
  std::int32_t FieldNo() const { return FFieldNo; }
  // Position in its collection (0-based), -1 when not in one.
  std::int32_t Index() const { return FFieldNo - 1; }

  // A field object of the kind that fits this definition, not yet bound to a dataset.
  std::unique_ptr<TField> CreateFieldObject() const;

 private:
  friend class TFieldDefs;
  std::string FName;
  TFieldType FDataType = ftUnknown;
  std::int32_t FSize = 0;
  std::int32_t FPrecision = 0;
  TFieldAttributes FAttributes = 0;
  std::int32_t FFieldNo = 0;
};

// The ordered collection of field definitions of a dataset.
class TFieldDefs {
 public:
  TFieldDefs() = default;
  TFieldDefs(const TFieldDefs& other) { Assign(other); }
  TFieldDefs& operator=(const TFieldDefs& other) {
    if (this != &other) Assign(other);
    return *this;
  }

  void Clear();
  // Adds a definition; a size of 0 leaves the kind's default to the concrete dataset.
  TFieldDef& Add(const std::string& name, TFieldType dataType, std::int32_t size = 0,
                 bool required = false);
  // A new definition without name or kind at the end.
  TFieldDef& AddFieldDef();
  void Assign(const TFieldDefs& source);
  void Delete(std::int32_t index);

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  TFieldDef& Items(std::int32_t index);
  const TFieldDef& Items(std::int32_t index) const;
  TFieldDef& operator[](std::int32_t index) { return Items(index); }
  const TFieldDef& operator[](std::int32_t index) const { return Items(index); }
  // Position of the definition with this name, compared without regard to case; -1 when none.
  std::int32_t IndexOf(const std::string& name) const;
  // The definition with this name; raises "Field '%s' not found" when there is none.
  TFieldDef& Find(const std::string& name);

  // Set by whoever filled the definitions from the data they describe; cleared by changes.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool updated) { FUpdated = updated; }

  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  void Renumber();
  std::vector<std::unique_ptr<TFieldDef>> FItems;
  bool FUpdated = false;
};
