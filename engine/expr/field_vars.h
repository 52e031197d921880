#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expr/deferred_value.h"
#include "engine/expr/expression_type.h"
#include "platform/os/code_pages.h"

class TDbfFieldDef;
class TDbfFile;
class TExprWord;

// Holds the value of one table field for an expression: refreshed from a record image, read by
// the expression through the address of its value holder. An expression defers the refresh to
// the moment it reads the value.
class TFieldVar : public TDeferredValue {
 public:
  TFieldVar(const TDbfFieldDef* UseFieldDef, const TDbfFile* ADbfFile);
  virtual ~TFieldVar() = default;
  TFieldVar(const TFieldVar&) = delete;
  TFieldVar& operator=(const TFieldVar&) = delete;

  const TDbfFieldDef* FieldDef() const { return FFieldDef; }
  const TDbfFile* DbfFile() const { return FDbfFile; }
  const std::string& FieldName() const { return FFieldName; }
  TExprWord* ExprWord() const { return FExprWord; }

  // Address of the value holder.
  virtual void* FieldVal() = 0;
  virtual TExpressionType FieldType() const = 0;
  virtual void SetExprWord(TExprWord* AExprWord) { FExprWord = AExprWord; }
  // Takes the field's value from a record image as stored in the table file.
  virtual void Refresh(const std::uint8_t* Buffer) = 0;
  // Notes the record image to refresh from when the value is read; the image must stay until then.
  void Defer(const std::uint8_t* Buffer) { FPendingRecord = Buffer; }
  void Settle() override {
    if (FPendingRecord == nullptr) return;
    const std::uint8_t* record = FPendingRecord;
    FPendingRecord = nullptr;
    Refresh(record);
  }

 protected:
  const TDbfFieldDef* FFieldDef;
  const TDbfFile* FDbfFile;
  std::string FFieldName;
  TExprWord* FExprWord = nullptr;
  const std::uint8_t* FPendingRecord = nullptr;
};

// A character field. Raw: the value points straight at the field's bytes in the record (fixed
// length, trailing blanks kept). Translated: a zero-terminated copy without trailing blanks, in
// the ANSI code page, in a buffer of its own.
class TStringFieldVar : public TFieldVar {
 public:
  TStringFieldVar(const TDbfFieldDef* UseFieldDef, const TDbfFile* ADbfFile);
  void* FieldVal() override { return &FFieldVal; }
  TExpressionType FieldType() const override { return etString; }
  void SetExprWord(TExprWord* AExprWord) override;
  void Refresh(const std::uint8_t* Buffer) override;

  bool RawStringField() const { return FRawStringField; }
  void SetRawStringField(bool Value);
  char* Text() const { return FFieldVal; }

 private:
  void UpdateFixedLen();

  char* FFieldVal = nullptr;
  bool FRawStringField = true;
  std::vector<char> FOwnBuffer;
  // The byte table from the table's code page to the ANSI code page, for the pair noted.
  const os::TByteTable* FTranslation = nullptr;
  std::uint32_t FTranslationFrom = 0;
  std::uint32_t FTranslationTo = 0;
};

class TIntegerFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* FieldVal() override { return &FFieldVal; }
  TExpressionType FieldType() const override { return etInteger; }
  void Refresh(const std::uint8_t* Buffer) override;

 private:
  std::int32_t FFieldVal = 0;
};

class TLargeIntFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* FieldVal() override { return &FFieldVal; }
  TExpressionType FieldType() const override { return etLargeInt; }
  void Refresh(const std::uint8_t* Buffer) override;

 private:
  std::int64_t FFieldVal = 0;
};

class TFloatFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* FieldVal() override { return &FFieldVal; }
  TExpressionType FieldType() const override { return etFloat; }
  void Refresh(const std::uint8_t* Buffer) override;

 private:
  double FFieldVal = 0;
};

// Date and date-time fields alike: days since 30 December 1899, the time as the fraction.
class TDateTimeFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* FieldVal() override { return &FFieldVal; }
  TExpressionType FieldType() const override { return etDateTime; }
  void Refresh(const std::uint8_t* Buffer) override;

 private:
  double FFieldVal = 0;
};

class TBooleanFieldVar : public TFieldVar {
 public:
  using TFieldVar::TFieldVar;
  void* FieldVal() override { return &FFieldVal; }
  TExpressionType FieldType() const override { return etBoolean; }
  void Refresh(const std::uint8_t* Buffer) override;

 private:
  bool FFieldVal = false;
};
