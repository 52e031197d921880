#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/expr/expr_compiler.h"
#include "engine/expr/field_vars.h"

class TDbfFile;
class TDbfFieldDef;

// The expression parser of everything bound to a table: index keys, filters, master links. Field
// names in the text become variables that read the field from a record image; a text that is
// just a field name compiles nothing and hands back the field's value directly.
class TDbfParser : public TCustomExpressionParser {
 public:
  explicit TDbfParser(TDbfFile* ADbfFile);
  ~TDbfParser() override;

  void FillWordList() override;
  // Binds a field of the table: EDbfError when there is none of that name or its type cannot
  // be used in an expression.
  TExprWord* DefineUnknownIdentifier(const std::string& AName) override;
  std::string GetCurrentExpression() const override { return FCurrentExpression; }
  TExpressionType GetResultType() const override;
  void ClearExpressions() override;
  // Raw text fields have their stored width; translated ones are trimmed, so they vary.
  std::int32_t VariableTextLength(const TExprWord* Word) const override {
    return FRawStringFields ? Word->FixedLen() : -1;
  }

  // Checks a compiled text before it is accepted; nothing to check here.
  virtual void ValidateParsedExpression(const std::string& AExpression);
  virtual void ParseExpression(const std::string& AExpression);
  // The number of the record the next ExtractFromBuffer evaluates, for RECNO().
  void SetRecNo(std::int32_t Value) { Context().RecNo = Value; }
  // Evaluates over one record image (deletion flag first). The answer is valid until the next
  // call, parse or clear; for a raw single string field it points into Buffer itself and must
  // only be read.
  virtual char* ExtractFromBuffer(const std::uint8_t* Buffer);

  // Length of the value in characters for kinds of fixed size and for a raw single string
  // field; -1 otherwise.
  virtual std::int32_t ResultLen() const;

  TDbfFile* DbfFile() const { return FDbfFile; }
  void SetDbfFile(TDbfFile* Value) { FDbfFile = Value; }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  void SetCaseInsensitive(bool Value);
  // Raw string fields are the table's bytes, so the expression's texts are taken to be in the
  // table's code page then (case mapping follows it); translated ones in the ANSI code page.
  bool RawStringFields() const { return FRawStringFields; }
  void SetRawStringFields(bool Value);
  bool PartialMatch() const { return FPartialMatch; }
  void SetPartialMatch(bool Value);
  const std::string& Expression() const { return FCurrentExpression; }
  // False when the whole text is a single field name.
  bool IsExpression() const { return FIsExpression; }
  const std::vector<std::pair<std::string, std::unique_ptr<TFieldVar>>>& FieldVarList() const {
    return FFieldVarList;
  }

 private:
  const TDbfFieldDef* FindFieldDef(const std::string& AName) const;
  void UpdateTextCodePage();

  TDbfFile* FDbfFile;
  std::vector<std::pair<std::string, std::unique_ptr<TFieldVar>>> FFieldVarList;
  bool FIsExpression = true;
  TExpressionType FFieldType = etUnknown;
  bool FCaseInsensitive = true;
  bool FRawStringFields = true;
  bool FPartialMatch = false;
  std::string FCurrentExpression;
};
