#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/buffer_ref.h"
#include "engine/expr/eval_context.h"
#include "engine/expr/expr_collections.h"
#include "engine/expr/expr_words.h"
#include "engine/expr/expression_rec.h"

// Compiles the text of one expression into a tree of records, resolves every word against its
// argument types, folds constant parts, links the records into a flat evaluation list over
// shared value buffers, and runs that list on demand. It knows nothing of tables: identifiers
// missing from its word table go to DefineUnknownIdentifier. A subclass's constructor calls
// FillWordList once it is fully built.
class TCustomExpressionParser {
 public:
  TCustomExpressionParser();
  virtual ~TCustomExpressionParser();
  TCustomExpressionParser(const TCustomExpressionParser&) = delete;
  TCustomExpressionParser& operator=(const TCustomExpressionParser&) = delete;

  virtual std::unique_ptr<TExpressionRec> NewExpressionRec();
  virtual void FillWordList() = 0;
  // May define a word of that name (answering it) or raise; nullptr when it defines nothing.
  virtual TExprWord* DefineUnknownIdentifier(const std::string& AName) = 0;
  virtual std::string GetCurrentExpression() const = 0;
  virtual TExpressionType GetResultType() const;
  virtual void ClearExpressions();

  // Variables over storage the caller keeps alive while the word exists.
  TIntegerVariable* DefineIntegerVariable(const std::string& AVarName, std::int32_t* AValue);
  TLargeIntVariable* DefineLargeIntVariable(const std::string& AVarName, std::int64_t* AValue);
  TFloatVariable* DefineFloatVariable(const std::string& AVarName, double* AValue);
  TDateTimeVariable* DefineDateTimeVariable(const std::string& AVarName, double* AValue);
  TBooleanVariable* DefineBooleanVariable(const std::string& AVarName, bool* AValue);
  TStringVariable* DefineStringVariable(const std::string& AVarName, char** AValue);
  TFunction* DefineFunction(const std::string& AFunctName, const std::string& AShortName,
                            const std::string& ADescription, const std::string& ATypeSpec,
                            std::int32_t AMinFunctionArg, TExpressionType AResultType, TExprFunc AFuncAddress);

  // -1 for an empty text; otherwise compiles it and answers 0.
  std::int32_t AddExpression(const std::string& AnExpression);
  void Evaluate(const std::string& AnExpression);
  void RunEvaluationList();

  TExpressionType ResultType() const { return GetResultType(); }
  // The value of the last evaluation.
  const char* ExpResult() const { return FExpResult; }

  void GetFunctionNames(std::vector<std::string>& AList) const;
  std::string GetFunctionDescription(const std::string& AFunction) const;

  char HexChar() const { return FHexChar; }
  void SetHexChar(char Value) { FHexChar = Value; }
  char ArgSeparator() const { return FArgSeparator; }
  void SetArgSeparator(char Value) { FArgSeparator = Value; }
  bool Optimize() const { return FOptimize; }
  void SetOptimize(bool Value) { FOptimize = Value; }

  const TExpressList& WordsList() const { return FWordsList; }
  // Code page of the expression's texts (0 = ANSI); UPPER and LOWER map by it. Parts folded
  // while compiling keep the code page they were folded with.
  std::uint32_t TextCodePage() const { return FContext.TextCodePage; }
  void SetTextCodePage(std::uint32_t Value) { FContext.TextCodePage = Value; }
  // The order and separator of DTOC's text and CTOD's reading; dBase's MM/DD/YY unless set.
  const TDateFormat& DateFormat() const { return FContext.DateFormat; }
  void SetDateFormat(const TDateFormat& Value) { FContext.DateFormat = Value; }
  // The record an expression is evaluated over, for DELETED, RECNO and RECCOUNT.
  TEvalContext& Context() { return FContext; }
  // The length of a text value that every evaluation gives alike (from fixed-length fields,
  // constants and functions of them), -1 when it varies or nothing is compiled.
  std::int32_t FixedTextLength() const { return FFixedTextLength; }
  // First record of the evaluation list, nullptr when nothing is compiled.
  const TExpressionRec* CurrentRec() const { return FCurrentRec; }

 protected:
  void CompileText(const std::string& Text);
  // The fixed length of a text variable's value, -1 when it varies between records.
  virtual std::int32_t VariableTextLength(const TExprWord* Word) const { return Word->FixedLen(); }
  TExpressList& Words() { return FWordsList; }

 private:
  struct TEvalList {
    TExpressionRec* First = nullptr;
    TExpressionRec* Last = nullptr;
  };

  void Tokenize(const std::string& Text, TExprCollection& List);
  void AddConstantToken(const std::string& Token, TExprCollection& List);
  void AddWordToken(const std::string& Token, bool BeforeBracket, TExprCollection& List);
  bool HasWord(const std::string& Name) const;
  void NormalizeTokens(TExprCollection& List);
  std::unique_ptr<TExpressionRec> BuildTree(const TExprCollection& List, std::int32_t First, std::int32_t Last,
                                            std::int32_t Depth);
  std::unique_ptr<TExpressionRec> BuildOperators(const TExprCollection& List, std::int32_t First, std::int32_t Last,
                                                 std::int32_t Depth);
  std::unique_ptr<TExpressionRec> BuildOperand(const TExprCollection& List, std::int32_t First, std::int32_t Last,
                                               std::int32_t Depth, std::int32_t& End);
  void CheckArguments(TExpressionRec* Root);
  void CheckRecArguments(TExpressionRec* Rec);
  std::vector<TExprWord*> Overloads(const TExprWord* Word) const;
  void ConvertArguments(TExpressionRec* Rec);
  static std::string TypeMismatchMessage(const TExpressionRec* Rec, const std::vector<TExprWord*>& Overloads);
  void TakeDefinedWord(TExpressionRec* Rec, TExprWord* Defined);
  void BindValuePointers(TExpressionRec* Root);
  void FoldConstants(std::unique_ptr<TExpressionRec>& Root);
  void FoldRec(std::unique_ptr<TExpressionRec>& Rec);
  std::int32_t ComputeFixedTextLength(TExpressionRec* Root) const;
  void LinkEvaluationList(TExpressionRec* Root, TBufferRef Buffer, TEvalList& List);
  TBufferRef ResultBuffer();

  char FHexChar = '$';
  char FArgSeparator = ',';
  char FDecimalSeparator = '.';
  bool FOptimize = true;
  TOCollection FConstantsList;
  TExpressionRec* FLastRec = nullptr;
  TExpressionRec* FCurrentRec = nullptr;
  std::unique_ptr<char[]> FExpResultStorage;
  char* FExpResult = nullptr;
  char* FExpResultPos = nullptr;
  std::int32_t FExpResultSize = 0;
  TExpressList FWordsList;
  TEvalContext FContext;
  std::int32_t FFixedTextLength = -1;
  // Owns the records of the compiled expression; the evaluation list runs through them.
  std::unique_ptr<TExpressionRec> FRoot;
};
