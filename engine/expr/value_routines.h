#pragma once

#include "engine/expr/expression_rec.h"

// The routines of constants and variables: they copy the word's value into the destination.
void PushInteger(TExpressionRec* Rec);
void PushLargeInt(TExpressionRec* Rec);
void PushFloat(TExpressionRec* Rec);
void PushDateTime(TExpressionRec* Rec);
void PushBoolean(TExpressionRec* Rec);
void PushStringConstant(TExpressionRec* Rec);
void PushStringVariable(TExpressionRec* Rec);
