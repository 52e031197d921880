#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expr/expression_rec.h"
#include "engine/expr/expression_type.h"

// The vocabulary of expressions: every constant, variable, function, operator and punctuation
// mark is a word. Word tables hold words by reference count (FRefCount).
class TExprWord {
 public:
  TExprWord(std::string AName, TExprFunc AExprFunc);
  virtual ~TExprWord() = default;
  TExprWord(const TExprWord&) = delete;
  TExprWord& operator=(const TExprWord&) = delete;

  virtual bool IsOperator() const { return false; }
  virtual std::int32_t FixedLen() const { return -1; }
  virtual bool CanVary() const { return false; }
  virtual TExpressionType ResultType() const { return etUnknown; }
  virtual std::int32_t MinFunctionArg() const { return 0; }
  virtual std::int32_t MaxFunctionArg() const { return 0; }
  virtual const std::string& Description() const;
  virtual const std::string& TypeSpec() const;
  virtual const std::string& ShortName() const;
  virtual void SetFixedLen(std::int32_t /*Value*/) {}
  virtual std::int32_t* LenAsPointer() { return nullptr; }
  virtual void* AsPointer() { return nullptr; }
  virtual bool IsFunction() const { return false; }

  const std::string& Name() const { return FName; }
  TExprFunc ExprFunc() const { return FExprFunc; }
  // True for words whose routine pushes a value: variables and constants alike.
  bool IsVariable() const;

  // Number of word tables holding this word; maintained by TExpressList.
  std::uint32_t FRefCount = 0;

 protected:
  std::string FName;
  TExprFunc FExprFunc;
};

// ---- constants -------------------------------------------------------------------------

class TConstant : public TExprWord {
 public:
  TConstant(std::string AName, TExpressionType AVarType, TExprFunc AExprFunc);
  TExpressionType ResultType() const override { return FResultType; }

 protected:
  TExpressionType FResultType;
};

class TFloatConstant : public TConstant {
 public:
  // AValue is number text; empty text is 0.
  TFloatConstant(std::string AName, const std::string& AValue);
  static std::unique_ptr<TFloatConstant> CreateAsDouble(std::string AName, double AValue);
  void* AsPointer() override { return &FValue; }
  double Value() const { return FValue; }

 private:
  TFloatConstant(std::string AName, double AValue);
  double FValue;
};

class TStringConstant : public TConstant {
 public:
  // The value is AValue without its enclosing quotes, when it has matching ones.
  explicit TStringConstant(const std::string& AValue);
  // A constant whose value is exactly AValue, as computed by folding.
  static std::unique_ptr<TStringConstant> CreateAsValue(const std::string& AValue);
  void* AsPointer() override { return FValue.data(); }
  // The text's length up to its first zero byte, as it is pushed: measured once when the
  // expression is bound, not for every record.
  std::int32_t* LenAsPointer() override;
  const std::string& Value() const { return FValue; }

 private:
  std::string FValue;
  std::int32_t FLength = 0;
};

class TIntegerConstant : public TConstant {
 public:
  explicit TIntegerConstant(std::int32_t AValue);
  void* AsPointer() override { return &FValue; }
  std::int32_t Value() const { return FValue; }

 private:
  std::int32_t FValue;
};

// Values computed while compiling (folded), of the kinds that no text can write.
class TLargeIntConstant : public TConstant {
 public:
  explicit TLargeIntConstant(std::int64_t AValue);
  void* AsPointer() override { return &FValue; }
  std::int64_t Value() const { return FValue; }

 private:
  std::int64_t FValue;
};

class TDateTimeConstant : public TConstant {
 public:
  explicit TDateTimeConstant(double AValue);
  void* AsPointer() override { return &FValue; }
  double Value() const { return FValue; }

 private:
  double FValue;
};

class TBooleanConstant : public TConstant {
 public:
  TBooleanConstant(std::string AName, bool AValue);
  void* AsPointer() override { return &FValue; }
  bool Value() const { return FValue != 0; }

 private:
  char FValue;
};

// ---- variables: the value lives in storage owned by the caller -----------------------------

class TVariable : public TExprWord {
 public:
  TVariable(std::string AName, TExpressionType AVarType, TExprFunc AExprFunc, void* AValue);
  bool CanVary() const override { return true; }
  TExpressionType ResultType() const override { return FResultType; }
  void* AsPointer() override { return FValue; }
  TDeferredValue* Source() const { return FSource; }
  // The value is filled by Source only when a record is about to push it.
  void SetSource(TDeferredValue* Value) { FSource = Value; }

