/*
 * Evaluates constants and variables of an expression by copying the value behind the record's
 * argument pointers into its result: 1, 4 or 8 raw bytes for scalars, a counted run of bytes for
 * text.
 */
#include "engine/expr/value_routines.h"

#include <cstring>

void PushInteger(TExpressionRec* Rec) { Rec->Res->WriteFixed<4>(Rec->Args[0]); }

void PushLargeInt(TExpressionRec* Rec) { Rec->Res->WriteFixed<8>(Rec->Args[0]); }

void PushFloat(TExpressionRec* Rec) { Rec->Res->WriteFixed<8>(Rec->Args[0]); }

void PushDateTime(TExpressionRec* Rec) { Rec->Res->WriteFixed<8>(Rec->Args[0]); }

void PushBoolean(TExpressionRec* Rec) { Rec->Res->WriteFixed<1>(Rec->Args[0]); }

void PushStringConstant(TExpressionRec* Rec) {
  const char* text = Rec->Args[0];
  const std::int64_t length = Rec->Args[1] != nullptr ? ArgValue<std::int32_t>(Rec, 1)
                                                      : static_cast<std::int64_t>(std::strlen(text));
  Rec->Res->Append(text, length);
}

void PushStringVariable(TExpressionRec* Rec) {
  // Unlike the constant's argument, which is the text itself, this one leads to a pointer, so each
  // evaluation reads where the variable points now.
  const char* text = ArgValue<const char*>(Rec, 0);
  const std::int32_t length = Rec->Args[1] != nullptr ? ArgValue<std::int32_t>(Rec, 1) : -1;
  if (text == nullptr) {
    Rec->Res->Append("", 0);
  } else if (length < 0) {
    Rec->Res->Append(text, static_cast<std::int64_t>(std::strlen(text)));
  } else {
    Rec->Res->Append(text, length);
  }
}
