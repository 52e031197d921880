#include "engine/expr/built_in_words.h"

#include "engine/expr/built_in_registration.h"

TBuiltInWords::TBuiltInWords() {
  RegisterPunctuationWords(CommonWords);
  RegisterArithmeticWords(CommonWords);
  RegisterNumericComparisonWords(CommonWords);
  RegisterLogicalWords(CommonWords);
  RegisterFunctionWords(CommonWords);
  RegisterStringComparisonWords(*this);
}

TBuiltInWords& BuiltInWords() {
  static TBuiltInWords words;
  return words;
}