 protected:
  TExpressionType FResultType;
  void* FValue;
  TDeferredValue* FSource = nullptr;
};

class TFloatVariable : public TVariable {
 public:
  TFloatVariable(std::string AName, double* AValue);
};

// AValue is the address of a text pointer. With a length of 0 or more the text is exactly that
// many characters (fixed for a field read raw, the current text's for a translated one) and needs
// no terminator; -1 means zero-terminated.
class TStringVariable : public TVariable {
 public:
  TStringVariable(std::string AName, char** AValue);
  std::int32_t FixedLen() const override { return FFixedLen; }
  void SetFixedLen(std::int32_t Value) override { FFixedLen = Value; }
  std::int32_t* LenAsPointer() override { return &FFixedLen; }

 private:
  std::int32_t FFixedLen = -1;
};

class TDateTimeVariable : public TVariable {
 public:
  TDateTimeVariable(std::string AName, double* AValue);
};

class TIntegerVariable : public TVariable {
 public:
  TIntegerVariable(std::string AName, std::int32_t* AValue);
};

class TLargeIntVariable : public TVariable {
 public:
  TLargeIntVariable(std::string AName, std::int64_t* AValue);
};

class TBooleanVariable : public TVariable {
 public:
  TBooleanVariable(std::string AName, bool* AValue);
};

// ---- punctuation ------------------------------------------------------------------------

class TLeftBracket : public TExprWord {
 public:
  TLeftBracket();
  TExpressionType ResultType() const override { return etLeftBracket; }
};

class TRightBracket : public TExprWord {
 public:
  TRightBracket();
  TExpressionType ResultType() const override { return etRightBracket; }
};

class TComma : public TExprWord {
 public:
  TComma();
  TExpressionType ResultType() const override { return etComma; }
};

// ---- functions and operators ------------------------------------------------------------

// The length of a text function's value when it is the same for every record, from the fixed
// lengths of its text arguments (-1 where not fixed; 0 for arguments of other kinds) and its
// constant arguments; -1 when it varies.
using TLengthRule = std::int32_t (*)(const TExpressionRec* Rec, const std::int32_t* ArgLengths);

class TFunction : public TExprWord {
 public:
  // A function called with a bracketed argument list; AMinFuncArg -1 means all arguments.
  static std::unique_ptr<TFunction> Create(std::string AName, std::string AShortName, std::string ATypeSpec,
                                           std::int32_t AMinFuncArg, TExpressionType AResultType,
                                           TExprFunc AExprFunc, std::string Descr);
  // An operator, written between or before its operands.
  static std::unique_ptr<TFunction> CreateOper(std::string AName, std::string ATypeSpec,
                                               TExpressionType AResultType, TExprFunc AExprFunc,
                                               std::int32_t AOperPrec);

  bool IsOperator() const override { return FIsOperator; }
  TExpressionType ResultType() const override { return FResultType; }
  std::int32_t MinFunctionArg() const override { return FMinFunctionArg; }
  std::int32_t MaxFunctionArg() const override { return FMaxFunctionArg; }
  const std::string& Description() const override { return FDescription; }
  const std::string& TypeSpec() const override { return FTypeSpec; }
  const std::string& ShortName() const override { return FShortName; }
  bool IsFunction() const override { return true; }
  // A function whose value changes between evaluations of the same arguments (the day, the
  // record) is never computed while compiling.
  bool CanVary() const override { return FCanVary; }
  void SetCanVary(bool Value) { FCanVary = Value; }
  TLengthRule LengthRule() const { return FLengthRule; }
  void SetLengthRule(TLengthRule Value) { FLengthRule = Value; }
  std::int32_t OperPrec() const { return FOperPrec; }

 private:
  TFunction(std::string AName, TExprFunc AExprFunc);

  bool FIsOperator = false;
  bool FCanVary = false;
  TLengthRule FLengthRule = nullptr;
  std::int32_t FOperPrec = 0;
  std::int32_t FMinFunctionArg = 0;
  std::int32_t FMaxFunctionArg = 0;
  std::string FDescription;
  std::string FTypeSpec;
  std::string FShortName;
  TExpressionType FResultType = etUnknown;
};
