// Building the tree of records from the word list: brackets, function calls and the operators
// by their precedence.
#include <algorithm>
#include <vector>

#include "engine/expr/expr_compiler.h"
#include "engine/expr/expr_token_kinds.h"
#include "engine/expr/parser_exception.h"
#include "engine/messages/expr_messages.h"

using namespace expr_tokens;

namespace {

// Each level of nesting (brackets, function arguments) costs a few stack frames while
// compiling; beyond this the text is refused rather than risking the stack. Operators do not
// nest: a range's operators are put together without recursion, however many.
constexpr std::int32_t kMaxNesting = 1000;

}  // namespace

std::unique_ptr<TExpressionRec> TCustomExpressionParser::BuildTree(const TExprCollection& List, std::int32_t First,
                                                                   std::int32_t Last, std::int32_t Depth) {
  if (Depth > kMaxNesting) throw EParserException(kMsgExpressionTooDeep);
  // Strip the bracket pairs that enclose the whole range.
  std::int32_t leading = 0;
  while (First + leading <= Last && IsLeftBracket(List.At(First + leading))) ++leading;
  std::int32_t trailing = 0;
  while (Last - trailing >= First && IsRightBracket(List.At(Last - trailing))) ++trailing;
  const std::int32_t pairs = std::min(leading, trailing);
  if (pairs > 0) {
    std::int32_t depth = pairs;
    std::int32_t lowest = pairs;
    for (std::int32_t i = First + pairs; i <= Last - pairs && depth > 0; ++i) {
      if (IsLeftBracket(List.At(i))) ++depth;
      else if (IsRightBracket(List.At(i))) --depth;
      lowest = std::min(lowest, depth);
    }
    lowest = std::max(lowest, 0);
    First += lowest;
    Last -= lowest;
  }
  if (First > Last) return nullptr;
  if (First == Last) {
    TExprWord* word = List.At(First);
    if (IsPunctuation(word)) throw EParserException(kMsgOperatorFunctionMissing);
    std::unique_ptr<TExpressionRec> rec = NewExpressionRec();
    rec->ExprWord = word;
    rec->Oper = word->ExprFunc();
    return rec;
  }
  return BuildOperators(List, First, Last, Depth);
}

// Operands and operators of one range, by precedence: a smaller OperPrec binds more tightly,
// operators of one precedence group to the left (10 - 2 - 3 is (10 - 2) - 3), and a prefix
// operator takes everything up to the next operator that binds more loosely than itself
// (NOT A = B is NOT (A = B)). An operator that lacks an operand gets a record with fewer
// arguments, which the argument check refuses.
std::unique_ptr<TExpressionRec> TCustomExpressionParser::BuildOperators(const TExprCollection& List, std::int32_t First,
                                                                        std::int32_t Last, std::int32_t Depth) {
  struct TPending {
    TExprWord* Word;
    std::int32_t Prec;
    bool HasLeft;
  };
  std::vector<std::unique_ptr<TExpressionRec>> operands;
  std::vector<TPending> operators;
  const auto takeOperand = [&operands] {
    if (operands.empty()) throw EParserException(kMsgOperatorFunctionMissing);
    std::unique_ptr<TExpressionRec> operand = std::move(operands.back());
    operands.pop_back();
    return operand;
  };
  const auto reduce = [&](bool HasRight) {
    const TPending pending = operators.back();
    operators.pop_back();
    std::unique_ptr<TExpressionRec> right = HasRight ? takeOperand() : nullptr;
    std::unique_ptr<TExpressionRec> rec = NewExpressionRec();
    rec->ExprWord = pending.Word;
    rec->Oper = pending.Word->ExprFunc();
    std::int32_t argIndex = 0;
    if (pending.HasLeft) rec->ArgList[argIndex++] = takeOperand();
    if (right) rec->ArgList[argIndex] = std::move(right);
    operands.push_back(std::move(rec));
  };
  bool expectOperand = true;
  const TExprWord* previous = nullptr;
  for (std::int32_t i = First; i <= Last;) {
    TExprWord* word = List.At(i);
    if (expectOperand) {
      if (word->IsOperator()) {
        operators.push_back({word, OperPrecOf(word), false});
        previous = word;
        ++i;
        continue;
      }
      std::int32_t end = i;
      operands.push_back(BuildOperand(List, i, Last, Depth, end));
      previous = List.At(end);
      i = end + 1;
      expectOperand = false;
      continue;
    }
    if (IsPunctuation(word)) throw EParserException(kMsgOperatorFunctionMissing);
    if (!word->IsOperator() || IsPrefixOperator(word))
      throw EParserException(MissingOperatorMessage(previous->Name(), word->Name()));
    const std::int32_t prec = OperPrecOf(word);
    while (!operators.empty() && operators.back().Prec <= prec) reduce(true);
    operators.push_back({word, prec, true});
    previous = word;
    expectOperand = true;
    ++i;
  }
  if (expectOperand && !operators.empty()) reduce(false);
  while (!operators.empty()) reduce(true);
  if (operands.size() != 1) throw EParserException(kMsgOperatorFunctionMissing);
  return std::move(operands.back());
}

