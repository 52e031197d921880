// Cutting an expression's text into words, and the checks on the word list before the tree is
// built.
#include <algorithm>

#include "engine/expr/expr_compiler.h"
#include "engine/expr/expr_token_kinds.h"
#include "engine/expr/number_conversion.h"
#include "engine/expr/parser_exception.h"
#include "engine/messages/expr_messages.h"

using namespace expr_tokens;

namespace {

// The logical words that may stand before a "$" operand, so that a "$" after them starts a
// hexadecimal constant rather than the contained-in operator.
bool IsLogicalKeyword(const std::string& Token) {
  std::string upper = Token;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
  return upper == "AND" || upper == "OR" || upper == "NOT";
}

}  // namespace

bool TCustomExpressionParser::HasWord(const std::string& Name) const {
  std::int32_t index;
  return FWordsList.Search(Name, index);
}

void TCustomExpressionParser::Tokenize(const std::string& Text, TExprCollection& List) {
  const std::string text = TrimControl(Text);
  const std::size_t n = text.size();
  std::size_t i = 0;
  const auto scanDigits = [&](std::size_t j) {
    while (j < n && IsDigit(text[j])) ++j;
    return j;
  };
  // A dotted word (.AND., .T.) starting at j.
  const auto dottedWordAt = [&](std::size_t j) {
    if (j >= n || text[j] != '.' || j + 1 >= n || !IsLetter(text[j + 1])) return false;
    std::size_t k = j + 1;
    while (k < n && IsLetter(text[k])) ++k;
    return k < n && text[k] == '.';
  };
  // Optional fraction, then optional exponent (lower-case e only). A point that starts a
  // dotted word is no fraction: X=1.AND.Y=2.
  const auto scanFractionExponent = [&](std::size_t j) {
    if (j < n && text[j] == FDecimalSeparator && !dottedWordAt(j)) j = scanDigits(j + 1);
    if (j < n && text[j] == 'e') {
      ++j;
      if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
      j = scanDigits(j);
    }
    return j;
  };
  // Whether the last token ended an operand: then "$" is the contained-in operator, not the
  // start of a hexadecimal constant.
  bool afterOperand = false;
  while (i < n) {
    while (i < n && text[i] == ' ') ++i;
    if (i >= n) break;
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    std::size_t j = i + 1;
    bool constant = false;
    bool operand = false;
    if (c == FHexChar && !afterOperand) {
      while (j < n && IsHexDigit(text[j])) ++j;
      if (j > i + 1) {
        constant = true;
        j = scanFractionExponent(j);
      } else {
        while (j < n && IsIdentChar(text[j])) ++j;
      }
    } else if (dottedWordAt(i)) {
      // .AND., .OR., .NOT., .T., .F.: a word between two points.
      while (j < n && IsLetter(text[j])) ++j;
      ++j;
      operand = j - i == 3;
    } else if (c == FDecimalSeparator || IsDigit(c)) {
      constant = true;
      j = scanFractionExponent(scanDigits(i));
    } else if (IsQuote(c) || c == '[') {
      // dBase also writes a text constant between square brackets.
      constant = true;
      const std::size_t close = text.find(c == '[' ? ']' : c, i + 1);
      j = close == std::string::npos ? n : close + 1;
    } else if (IsLetter(c)) {
      while (j < n && IsIdentChar(text[j])) ++j;
      operand = !IsLogicalKeyword(text.substr(i, j - i));
    } else if (c == '<' || c == '>' || c == '=') {
      if (next == '<' || next == '=' || next == '>') ++j;
    } else if (c == '!' || c == ':') {
      if (next == '=') ++j;
    } else if (c == '&' || c == '|' || c == '*') {
      if (next == c) ++j;
    } else if (c == '+' || c == '-') {
      if (next == c && HasWord(std::string(2, c))) ++j;
    } else if (c == ')') {
      operand = true;
    }
    const std::string token = TrimControl(text.substr(i, j - i));
    i = j;
    afterOperand = constant || operand;
    if (constant) {
      AddConstantToken(token, List);
    } else if (!token.empty()) {
      std::size_t k = j;
      while (k < n && IsBlankOrControl(text[k])) ++k;
      AddWordToken(token, k < n && text[k] == '(', List);
    }
  }
}

