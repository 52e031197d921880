#pragma once

#include "engine/expr/expression_rec.h"

// The routines of AND and OR: the evaluation list skips their second operand when the first
// one already decides the value.
void LogicalAnd(TExpressionRec* Rec);
void LogicalOr(TExpressionRec* Rec);