// One operand starting at First: a bracketed range, a function call or a single word. End is
// set to its last token.
std::unique_ptr<TExpressionRec> TCustomExpressionParser::BuildOperand(const TExprCollection& List, std::int32_t First,
                                                                      std::int32_t Last, std::int32_t Depth,
                                                                      std::int32_t& End) {
  TExprWord* word = List.At(First);
  if (IsLeftBracket(word)) {
    std::int32_t depth = 0;
    for (std::int32_t i = First; i <= Last; ++i) {
      if (IsLeftBracket(List.At(i))) ++depth;
      else if (IsRightBracket(List.At(i)) && --depth == 0) {
        End = i;
        std::unique_ptr<TExpressionRec> inner = BuildTree(List, First + 1, i - 1, Depth + 1);
        if (!inner) throw EParserException(kMsgOperatorFunctionMissing);
        return inner;
      }
    }
    throw EParserException(kMsgMissingClosingBracket);
  }
  if (IsPunctuation(word)) throw EParserException(kMsgOperatorFunctionMissing);
  std::unique_ptr<TExpressionRec> rec = NewExpressionRec();
  rec->ExprWord = word;
  rec->Oper = word->ExprFunc();
  End = First;
  // A function's name without brackets may still be a field of that name.
  if (!word->IsFunction() || First + 1 > Last || !IsLeftBracket(List.At(First + 1))) return rec;
  rec->WantsFunction = true;
  // The arguments: pieces between commas at the call's own bracket depth.
  std::int32_t argCount = 0;
  std::int32_t pieceStart = First + 2;
  std::int32_t depth = 1;
  for (std::int32_t i = First + 2; i <= Last; ++i) {
    const TExprWord* token = List.At(i);
    bool pieceEnds = false;
    if (IsLeftBracket(token)) ++depth;
    else if (IsRightBracket(token)) pieceEnds = --depth == 0;
    else if (IsComma(token) && depth == 1) pieceEnds = true;
    if (!pieceEnds) continue;
    std::unique_ptr<TExpressionRec> argument = BuildTree(List, pieceStart, i - 1, Depth + 1);
    if (argument) {
      if (argCount == MaxArg) throw EParserException(kMsgTooManyOperands);
      rec->ArgList[argCount++] = std::move(argument);
    } else if (argCount > 0 || depth > 0) {
      // F() has no arguments; F(1,) and F(,1) lack one.
      throw EParserException(FormatExprMessage(kMsgEmptyArgument, word->Name()));
    }
    if (depth == 0) {
      End = i;
      return rec;
    }
    pieceStart = i + 1;
  }
  throw EParserException(kMsgMissingClosingBracket);
}
