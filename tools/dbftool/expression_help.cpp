/*
 * Prints the help on the expression language: a fixed text for literals and operators, then the
 * functions taken from the parser's own word list, so a function added there shows up here.
 * Consecutive words of one name are gathered as overloads, merged into one signature and packed
 * into lines of about 100 characters. The merging relies on overloads standing next to each other
 * in the list.
 */
#include "tools/dbftool/expression_help.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "engine/expr/built_in_words.h"
#include "engine/expr/expr_words.h"

namespace {

const char* ArgumentName(char Letter) {
  switch (Letter) {
    case 'S': return "text";
    case 'B': return "logical";
    case 'D': return "date";
    // Every other letter is shown as a number, so the different numeric kinds look the same in the
    // help.
    default: return "number";
  }
}

// NAME(text, number [, number]) from a word's kinds and its least number of arguments; the
// overloads of one name are merged, a position that takes several kinds shows them all.
std::string Signature(const std::vector<const TExprWord*>& Overloads) {
  std::size_t most = 0;
  // Lowered below to the fewest arguments any overload accepts; positions from there on are shown
  // as optional.
  std::int32_t least = Overloads.front()->MaxFunctionArg();
  for (const TExprWord* word : Overloads) {
    most = std::max(most, word->TypeSpec().size());
    least = std::min(least, word->MinFunctionArg());
  }
  std::string text = Overloads.front()->Name();
  if (!Overloads.front()->ShortName().empty()) text += "/" + Overloads.front()->ShortName();
  text += '(';
  std::string firstOptional;
  for (std::size_t p = 0; p < most; ++p) {
    std::vector<std::string> kinds;
    for (const TExprWord* word : Overloads) {
      // A shorter overload has no say in this position.
      if (p >= word->TypeSpec().size()) continue;
      const std::string kind = ArgumentName(word->TypeSpec()[p]);
      if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    std::string argument;
    for (std::size_t k = 0; k < kinds.size(); ++k) argument += (k == 0 ? "" : "|") + kinds[k];
    // Three or more kinds would make the signature hard to read, so they are shown as one word.
    if (kinds.size() > 2) argument = "value";
    const bool optional = static_cast<std::int32_t>(p) >= least;
    // Further optional arguments of the same kind as the first optional one.
    if (optional && static_cast<std::int32_t>(p) > least && argument == firstOptional && most - static_cast<std::size_t>(least) > 2) {
      // With least 1 and four number arguments, positions 0 and 1 are written out and position 2
      // stops here, giving "NAME(number [, number ...])".
      text += " ...";
      // Cutting the count makes the loop below close only the brackets that were opened.
      most = p;
      break;
    }
    if (static_cast<std::int32_t>(p) == least) firstOptional = argument;
    text += std::string(optional ? (p > 0 ? " [, " : "[") : (p > 0 ? ", " : "")) + argument;
  }
  // Each optional argument opened one bracket: least 1 and most 3 end in "]]".
  for (std::size_t p = static_cast<std::size_t>(least); p < most; ++p) text += ']';
  return text + ')';
}

}  // namespace

void PrintExpressionHelp(std::ostream& Out) {
  Out << "Expressions (dBase): field names, 'text' or \"text\", numbers (12, 1.5, $FF), .T. .F.\n"
         "  Operators, from the tightest; left to right within a line:\n"
         "    - +                sign\n"
         "    ^ **               power\n"
         "    * / %              multiply, divide, modulo (% as MOD)\n"
         "    + -                add, subtract; texts: join (- moves trailing blanks to the end);\n"
         "                       date + days, date - days, date - date (days)\n"
         "    = == <> # != < > <= >= $\n"
         "                       compare (== exact; $: left text contained in right)\n"
         "    NOT .NOT. !        not\n"
         "    AND .AND.          and\n"
         "    OR .OR.            or\n"
         "  Functions:\n";
  const TExpressList& words = BuiltInWords().CommonWords;
  std::vector<const TExprWord*> overloads;
  std::string line = "   ";
  const auto flush = [&] {
    if (overloads.empty()) return;
    const std::string signature = Signature(overloads);
    overloads.clear();
    // The 1 is the space put before each signature.
    if (line.size() + signature.size() + 1 > 100) {
      Out << line << '\n';
      line = "   ";
    }
    line += ' ' + signature;
  };
  for (std::int32_t i = 0; i < words.Count(); ++i) {
    const TExprWord* word = words.At(i);
    if (!word->IsFunction() || word->IsOperator()) continue;
    // Only the first overload needs comparing, since a group holds a single name.
    if (!overloads.empty() && overloads.front()->Name() != word->Name()) flush();
    overloads.push_back(word);
  }
  // The last group has no following name to push it out.
  flush();
  Out << line << '\n';
}
