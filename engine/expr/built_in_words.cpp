#include "engine/expr/built_in_words.h"

#include "engine/expr/built_in_registration.h"
#include "engine/expr/expr_words.h"

TBuiltInWords::TBuiltInWords() {
  RegisterPunctuationWords(CommonWords);
  RegisterArithmeticWords(CommonWords);
  RegisterNumericComparisonWords(CommonWords);
  RegisterLogicalWords(CommonWords);
  RegisterNumberFunctions(CommonWords);
  RegisterArithmeticFunctions(CommonWords);
  RegisterStringFunctions(CommonWords);
  RegisterDateFunctions(CommonWords);
  RegisterConditionalFunctions(CommonWords);
  RegisterStringComparisonWords(*this);
  RegisterConversionWords(Conversions);
}

TExprWord* NumericConversion(TExpressionType From, TExpressionType To) {
  const TExpressList& conversions = BuiltInWords().Conversions;
  for (std::int32_t i = 0; i < conversions.Count(); ++i) {
    TExprWord* word = conversions.At(i);
    if (word->ResultType() == To && ExprTypeFromChar(word->TypeSpec()[0]) == From) return word;
  }
  return nullptr;
}

TBuiltInWords& BuiltInWords() {
  static TBuiltInWords words;
  return words;
}

void AddBuiltInWords(TExpressList& Words, bool CaseInsensitive, bool PartialMatch) {
  TBuiltInWords& tables = BuiltInWords();
  // The last index is inclusive; an empty table gives -1 and adds nothing.
  const auto add = [&Words](const TExpressList& table) { Words.AddList(table, 0, table.Count() - 1); };
  add(tables.CommonWords);
  if (CaseInsensitive) {
    add(tables.CaseInsensitiveComparisons);
    add(PartialMatch ? tables.CaseInsensitivePartialEqual : tables.CaseInsensitiveExactEqual);
  } else {
    add(tables.CaseSensitiveComparisons);
    add(PartialMatch ? tables.CaseSensitivePartialEqual : tables.CaseSensitiveExactEqual);
  }
}