void TCustomExpressionParser::AddConstantToken(const std::string& Token, TExprCollection& List) {
  std::string text = Token;
  if (!text.empty() && text[0] == FHexChar) {
    std::size_t end = 1;
    while (end < text.size() && IsHexDigit(text[end])) ++end;
    const std::int32_t value = [&] {
      try {
        return HexToInt(text.substr(1, end - 1));
      } catch (const std::exception&) {
        return StrToInt(Token);  // raises the conversion error naming the whole text
      }
    }();
    text = std::to_string(value) + text.substr(end);
  }
  std::unique_ptr<TExprWord> constant;
  if (!text.empty() && IsQuote(text[0])) {
    constant = std::make_unique<TStringConstant>(text);
  } else if (!text.empty() && text[0] == '[') {
    constant = TStringConstant::CreateAsValue(text.size() >= 2 && text.back() == ']' ? text.substr(1, text.size() - 2) : text);
  } else if (text.find(FDecimalSeparator) != std::string::npos) {
    // Number texts are read with '.', whatever the system's separator is.
    std::string number = text;
    std::replace(number.begin(), number.end(), FDecimalSeparator, '.');
    constant = std::make_unique<TFloatConstant>(text, number);
  } else {
    // Numbers beyond 32 bits, as numeric fields of more digits hold them, are 64-bit constants.
    const std::int64_t value = StrToInt64(text);
    if (value >= -2147483648LL && value <= 2147483647LL) constant = std::make_unique<TIntegerConstant>(static_cast<std::int32_t>(value));
    else constant = std::make_unique<TLargeIntConstant>(value);
  }
  List.Add(FConstantsList.Add(std::move(constant)));
}

void TCustomExpressionParser::AddWordToken(const std::string& Token, bool BeforeBracket, TExprCollection& List) {
  std::int32_t index;
  if (!FWordsList.Search(Token, index)) {
    // A call of a function there is none of is no field either.
    if (BeforeBracket && IsLetter(Token[0])) throw EParserException(UnknownFunctionMessage(Token));
    DefineUnknownIdentifier(Token);
    if (!FWordsList.Search(Token, index)) throw EParserException(UnknownVariableMessage(Token));
  }
  List.Add(FWordsList.At(index));
}

void TCustomExpressionParser::NormalizeTokens(TExprCollection& List) {
  List.Check();
  for (std::int32_t i = 0; i < List.Count(); ++i) {
    TExprWord* word = List.At(i);
    const auto isSignWord = [](const TExprWord* w) { return w->Name() == "-" || w->Name() == "+"; };
    if (isSignWord(word)) {
      const TExprWord* previous = i > 0 ? List.At(i - 1) : nullptr;
      const bool isSign = previous == nullptr || IsComma(previous) || IsLeftBracket(previous) ||
                          previous->IsOperator();
      if (isSign) {
        std::int32_t minusCount = 0;
        std::int32_t end = i;
        while (end < List.Count() && isSignWord(List.At(end))) {
          if (List.At(end)->Name() == "-") ++minusCount;
          ++end;
        }
        for (std::int32_t k = end - 1; k > i; --k) List.AtDelete(k);
        const std::string unary = minusCount % 2 != 0 ? "-@" : "+@";
        std::int32_t index;
        if (FWordsList.Search(unary, index)) List.AtPut(i, FWordsList.At(index));
        word = List.At(i);
      }
    }
    const TExprWord* next = i + 1 < List.Count() ? List.At(i + 1) : nullptr;
    if (next != nullptr && word->IsVariable() && next->IsVariable())
      throw EParserException(MissingOperatorMessage(word->Name(), next->Name()));
    if (IsLeftBracket(word) && next == nullptr) throw EParserException(kMsgMissingClosingBracket);
    if (IsRightBracket(word) && next != nullptr && IsLeftBracket(next))
      throw EParserException(kMsgMissingOperatorBetweenBrackets);
    if (IsRightBracket(word) && next != nullptr && next->IsVariable())
      throw EParserException(kMsgMissingOperatorAfterBracket);
    if (word->IsVariable() && next != nullptr && IsLeftBracket(next))
      throw EParserException(kMsgMissingOperatorBeforeBracket);
    if (word->Name() == "^" && next != nullptr && dynamic_cast<const TIntegerConstant*>(next) != nullptr) {
      std::int32_t index;
      if (FWordsList.Search("^@", index)) List.AtPut(i, FWordsList.At(index));
    }
  }
}
