#pragma once

#include "engine/expr/expr_collections.h"
#include "engine/expr/expression_type.h"

// The words every parser knows without a table, in seven shared word tables. A parser copies
// CommonWords and the string comparisons that match its case and partial-match options.
struct TBuiltInWords {
  TBuiltInWords();

  TExpressList CommonWords;
  TExpressList CaseInsensitiveComparisons;
  TExpressList CaseInsensitiveExactEqual;
  TExpressList CaseInsensitivePartialEqual;
  TExpressList CaseSensitiveComparisons;
  TExpressList CaseSensitiveExactEqual;
  TExpressList CaseSensitivePartialEqual;
  // Conversions between numeric kinds that the compiler puts before an argument; no parser
  // holds them.
  TExpressList Conversions;
};

// The process's built-in tables, filled on first use and freed when the process ends; parsers
// must not outlive them (none is static).
TBuiltInWords& BuiltInWords();

// The word that converts a numeric value of kind From to kind To.
TExprWord* NumericConversion(TExpressionType From, TExpressionType To);

// Adds to Words the built-in words a parser with these options knows.
void AddBuiltInWords(TExpressList& Words, bool CaseInsensitive, bool PartialMatch);
