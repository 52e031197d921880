#pragma once

#include "engine/expr/expr_collections.h"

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
};

// The process's built-in tables, filled on first use and freed when the process ends; parsers
// must not outlive them (none is static).
TBuiltInWords& BuiltInWords();

// Adds to Words the built-in words a parser with these options knows.
void AddBuiltInWords(TExpressList& Words, bool CaseInsensitive, bool PartialMatch);
