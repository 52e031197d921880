#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/expr/built_in_words.h"
#include "engine/expr/expr_compiler.h"
#include "engine/expr/parser_exception.h"
#include "tests/engine/expr/expression_result_text.h"

// A parser over the built-in words whose unknown-identifier hook records the names it is asked
// for and raises (answers nothing for an operator's name), so tests see when the compiler falls
// back to it.
class TTestExpressionParser : public TCustomExpressionParser {
 public:
  explicit TTestExpressionParser(bool CaseInsensitive = true, bool PartialMatch = false)
      : FCaseInsensitive(CaseInsensitive), FPartialMatch(PartialMatch) {
    FillWordList();
  }
  ~TTestExpressionParser() override { ClearExpressions(); }

  void FillWordList() override {
    Words().FreeAll();
    AddBuiltInWords(Words(), FCaseInsensitive, FPartialMatch);
  }

  TExprWord* DefineUnknownIdentifier(const std::string& AName) override {
    AskedFor.push_back(AName);
    if (OnUnknown) return OnUnknown(*this, AName);
    // As a table's parser: an operator that fits none of its operands is no variable.
    std::int32_t index;
    if (WordsList().Search(AName, index) && WordsList().At(index)->IsOperator()) return nullptr;
    throw EParserException("unknown identifier " + AName);
  }

  std::string GetCurrentExpression() const override { return {}; }

  TExprWord* AddWord(std::unique_ptr<TExprWord> Word) { return Words().Add(std::move(Word)); }

  // Compiles and runs Text; answers the value as text: integers in decimal, floats with %.17g,
  // Booleans T/F, strings as they are.
  std::string Value(const std::string& Text) {
    ClearExpressions();
    Evaluate(Text);
    return CurrentValue();
  }

  std::string CurrentValue() const { return ExpressionResultText(ResultType(), ExpResult(), -1, 17); }

  std::vector<std::string> AskedFor;
  // When set, answers the hook instead of raising.
  std::function<TExprWord*(TTestExpressionParser&, const std::string&)> OnUnknown;

 private:
  bool FCaseInsensitive;
  bool FPartialMatch;
};

// The message compiling Text raises (only exceptions of type E are taken), or "" when it compiled.
template <class E = std::exception>
std::string CompileErrorOf(TCustomExpressionParser& Parser, const std::string& Text) {
  Parser.ClearExpressions();
  try {
    Parser.AddExpression(Text);
  } catch (const E& e) {
    return e.what();
  }
  return "";
}
