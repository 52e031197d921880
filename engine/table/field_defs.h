#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/table/xbase_version.h"
#include "platform/db/field_type.h"

class TDbfFieldDefs;
class TFieldDef;

// A field name as the table keeps it: ASCII letters upper-cased, every other byte as stored.
// Bytes above 0x7F belong to the table's code page (in a multi-byte one, such as 936, they are
// not letters of their own), so they are never mapped byte by byte.
std::string StoredFieldName(std::string_view Name);

// One column of a table: name, dataset type, type letter, size, decimals, place in the record.
// Setting the type, letter, size or decimals keeps the combination valid for the table level of
// the collection the definition belongs to (level 4 when it belongs to none).
class TDbfFieldDef {
 public:
  explicit TDbfFieldDef(TDbfFieldDefs* Collection = nullptr);

  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& Value) { FFieldName = Value; }
  TFieldType FieldType() const { return FFieldType; }
  // Sets the dataset type, chooses the letter (raises EDbfError when the level has none) and
  // applies the default size.
  void SetFieldType(TFieldType Value);
  char NativeFieldType() const { return FNativeFieldType; }
  // Sets the letter (a-z made upper case), derives the dataset type and checks size and decimals.
  void SetNativeFieldType(char Value);
  std::int32_t Size() const { return FSize; }
  void SetSize(std::int32_t Value);
  // The widest number field the engine defines itself.
  static constexpr std::int32_t kWidestNumber = 20;

  // Bytes the field takes in the record as its descriptor says. It differs from Size only for
  // fields of other programs beyond the engine's limits (a date 10 wide); character and number
  // fields take the stored size as their size (numbers other programs write 24, 30 or 50
  // wide keep that width, also in a copy).
  std::int32_t StoredSize() const { return FStoredSize >= 0 ? FStoredSize : FSize; }
  void SetStoredSize(std::int32_t Value);
  std::int32_t Precision() const { return FPrecision; }
  void SetPrecision(std::int32_t Value);
  bool Required() const { return FRequired; }
  void SetRequired(bool Value) { FRequired = Value; }
  std::int32_t NullPosition() const { return FNullPosition; }
  void SetNullPosition(std::int32_t Value) { FNullPosition = Value; }
  // Level 25: the descriptor's flags (table_layout::kFoxNullable, kFoxBinary, kFoxAutoInc, ...).
  // Set before the letter: they choose the dataset type of 'M' and 'I' fields.
  std::uint8_t FoxFlags() const { return FFoxFlags; }
  void SetFoxFlags(std::uint8_t Value) { FFoxFlags = Value; }
  bool Nullable() const;
  // Text kept without code page translation (level 25 binary character, varchar and memo fields).
  bool IsBinary() const;
  // Level 25 'V' and 'Q': the bit in "_NULLFLAGS" that says the value is shorter than the field
  // (its length then in the field's last byte); -1 for none.
  std::int32_t VarLengthPosition() const { return FVarLengthPosition; }
  void SetVarLengthPosition(std::int32_t Value) { FVarLengthPosition = Value; }
  bool IsVarLength() const;
  // The counter steps of an auto-increment field (level 25; level 7 always counts by 1).
  std::int32_t AutoIncStep() const { return FAutoIncStep; }
  void SetAutoIncStep(std::int32_t Value) { FAutoIncStep = Value; }
  bool IsAutoInc() const;
  std::int32_t Offset() const { return FOffset; }
  void SetOffset(std::int32_t Value) { FOffset = Value; }
  std::int32_t AutoInc() const { return FAutoInc; }
  void SetAutoInc(std::int32_t Value) { FAutoInc = Value; }
  bool IsLockField() const { return FIsLockField; }
  void SetIsLockField(bool Value) { FIsLockField = Value; }
  std::int32_t CopyFrom() const { return FCopyFrom; }
  void SetCopyFrom(std::int32_t Value) { FCopyFrom = Value; }

  // Level-7 default, minimum and maximum values, each Size() bytes; null until AllocBuffers.
  std::uint8_t* DefaultBuf() { return FValueBlock.empty() ? nullptr : FValueBlock.data(); }
  std::uint8_t* MinBuf() { return FValueBlock.empty() ? nullptr : FValueBlock.data() + FAllocSize; }
  std::uint8_t* MaxBuf() { return FValueBlock.empty() ? nullptr : FValueBlock.data() + 2 * FAllocSize; }
  const std::uint8_t* DefaultBuf() const { return FValueBlock.empty() ? nullptr : FValueBlock.data(); }
  // Bytes of each of the three values; the size when AllocBuffers last ran.
  std::int32_t AllocSize() const { return FAllocSize; }
  bool HasDefault() const { return FHasDefault; }
  void SetHasDefault(bool Value) { FHasDefault = Value; }
  bool HasMin() const { return FHasMin; }
  void SetHasMin(bool Value) { FHasMin = Value; }
  bool HasMax() const { return FHasMax; }
  void SetHasMax(bool Value) { FHasMax = Value; }

  // Copies everything that describes the column, and remembers Source's index in CopyFrom.
  void Assign(const TDbfFieldDef& Source);
  // Takes name, type, size, decimals and required flag of a dataset field definition, chooses
  // the letter (raises EDbfError when the level has none) and checks the size, or gives the
  // type's default size when the definition has none.
  void AssignDb(const TFieldDef& Source);
  // Gives a dataset field definition this column's type, required flag, size and name.
  void AssignTo(TFieldDef& Dest) const;
  // (Re)makes the value block when the size changed since it was made.
  void AllocBuffers();
  // The value lives in the memo file ('M', 'G', 'B' outside level 25, 'W' and 'P' at level 25).
  bool IsBlob() const;
  // A number kept as decimal text ('N', 'F').
  bool IsTextNumber() const { return FNativeFieldType == 'N' || FNativeFieldType == 'F'; }
  std::string GetDisplayName() const { return FFieldName; }
  // Position in the owning collection; -1 when it has none.
  int Index() const;
  TXBaseVersion DbfVersion() const;
  TDbfFieldDefs* Collection() const { return FCollection; }

 private:
  friend class TDbfFieldDefs;

  void CheckSizePrecision();
  void SetDefaultSize();
  void ApplyFoxFlagsOfType();
  void NativeToFieldType();
  char FieldTypeToNative() const;

  TDbfFieldDefs* FCollection;
  std::string FFieldName;
  TFieldType FFieldType = ftUnknown;
  char FNativeFieldType = 0;
  std::vector<std::uint8_t> FValueBlock;  // default, minimum, maximum: FAllocSize bytes each
  std::int32_t FSize = 0;
  std::int32_t FPrecision = 0;
  bool FHasDefault = false;
  bool FHasMin = false;
  bool FHasMax = false;
  std::int32_t FAllocSize = 0;
  std::int32_t FCopyFrom = -1;
  std::int32_t FOffset = 0;
  std::int32_t FAutoInc = 0;
  bool FRequired = false;
  bool FIsLockField = false;
  std::int32_t FNullPosition = -1;
  std::int32_t FStoredSize = -1;  // -1: the same as FSize
  // A number field of another program wider than the engine's own: the width it may keep.
  std::int32_t FStoredNumberWidth = 0;
  std::uint8_t FFoxFlags = 0;
  std::int32_t FVarLengthPosition = -1;
  std::int32_t FAutoIncStep = 1;
};

