// Whether a text expression gives values of one length for every record: an index key must.
#include <cstring>
#include <unordered_map>

#include "engine/expr/expr_compiler.h"

std::int32_t TCustomExpressionParser::ComputeFixedTextLength(TExpressionRec* Root) const {
  std::unordered_map<const TExpressionRec*, std::int32_t> lengths;
  ForEachRecBottomUp(Root, [&](TExpressionRec* Rec) {
    const TExprWord* word = Rec->ExprWord;
    std::int32_t length = -1;
    std::int32_t argLengths[MaxArg] = {};
    for (int i = 0; i < MaxArg && Rec->ArgList[i]; ++i) argLengths[i] = lengths[Rec->ArgList[i].get()];
    if (word->ResultType() != etString) {
      length = 0;
    } else if (const auto* constant = dynamic_cast<const TStringConstant*>(word)) {
      // A constant is pushed up to its first zero byte.
      length = static_cast<std::int32_t>(std::strlen(constant->Value().c_str()));
    } else if (word->IsVariable()) {
      length = VariableTextLength(word);
    } else if (Rec->Oper == nullptr) {
      // Concatenation: the pieces one after the other.
      length = argLengths[0] < 0 || argLengths[1] < 0 ? -1 : argLengths[0] + argLengths[1];
    } else if (const auto* function = dynamic_cast<const TFunction*>(word); function && function->LengthRule()) {
      // The rules read the date format and constants, which a record's context carries.
      const TEvalContext* context = Rec->Context;
      Rec->Context = &FContext;
      length = function->LengthRule()(Rec, argLengths);
      Rec->Context = context;
    }
    lengths[Rec] = length;
  });
  return Root->ExprWord->ResultType() == etString ? lengths[Root] : -1;
}
