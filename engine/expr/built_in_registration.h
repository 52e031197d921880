#pragma once

#include "engine/expr/built_in_words.h"

// Registration of the built-in words, in the order that decides which overload is tried first.
void RegisterPunctuationWords(TExpressList& Words);
void RegisterArithmeticWords(TExpressList& Words);
void RegisterNumericComparisonWords(TExpressList& Words);
void RegisterLogicalWords(TExpressList& Words);
void RegisterStringComparisonWords(TBuiltInWords& Tables);
void RegisterStringFunctions(TExpressList& Words);
void RegisterNumberFunctions(TExpressList& Words);
void RegisterArithmeticFunctions(TExpressList& Words);
void RegisterDateFunctions(TExpressList& Words);
void RegisterConditionalFunctions(TExpressList& Words);
void RegisterConversionWords(TExpressList& Words);
