// NOT, AND, OR under their dBase spellings, and the logical constants .T. and .F.
#include "engine/expr/built_in_registration.h"
#include "engine/expr/logical_routines.h"
#include "engine/expr/operator_precedence.h"
#include "engine/expr/routine_support.h"

using namespace routines;

namespace {

void LogicalNot(TExpressionRec* Rec) { WriteBoolean(Rec, !BooleanArg(Rec, 0)); }

}  // namespace

// The second operand is read only when the first leaves the value open: the evaluation list
// skips it otherwise, so its buffer may hold an older record's value.
void LogicalAnd(TExpressionRec* Rec) { WriteBoolean(Rec, BooleanArg(Rec, 0) && BooleanArg(Rec, 1)); }
void LogicalOr(TExpressionRec* Rec) { WriteBoolean(Rec, BooleanArg(Rec, 0) || BooleanArg(Rec, 1)); }

void RegisterLogicalWords(TExpressList& Words) {
  for (const char* name : {"NOT", ".NOT.", "!"}) AddOperator(Words, name, "B", etBoolean, LogicalNot, kNotPrec);
  for (const char* name : {"AND", ".AND."}) AddOperator(Words, name, "BB", etBoolean, LogicalAnd, kAndPrec);
  for (const char* name : {"OR", ".OR."}) AddOperator(Words, name, "BB", etBoolean, LogicalOr, kOrPrec);
  for (const char* name : {".T.", ".Y."}) Words.Add(std::make_unique<TBooleanConstant>(name, true));
  for (const char* name : {".F.", ".N."}) Words.Add(std::make_unique<TBooleanConstant>(name, false));
}

void RegisterPunctuationWords(TExpressList& Words) {
  Words.Add(std::make_unique<TLeftBracket>());
  Words.Add(std::make_unique<TRightBracket>());
  Words.Add(std::make_unique<TComma>());
}
