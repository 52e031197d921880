// Resolving every record's word against the kinds of its arguments: the overload that fits, a
// numeric argument converted to the kind a function asks for, or a message that says what
// does not fit.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/expr/built_in_words.h"
#include "engine/expr/expr_compiler.h"
#include "engine/expr/parser_exception.h"
#include "engine/messages/expr_messages.h"

namespace {

enum TVerdict { vFits = 0, vTooFew = 1, vTypeMismatch = 2, vTooMany = 3, vNotAFunction = 4 };

// How far an argument's kind may differ from the one asked for: not at all; by a number that
// widens without loss (integer to 64 bits or floating point); by any number.
enum class TFit { Exact, Widening, Numeric };

bool IsNumeric(TExpressionType Type) { return Type == etInteger || Type == etLargeInt || Type == etFloat; }

bool Accepts(TExpressionType Expected, TExpressionType Actual, TFit Fit) {
  if (Expected == Actual) return true;
  if (Fit == TFit::Exact || !IsNumeric(Expected) || !IsNumeric(Actual)) return false;
  return Fit == TFit::Numeric || Actual == etInteger || (Actual == etLargeInt && Expected == etFloat);
}

TExpressionType ExpectedType(const TExprWord* Word, std::int32_t Position) {
  const std::string& letters = Word->TypeSpec();
  return static_cast<std::size_t>(Position) < letters.size() ? ExprTypeFromChar(letters[Position]) : etUnknown;
}

std::int32_t ArgumentCount(const TExpressionRec* Rec) {
  std::int32_t count = 0;
  while (count < MaxArg && Rec->ArgList[count]) ++count;
  return count;
}

int ArgumentVerdict(const TExpressionRec* Rec, const TExprWord* Word, TFit Fit) {
  const bool plainFunction = Word->IsFunction() && !Word->IsOperator();
  if (plainFunction != Rec->WantsFunction) return vNotAFunction;
  const std::int32_t maxArgs = std::min(Word->MaxFunctionArg(), MaxArg);
  std::int32_t p = 0;
  for (; p < maxArgs && Rec->ArgList[p]; ++p)
    if (!Accepts(ExpectedType(Word, p), Rec->ArgList[p]->ExprWord->ResultType(), Fit)) return vTypeMismatch;
  if (p < Word->MinFunctionArg()) return vTooFew;
  if (maxArgs < MaxArg && Rec->ArgList[maxArgs]) return vTooMany;
  return vFits;
}

int RankOf(int Verdict) {
  switch (Verdict) {
    case vTooFew: return 3;
    case vTooMany: return 2;
    case vTypeMismatch: return 1;
    default: return 0;
  }
}

const char* KindName(TExpressionType Type) {
  switch (Type) {
    case etString: return "character";
    case etBoolean: return "logical";
    case etDateTime: return "date";
    default: return IsNumeric(Type) ? "numeric" : "unknown";
  }
}

std::string KindList(const std::vector<TExpressionType>& Kinds) {
  std::vector<std::string> names;
  for (TExpressionType kind : Kinds) {
    const std::string name = KindName(kind);
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

}  // namespace

void TCustomExpressionParser::CheckArguments(TExpressionRec* Root) {
  ForEachRecBottomUp(Root, [this](TExpressionRec* Rec) { CheckRecArguments(Rec); });
}

// The words of Rec's name in table order, from the first of them.
std::vector<TExprWord*> TCustomExpressionParser::Overloads(const TExprWord* Word) const {
  std::vector<TExprWord*> words;
  std::int32_t index = FWordsList.IndexOf(const_cast<TExprWord*>(Word));
  if (index < 0) return {const_cast<TExprWord*>(Word)};
  while (index > 0 && CompareWordNames(FWordsList.At(index - 1)->Name(), Word->Name()) == 0) --index;
  for (; index < FWordsList.Count() && CompareWordNames(FWordsList.At(index)->Name(), Word->Name()) == 0; ++index)
    words.push_back(FWordsList.At(index));
  return words;
}

// Arguments are resolved before the record that takes them. Exact kinds first; then numbers
// that widen; then any number, converted to the kind the word asks for.
void TCustomExpressionParser::CheckRecArguments(TExpressionRec* Rec) {
  const std::vector<TExprWord*> overloads = Overloads(Rec->ExprWord);
  int verdict = vNotAFunction;
  for (const TFit fit : {TFit::Exact, TFit::Widening, TFit::Numeric}) {
    for (TExprWord* word : overloads) {
      const int wordVerdict = ArgumentVerdict(Rec, word, fit);
      // A wrong count of arguments tells more than a kind that another overload might take.
      if (fit == TFit::Exact && (verdict == vNotAFunction || RankOf(wordVerdict) > RankOf(verdict))) verdict = wordVerdict;
      if (wordVerdict != vFits) continue;
      Rec->ExprWord = word;
      Rec->Oper = word->ExprFunc();
      if (fit != TFit::Exact) ConvertArguments(Rec);
      return;
    }
  }
  if (!Rec->WantsFunction) {
    TExprWord* defined = DefineUnknownIdentifier(Rec->ExprWord->Name());
    if (defined != nullptr) {
      TakeDefinedWord(Rec, defined);
      verdict = ArgumentVerdict(Rec, defined, TFit::Exact);
    }
  }
  switch (verdict) {
    case vFits: return;
    case vTooFew: throw EParserException(kMsgTooFewOperands);
    case vTypeMismatch: throw EParserException(TypeMismatchMessage(Rec, overloads));
    case vTooMany: throw EParserException(kMsgTooManyOperands);
    default: throw EParserException(kMsgNoSuchFunction);
  }
}

void TCustomExpressionParser::ConvertArguments(TExpressionRec* Rec) {
  for (std::int32_t p = 0; p < MaxArg && Rec->ArgList[p]; ++p) {
    const TExpressionType actual = Rec->ArgList[p]->ExprWord->ResultType();
    const TExpressionType expected = ExpectedType(Rec->ExprWord, p);
    if (actual == expected) continue;
    TExprWord* conversion = NumericConversion(actual, expected);
    std::unique_ptr<TExpressionRec> converted = NewExpressionRec();
    converted->ExprWord = conversion;
    converted->Oper = conversion->ExprFunc();
    converted->WantsFunction = true;
    converted->ArgList[0] = std::move(Rec->ArgList[p]);
    Rec->ArgList[p] = std::move(converted);
  }
}

// Names the word and the argument whose kind no overload takes.
std::string TCustomExpressionParser::TypeMismatchMessage(const TExpressionRec* Rec,
                                                         const std::vector<TExprWord*>& Overloads) {
  std::string name = Rec->ExprWord->Name();
  // A sign is named as written.
  if (name.size() == 2 && name[1] == '@') name.pop_back();
  const std::int32_t count = ArgumentCount(Rec);
  const auto actual = [Rec](std::int32_t p) { return Rec->ArgList[p]->ExprWord->ResultType(); };
  if (Rec->ExprWord->IsOperator()) {
    std::string kinds = count == 1 ? std::string("a ") + KindName(actual(0)) + " operand"
                                   : std::string(KindName(actual(0))) + " and " + KindName(actual(1)) + " operands";
    return std::string(kMsgArgumentTypeMismatch) + ": operator " + name + " cannot take " + kinds;
  }
  std::vector<const TExprWord*> candidates(Overloads.begin(), Overloads.end());
  for (std::int32_t p = 0; p < count; ++p) {
    std::vector<TExpressionType> expected;
    std::vector<const TExprWord*> remaining;
    for (const TExprWord* word : candidates) {
      const TExpressionType kind = ExpectedType(word, p);
      if (kind == etUnknown) continue;
      expected.push_back(kind);
      if (Accepts(kind, actual(p), TFit::Numeric)) remaining.push_back(word);
    }
    if (remaining.empty() && !expected.empty())
      return std::string(kMsgArgumentTypeMismatch) + ": argument " + std::to_string(p + 1) + " of " + name + "() is " +
             KindName(actual(p)) + ", " + KindList(expected) + " expected";
    candidates = remaining;
  }
  return kMsgArgumentTypeMismatch;
}

// The new word goes right after the first word of its name, so that lookups keep finding the
// word that stood first.
void TCustomExpressionParser::TakeDefinedWord(TExpressionRec* Rec, TExprWord* Defined) {
  const std::int32_t position = FWordsList.IndexOf(Defined);
  if (position >= 0 && position + 1 < FWordsList.Count() &&
      CompareWordNames(FWordsList.At(position + 1)->Name(), Defined->Name()) == 0)
    FWordsList.Exchange(position, position + 1);
  Rec->ExprWord = Defined;
  Rec->Oper = Defined->ExprFunc();
}
