#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/expr_words.h"

// Character classes of the tokenizer and word classes of the tree builder, shared by the
// compiler's parts.
namespace expr_tokens {

inline bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
inline bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
inline bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c); }
inline bool IsQuote(char c) { return c == '\'' || c == '"'; }

inline std::string TrimControl(const std::string& Text) {
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && IsBlankOrControl(Text[first])) ++first;
  while (last > first && IsBlankOrControl(Text[last - 1])) --last;
  return Text.substr(first, last - first);
}

inline bool IsLeftBracket(const TExprWord* Word) { return Word->ResultType() == etLeftBracket; }
inline bool IsRightBracket(const TExprWord* Word) { return Word->ResultType() == etRightBracket; }
inline bool IsComma(const TExprWord* Word) { return Word->ResultType() == etComma; }
inline bool IsPunctuation(const TExprWord* Word) {
  return IsLeftBracket(Word) || IsRightBracket(Word) || IsComma(Word);
}
// An operator written before its single operand (NOT, a sign).
inline std::int32_t OperPrecOf(const TExprWord* Word) {
  const auto* function = dynamic_cast<const TFunction*>(Word);
  return function != nullptr ? function->OperPrec() : 0;
}
inline bool IsPrefixOperator(const TExprWord* Word) { return Word->IsOperator() && Word->MaxFunctionArg() == 1; }

}  // namespace expr_tokens
