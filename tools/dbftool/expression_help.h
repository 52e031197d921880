#pragma once

#include <iosfwd>

// The operators of the dBase expression language by precedence and every built-in function
// with its arguments, as dbftool's help shows them.
void PrintExpressionHelp(std::ostream& Out);