// The ordered columns of a table, following the rules of one table level.
class TDbfFieldDefs {
 public:
  TDbfFieldDefs() = default;
  TDbfFieldDefs(const TDbfFieldDefs&) = delete;
  TDbfFieldDefs& operator=(const TDbfFieldDefs&) = delete;

  // A new definition with name, type (and its default size), Size when not 0, and required flag.
  TDbfFieldDef* Add(const std::string& Name, TFieldType DataType, std::int32_t Size = 0,
                    bool Required = false);
  // A new empty definition at the end.
  TDbfFieldDef* AddFieldDef();
  // Replaces the contents by copies of Source's definitions (level included).
  void Assign(const TDbfFieldDefs& Source);
  void Clear() { FItems.clear(); }
  void Delete(int Index) { FItems.erase(FItems.begin() + Index); }
  // Level 25: hands out the "_NULLFLAGS" bits in field order, a varlength bit to each 'V' and
  // 'Q' field and then a null bit to each nullable field; answers how many bits there are.
  std::int32_t AssignNullBits();
  // The "_NULLFLAGS" field, or -1.
  int NullFlagsIndex() const;
  int Count() const { return static_cast<int>(FItems.size()); }
  TDbfFieldDef* GetItem(int Index) const { return FItems.at(static_cast<std::size_t>(Index)).get(); }
  TDbfFieldDef* Items(int Index) const { return GetItem(Index); }
  TDbfFieldDef* operator[](int Index) const { return GetItem(Index); }
  int IndexOf(const TDbfFieldDef* Item) const;

  TXBaseVersion DbfVersion() const { return FDbfVersion; }
  void SetDbfVersion(TXBaseVersion Value) { FDbfVersion = Value; }

 private:
  std::vector<std::unique_ptr<TDbfFieldDef>> FItems;
  TXBaseVersion FDbfVersion = xBaseIV;
};
