/*
 * Turns expression text into a chain of records that can be run again and again without reparsing.
 * CompileText drives the passes in a fixed order: tokens, normalized tokens, a tree, words settled
 * by argument type, value pointers, constant folding, and last the linking of the tree into an
 * execution chain. Each pass relies on what the one before left in the records. Records own their
 * argument records and point at words held by the word table or the constants list, so those lists
 * must outlive the tree. Results reach the caller through one growing result buffer, which folding
 * also borrows as scratch space.
 */
#include "engine/expr/expr_compiler.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/expr/deferred_value.h"
#include "engine/expr/logical_routines.h"
#include "engine/expr/number_conversion.h"
#include "engine/expr/parser_exception.h"
#include "engine/messages/expr_messages.h"

namespace {

constexpr std::int32_t kInitialBufferSize = 32;
// Each level of nesting (brackets, function arguments, operators of different precedence)
// costs a few stack frames while compiling; beyond this the text is refused rather than
// risking the stack. Chains of operators of one precedence do not nest: they are built and
// walked without recursion, however long.
constexpr std::int32_t kMaxNesting = 1000;

// ArgumentVerdict gives one of these and CheckRecArguments turns those other than vFits into
// exceptions.
enum TVerdict { vFits = 0, vTooFew = 1, vTypeMismatch = 2, vTooMany = 3, vNotAFunction = 4 };

// The cast matters where char is signed: a byte such as 0xE9 would be negative and pass for a
// blank, so accented text would be trimmed away. A zero byte does count as blank.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string TrimControl(const std::string& Text) {
  std::size_t first = 0;
  std::size_t last = Text.size();
  while (first < last && IsBlankOrControl(Text[first])) ++first;
  while (last > first && IsBlankOrControl(Text[last - 1])) --last;
  return Text.substr(first, last - first);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsLetter(c) || IsDigit(c); }
bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsLeftBracket(const TExprWord* Word) { return Word->ResultType() == etLeftBracket; }
bool IsRightBracket(const TExprWord* Word) { return Word->ResultType() == etRightBracket; }
bool IsComma(const TExprWord* Word) { return Word->ResultType() == etComma; }
bool IsPunctuation(const TExprWord* Word) { return IsLeftBracket(Word) || IsRightBracket(Word) || IsComma(Word); }

// A larger number means a looser operator. A word that is not a TFunction has precedence 0.
std::int32_t OperPrecOf(const TExprWord* Word) {
  const auto* function = dynamic_cast<const TFunction*>(Word);
  return function != nullptr ? function->OperPrec() : 0;
}

// Runs from the first record along Next.
void RunList(TExpressionRec* First) {
  // With AND, the last record of the left operand carries SkipTo = the AND record and SkipWhen =
  // false. When the left value is 0 the test holds and control jumps over the right operand's
  // records to the AND record itself, which still runs and writes the result. With OR the jump
  // happens on a nonzero left value.
  for (TExpressionRec* rec = First; rec != nullptr;) {
    if (rec->ResetDest) rec->Res->Rewind();
    if (rec->Source != nullptr) rec->Source->Settle();
    rec->Oper(rec);
    // Looked at after Oper has run, because that call writes the very value tested through
    // skipTo->Args[0] and may also move that buffer.
    TExpressionRec* skipTo = rec->SkipTo;
    rec = skipTo != nullptr && (skipTo->Args[0][0] != 0) == rec->SkipWhen ? skipTo : rec->Next;
  }
}

// Recognized by routine, not by name: an operator bound to another routine evaluates both
// operands.
bool DecidesAlone(const TExpressionRec* Rec) { return Rec->Oper == LogicalAnd || Rec->Oper == LogicalOr; }

// A constant's record only pushes the value its word keeps.
bool IsConstantValue(const TExpressionRec* Rec) {
  // Args[0] is filled by BindValuePointers or FoldRec, so the answer is meaningful only after
  // those have run.
  return Rec->ExprWord->IsVariable() && !Rec->ExprWord->CanVary() && Rec->Args[0] != nullptr;
}

}  // namespace

TCustomExpressionParser::TCustomExpressionParser() {
  FExpResultStorage = std::make_unique<char[]>(kInitialBufferSize);
  // Position equal to start means that nobody has claimed the buffer yet; LinkEvaluationList tests
  // exactly this.
  FExpResult = FExpResultPos = FExpResultStorage.get();
  FExpResultSize = kInitialBufferSize;
}

// The records go first, while the words they point at still exist. Overrides of ClearExpressions
// in subclasses do not run here, as those parts are already destroyed.
TCustomExpressionParser::~TCustomExpressionParser() { TCustomExpressionParser::ClearExpressions(); }

std::unique_ptr<TExpressionRec> TCustomExpressionParser::NewExpressionRec() {
  return std::make_unique<TExpressionRec>();
}

// Arguments are linked before their taker, so the last record is normally the root. A
// concatenation has no record in the list; when it is the root, its last linked piece gives the
// type.
TExpressionType TCustomExpressionParser::GetResultType() const {
  return FLastRec != nullptr ? FLastRec->ExprWord->ResultType() : etUnknown;
}

void TCustomExpressionParser::ClearExpressions() {
  // Both pointers refer into the tree FRoot owns, so they are cleared before it is freed.
  FCurrentRec = nullptr;
  FLastRec = nullptr;
  FRoot.reset();
}

TIntegerVariable* TCustomExpressionParser::DefineIntegerVariable(const std::string& AVarName, std::int32_t* AValue) {
  // The downcast holds because Add answers the same object it was given; the table takes over its
  // ownership, and the caller gets a plain reference.
  return static_cast<TIntegerVariable*>(FWordsList.Add(std::make_unique<TIntegerVariable>(AVarName, AValue)));
}

TLargeIntVariable* TCustomExpressionParser::DefineLargeIntVariable(const std::string& AVarName, std::int64_t* AValue) {
  return static_cast<TLargeIntVariable*>(FWordsList.Add(std::make_unique<TLargeIntVariable>(AVarName, AValue)));
}

TFloatVariable* TCustomExpressionParser::DefineFloatVariable(const std::string& AVarName, double* AValue) {
  return static_cast<TFloatVariable*>(FWordsList.Add(std::make_unique<TFloatVariable>(AVarName, AValue)));
}

TDateTimeVariable* TCustomExpressionParser::DefineDateTimeVariable(const std::string& AVarName, double* AValue) {
  return static_cast<TDateTimeVariable*>(FWordsList.Add(std::make_unique<TDateTimeVariable>(AVarName, AValue)));
}

TBooleanVariable* TCustomExpressionParser::DefineBooleanVariable(const std::string& AVarName, bool* AValue) {
  return static_cast<TBooleanVariable*>(FWordsList.Add(std::make_unique<TBooleanVariable>(AVarName, AValue)));
}

TStringVariable* TCustomExpressionParser::DefineStringVariable(const std::string& AVarName, char** AValue) {
  return static_cast<TStringVariable*>(FWordsList.Add(std::make_unique<TStringVariable>(AVarName, AValue)));
}

// Several functions may share a name and differ in argument types or result. CheckRecArguments
// tries them in table order until one fits.
TFunction* TCustomExpressionParser::DefineFunction(const std::string& AFunctName, const std::string& AShortName,
                                                   const std::string& ADescription, const std::string& ATypeSpec,
                                                   std::int32_t AMinFunctionArg, TExpressionType AResultType,
                                                   TExprFunc AFuncAddress) {
  return static_cast<TFunction*>(FWordsList.Add(TFunction::Create(AFunctName, AShortName, ATypeSpec,
                                                                  AMinFunctionArg, AResultType, AFuncAddress,
                                                                  ADescription)));
}

std::int32_t TCustomExpressionParser::AddExpression(const std::string& AnExpression) {
  // An empty text leaves the previously compiled expression in place. A text of blanks is not
  // empty: it yields no tokens, BuildTree answers nullptr for the range 0 to -1, and CompileText
  // raises.
  if (AnExpression.empty()) return -1;
  CompileText(AnExpression);
  return 0;
}

void TCustomExpressionParser::Evaluate(const std::string& AnExpression) {
  // Nothing runs for an empty text, so ExpResult still shows the earlier value.
  if (AnExpression.empty()) return;
  AddExpression(AnExpression);
  RunEvaluationList();
}

void TCustomExpressionParser::RunEvaluationList() { RunList(FCurrentRec); }

void TCustomExpressionParser::GetFunctionNames(std::vector<std::string>& AList) const {
  for (std::int32_t i = 0; i < FWordsList.Count(); ++i) {
    const TExprWord* word = FWordsList.At(i);
    // A word without a description is left out of the list. For the others the brackets hold one
    // separator fewer than the maximum argument count: a maximum of 3 gives NAME(,,) with the
    // default separator.
    if (word->Description().empty()) continue;
    std::string line = word->Name();
    if (word->MaxFunctionArg() > 0) {
      line += '(';
      line.append(static_cast<std::size_t>(word->MaxFunctionArg() - 1), FArgSeparator);
      line += ')';
    }
    AList.push_back(std::move(line));
  }
}

std::string TCustomExpressionParser::GetFunctionDescription(const std::string& AFunction) const {
  // Accepts the lines made by GetFunctionNames as well as bare names: without a bracket find
  // answers npos, and substr then takes the whole text.
  const std::string name = AFunction.substr(0, AFunction.find('('));
  std::int32_t index;
  if (!FWordsList.Search(name, index)) return {};
  return FWordsList.At(index)->Description();
}

// ---- compiling ---------------------------------------------------------------------------

void TCustomExpressionParser::CompileText(const std::string& Text) {
  if (Text.empty()) return;
  TExprCollection tokens;
  // The new tree is built beside the old one, so an exception in any pass up to folding leaves the
  // old list linked. Folding may by then have overwritten the result buffer.
  Tokenize(Text, tokens);
  NormalizeTokens(tokens);
  std::unique_ptr<TExpressionRec> root = BuildTree(tokens, 0, tokens.Count() - 1, 0);
  if (!root) throw EParserException(kMsgOperatorFunctionMissing);
  // Must precede the binding of pointers, since it can swap a record's word for another of the
  // same name. Binding in turn must precede folding, which runs records that read their constants
  // through Args[0].
  CheckArguments(root.get());
  BindValuePointers(root.get());
  if (FOptimize) FoldConstants(root);
  // The previous list, if any, goes with the previous root.
  FRoot.reset();
  FCurrentRec = nullptr;
  FLastRec = nullptr;
  // Folding leaves the position advanced. Without this reset the first record would not see an
  // unclaimed buffer and would append to old contents instead of starting over.
  FExpResultPos = FExpResult;
  TEvalList list;
  LinkEvaluationList(root.get(), ResultBuffer(), list);
  FRoot = std::move(root);
  FCurrentRec = list.First;
  FLastRec = list.Last;
}

TBufferRef TCustomExpressionParser::ResultBuffer() {
  // Hands out the addresses of the members, not their values, so that a writer that enlarges the
  // buffer updates FExpResult for everyone.
  return TBufferRef{&FExpResultStorage, &FExpResult, &FExpResultPos, &FExpResultSize};
}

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
  // Optional fraction, then optional exponent (lower-case e only).
  const auto scanFractionExponent = [&](std::size_t j) {
    if (j < n && text[j] == FDecimalSeparator) j = scanDigits(j + 1);
    if (j < n && text[j] == 'e') {
      ++j;
      if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
      j = scanDigits(j);
    }
    return j;
  };
  while (i < n) {
    while (i < n && text[i] == ' ') ++i;
    if (i >= n) break;
    const char c = text[i];
    const char next = i + 1 < n ? text[i + 1] : '\0';
    // At least one character is consumed per round, so the loop ends even on a character no branch
    // knows; that one goes to the word lookup as a token of its own.
    std::size_t j = i + 1;
    bool constant = false;
    if (c == FHexChar) {
      while (j < n && IsHexDigit(text[j])) ++j;
      // A hex sign followed by hex digits starts a number, as in $1F. When no hex digit follows,
      // it is the first character of a word: $total is looked up whole, sign included.
      if (j > i + 1) {
        constant = true;
        j = scanFractionExponent(j);
      } else {
        while (j < n && IsIdentChar(text[j])) ++j;
      }
    } else if (c == FDecimalSeparator || IsDigit(c)) {
      constant = true;
      // Scanning starts at i, not after it, so a text such as .5 has no leading digits and goes
      // straight to its fraction.
      j = scanFractionExponent(scanDigits(i));
    } else if (IsQuote(c)) {
      constant = true;
      // The token keeps its quotes and ends at the next quote of the same kind, so the other kind
      // may appear inside. Without a closing quote it takes the rest of the text.
      const std::size_t close = text.find(c, i + 1);
      j = close == std::string::npos ? n : close + 1;
    } else if (IsLetter(c)) {
      while (j < n && IsIdentChar(text[j])) ++j;
    } else if (c == '<' || c == '>' || c == '=') {
      if (next == '<' || next == '=' || next == '>') ++j;
    } else if (c == '!' || c == ':') {
      if (next == '=') ++j;
    } else if (c == '&' || c == '|') {
      if (next == c) ++j;
    } else if (c == '+' || c == '-') {
      // Doubled signs form one token only when the table holds such a word. Otherwise they stay
      // two tokens, which NormalizeTokens can merge into a single sign.
      if (next == c && HasWord(std::string(2, c))) ++j;
    }
    // Just spaces are skipped between tokens. A tab or line break becomes a one-character token,
    // is trimmed to nothing here and then dropped.
    const std::string token = TrimControl(text.substr(i, j - i));
    i = j;
    if (constant) {
      AddConstantToken(token, List);
    } else if (!token.empty()) {
      AddWordToken(token, List);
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
    // The hex digits are rewritten in decimal and the remainder is kept: $FF becomes 255, and
    // $1F.5 becomes 31.5, which is then read as a float.
    text = std::to_string(value) + text.substr(end);
  }
  std::unique_ptr<TExprWord> constant;
  // Quotes are tested before the separator, so that '1.5' in quotes stays a text and does not
  // become a number.
  if (!text.empty() && IsQuote(text[0])) {
    constant = std::make_unique<TStringConstant>(text);
  } else if (text.find(FDecimalSeparator) != std::string::npos) {
    // Number texts are read with '.', whatever the system's separator is.
    std::string number = text;
    std::replace(number.begin(), number.end(), FDecimalSeparator, '.');
    constant = std::make_unique<TFloatConstant>(text, number);
  } else {
    constant = std::make_unique<TIntegerConstant>(StrToInt(text));
  }
  // FConstantsList owns the constant; the token list merely refers to it and can go away after
  // compiling.
  List.Add(FConstantsList.Add(std::move(constant)));
}

void TCustomExpressionParser::AddWordToken(const std::string& Token, TExprCollection& List) {
  std::int32_t index;
  if (!FWordsList.Search(Token, index)) {
    DefineUnknownIdentifier(Token);
    // Searched again because defining a word changes the table and makes the earlier index stale.
    // If the name is still absent, it is reported as unknown.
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
      // A plus or minus is a sign where an operand is expected: at the start, after a comma or
      // left bracket, or after a two-operand operator. In a - -b the first minus follows a value
      // and stays binary, while the second is a sign.
      const bool isSign = previous == nullptr || IsComma(previous) || IsLeftBracket(previous) ||
                          (previous->IsOperator() && previous->MaxFunctionArg() == 2);
      if (isSign) {
        std::int32_t minusCount = 0;
        std::int32_t end = i;
        while (end < List.Count() && isSignWord(List.At(end))) {
          if (List.At(end)->Name() == "-") ++minusCount;
          ++end;
        }
        // The run shrinks to one word, deleted from its end so that lower positions stay valid. In
        // a * --b two minuses are counted, an even number, so +@ is used; three would give -@.
        for (std::int32_t k = end - 1; k > i; --k) List.AtDelete(k);
        const std::string unary = minusCount % 2 != 0 ? "-@" : "+@";
        std::int32_t index;
        if (FWordsList.Search(unary, index)) List.AtPut(i, FWordsList.At(index));
        // Read again, so the checks below see the unary word and not the sign it replaced.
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
    // x ^ 2 uses the special word ^@ if the table has one. In x ^ -2 the next token is the sign,
    // not an integer constant, so the general ^ remains.
    if (word->Name() == "^" && next != nullptr && dynamic_cast<const TIntegerConstant*>(next) != nullptr) {
      std::int32_t index;
      if (FWordsList.Search("^@", index)) List.AtPut(i, FWordsList.At(index));
    }
  }
}

std::unique_ptr<TExpressionRec> TCustomExpressionParser::BuildTree(const TExprCollection& List, std::int32_t First,
                                                                   std::int32_t Last, std::int32_t Depth) {
  if (Depth > kMaxNesting) throw EParserException(kMsgExpressionTooDeep);
  // Strip the bracket pairs that enclose the whole range.
  std::int32_t leading = 0;
  while (First + leading <= Last && IsLeftBracket(List.At(First + leading))) ++leading;
  std::int32_t trailing = 0;
  while (Last - trailing >= First && IsRightBracket(List.At(Last - trailing))) ++trailing;
  // Equal brackets at both ends need not belong together. In (a)+(b) the depth falls to 0 after a,
  // so nothing is stripped; in ((a)+(b)) it starts at 2 and never falls below 1, so one pair goes.
  // The lowest depth reached is the number of true outer pairs.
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
  // Not an error at this level: an empty range means no operand here, and each caller decides what
  // that implies.
  if (First > Last) return nullptr;

  std::unique_ptr<TExpressionRec> rec = NewExpressionRec();
  if (First == Last) {
    TExprWord* word = List.At(First);
    if (IsPunctuation(word)) throw EParserException(kMsgOperatorFunctionMissing);
    rec->ExprWord = word;
    rec->Oper = word->ExprFunc();
    return rec;
  }

  // The operators of the loosest precedence outside brackets split the range; they group to
  // the right: a OR b OR c is a OR (b OR c).
  std::vector<std::int32_t> splits;
  std::int32_t bestPrec = 0;
  std::int32_t depth = 0;
  for (std::int32_t i = First; i <= Last; ++i) {
    const TExprWord* word = List.At(i);
    if (IsLeftBracket(word)) {
      ++depth;
    } else if (IsRightBracket(word)) {
      --depth;
    } else if (depth == 0 && word->IsOperator()) {
      const std::int32_t prec = OperPrecOf(word);
      // A looser operator discards the splits collected so far, which then lie inside one of its
      // operands and are found again by the deeper BuildTree call.
      if (splits.empty() || prec > bestPrec) {
        splits.assign(1, i);
        bestPrec = prec;
      } else if (prec == bestPrec) {
        splits.push_back(i);
      }
    }
  }
  if (!splits.empty()) {
    // Operands left to right, then the chain from its end, so that no chain recurses.
    std::vector<std::unique_ptr<TExpressionRec>> lefts(splits.size());
    for (std::size_t k = 0; k < splits.size(); ++k) {
      const std::int32_t start = k == 0 ? First : splits[k - 1] + 1;
      // A prefix operator has nothing to its left, so its entry stays null.
      if (splits[k] > start) lefts[k] = BuildTree(List, start, splits[k] - 1, Depth + 1);
    }
    std::unique_ptr<TExpressionRec> right;
    if (splits.back() < Last) right = BuildTree(List, splits.back() + 1, Last, Depth + 1);
    // For a OR b OR c the first round links OR(b, c) and the second OR(a, that link). Each
    // finished link becomes the right operand of the one before it.
    for (std::size_t k = splits.size(); k-- > 0;) {
      const std::int32_t start = k == 0 ? First : splits[k - 1] + 1;
      std::unique_ptr<TExpressionRec> link = NewExpressionRec();
      TExprWord* word = List.At(splits[k]);
      link->ExprWord = word;
      link->Oper = word->ExprFunc();
      std::int32_t argIndex = 0;
      // The index advances only when a left operand exists, so the operand of a prefix operator
      // lands in ArgList[0] and the arguments have no gap.
      if (splits[k] > start) link->ArgList[argIndex++] = std::move(lefts[k]);
      if (right) link->ArgList[argIndex] = std::move(right);
      right = std::move(link);
    }
    return right;
  }

  TExprWord* word = List.At(First);
  if (!word->IsFunction()) throw EParserException(kMsgOperatorFunctionMissing);
  rec->ExprWord = word;
  rec->Oper = word->ExprFunc();
  // Records that the text has the form of a call; ArgumentVerdict then accepts only a plain
  // function for this record.
  rec->WantsFunction = true;
  if (!IsLeftBracket(List.At(First + 1))) return rec;
  std::int32_t argCount = 0;
  std::int32_t pieceStart = First + 2;
  depth = 1;
  for (std::int32_t i = First + 2; i <= Last + 1; ++i) {
    // A missing closing bracket cannot happen in a balanced range; the end of the range closes.
    const bool atEnd = i > Last;
    const TExprWord* token = atEnd ? nullptr : List.At(i);
    bool pieceEnds = atEnd;
    if (!atEnd) {
      if (IsLeftBracket(token)) {
        ++depth;
      } else if (IsRightBracket(token)) {
        // Only the bracket that closes the call, or a comma at depth 1, ends an argument. In F(a,
        // G(b, c)) the second comma is at depth 2 and stays inside the piece G(b, c).
        pieceEnds = --depth == 0;
      } else if (IsComma(token) && depth == 1) {
        pieceEnds = true;
      }
    }
    if (!pieceEnds) continue;
    // Checked before the piece is built and stored, which keeps argCount within the fixed argument
    // array.
    if (argCount == MaxArg) throw EParserException(kMsgTooManyOperands);
    std::unique_ptr<TExpressionRec> argument = BuildTree(List, pieceStart, i - 1, Depth + 1);
    if (!argument) break;  // an empty piece ends the list
    rec->ArgList[argCount++] = std::move(argument);
    if (atEnd || depth == 0) break;
    pieceStart = i + 1;
  }
  return rec;
}

int TCustomExpressionParser::ArgumentVerdict(TExpressionRec* Rec) {
  const TExprWord* word = Rec->ExprWord;
  const bool plainFunction = word->IsFunction() && !word->IsOperator();
  if (plainFunction != Rec->WantsFunction) return vNotAFunction;
  // Capped so that ArgList is not read past its end, whatever maximum the word declares.
  const std::int32_t maxArgs = std::min(word->MaxFunctionArg(), MaxArg);
  const std::string& typeLetters = word->TypeSpec();
  std::int32_t p = 0;
  for (; p < maxArgs && Rec->ArgList[p]; ++p) {
    const char letter = static_cast<std::size_t>(p) < typeLetters.size() ? typeLetters[p] : '\0';
    // Types must match exactly; no conversion is tried here. A mismatch is reported even when
    // arguments are missing as well, as the count is checked afterwards.
    if (Rec->ArgList[p]->ExprWord->ResultType() != ExprTypeFromChar(letter)) return vTypeMismatch;
  }
  if (p < word->MinFunctionArg()) return vTooFew;
  // Arguments are stored without gaps, so looking at the first place beyond the maximum is enough.
  if (maxArgs < MaxArg && Rec->ArgList[maxArgs]) return vTooMany;
  return vFits;
}

void TCustomExpressionParser::CheckArguments(TExpressionRec* Root) {
  ForEachRecBottomUp(Root, [this](TExpressionRec* Rec) { CheckRecArguments(Rec); });
}

// Arguments are resolved before the record that takes them.
void TCustomExpressionParser::CheckRecArguments(TExpressionRec* Rec) {
  int verdict = ArgumentVerdict(Rec);
  while (verdict != vFits) {
    // Words of one name stand side by side in the sorted table, so stepping forward visits the
    // remaining candidates until the name changes. A word that is not in the table, such as a
    // constant, has index -1 and no alternatives.
    const std::int32_t index = FWordsList.IndexOf(Rec->ExprWord);
    if (index < 0 || index + 1 >= FWordsList.Count()) break;
    TExprWord* next = FWordsList.At(index + 1);
    if (CompareWordNames(next->Name(), Rec->ExprWord->Name()) != 0) break;
    Rec->ExprWord = next;
    Rec->Oper = next->ExprFunc();
    verdict = ArgumentVerdict(Rec);
  }
  // A name or operator not written as a call gets one more chance through DefineUnknownIdentifier.
  // If that defines nothing, the exception reflects the last candidate tried, not the first.
  if (verdict != vFits && !Rec->WantsFunction) {
    TExprWord* defined = DefineUnknownIdentifier(Rec->ExprWord->Name());
    if (defined != nullptr) {
      TakeDefinedWord(Rec, defined);
      verdict = ArgumentVerdict(Rec);
    }
  }
  switch (verdict) {
    case vFits: return;
    case vTooFew: throw EParserException(kMsgTooFewOperands);
    case vTypeMismatch: throw EParserException(kMsgArgumentTypeMismatch);
    case vTooMany: throw EParserException(kMsgTooManyOperands);
    default: throw EParserException(kMsgNoSuchFunction);
  }
}

// The new word goes right after the first word of its name, so that lookups keep finding the
// word that stood first.
void TCustomExpressionParser::TakeDefinedWord(TExpressionRec* Rec, TExprWord* Defined) {
  const std::int32_t position = FWordsList.IndexOf(Defined);
  // A word absent from the table has position -1; there is then nothing to reorder, and the record
  // still takes it.
  if (position >= 0 && position + 1 < FWordsList.Count() &&
      CompareWordNames(FWordsList.At(position + 1)->Name(), Defined->Name()) == 0)
    FWordsList.Exchange(position, position + 1);
  Rec->ExprWord = Defined;
  Rec->Oper = Defined->ExprFunc();
}

void TCustomExpressionParser::BindValuePointers(TExpressionRec* Root) {
  ForEachRecBottomUp(Root, [](TExpressionRec* Rec) {
    // Function records are skipped: their Args are set up during linking, when argument buffers
    // are assigned.
    if (Rec->ExprWord->IsVariable()) {
      Rec->Args[0] = static_cast<char*>(Rec->ExprWord->AsPointer());
      Rec->Args[1] = reinterpret_cast<char*>(Rec->ExprWord->LenAsPointer());
      if (const auto* variable = dynamic_cast<const TVariable*>(Rec->ExprWord)) Rec->Source = variable->Source();
    }
  });
}

void TCustomExpressionParser::FoldConstants(std::unique_ptr<TExpressionRec>& Root) {
  const auto argumentCount = [](const TExpressionRec* Rec) { return std::min(Rec->ExprWord->MaxFunctionArg(), MaxArg); };
  std::unordered_set<const TExpressionRec*> varying;
  // Bottom-up order means a record's arguments are already classified when it is reached. In a + 2
  // * 3 with a varying a, the sum varies but the product does not, so just the product is folded,
  // to 6.
  ForEachRecBottomUp(Root.get(), [&](TExpressionRec* Rec) {
    bool varies = Rec->ExprWord->CanVary();
    for (std::int32_t i = 0; i < argumentCount(Rec) && !varies; ++i)
      varies = Rec->ArgList[i] && varying.count(Rec->ArgList[i].get()) != 0;
    if (varies) varying.insert(Rec);
  });
  // The largest parts that cannot vary are folded, from the root down.
  std::vector<std::unique_ptr<TExpressionRec>*> pending{&Root};
  while (!pending.empty()) {
    std::unique_ptr<TExpressionRec>& rec = *pending.back();
    pending.pop_back();
    if (!rec) continue;
    if (varying.count(rec.get()) != 0) {
      for (std::int32_t i = 0; i < argumentCount(rec.get()); ++i) pending.push_back(&rec->ArgList[i]);
    } else {
      FoldRec(rec);
    }
  }
}

void TCustomExpressionParser::FoldRec(std::unique_ptr<TExpressionRec>& Rec) {
  if (Rec->ExprWord->IsVariable()) return;

  const TExpressionType kind = Rec->ExprWord->ResultType();
  // Other result types have no constant form below; such a part stays in the tree and is computed
  // on each run.
  if (kind != etString && kind != etBoolean && kind != etFloat && kind != etInteger) return;
  // Evaluate once into the result buffer; the subtree's records go when Rec is replaced, or
  // with the tree when evaluation fails.
  FExpResultPos = FExpResult;
  TEvalList list;
  LinkEvaluationList(Rec.get(), ResultBuffer(), list);
  RunList(list.First);

  std::unique_ptr<TExprWord> constant;
  switch (kind) {
    case etString:
      constant = TStringConstant::CreateAsValue(std::string(FExpResult));
      break;
    case etBoolean:
      constant = std::make_unique<TBooleanConstant>("", *FExpResult != 0);
      break;
    case etFloat: {
      double value;
      // Copied bytewise, since a char buffer may not be read directly as a double.
      std::memcpy(&value, FExpResult, sizeof value);
      constant = TFloatConstant::CreateAsDouble("", value);
      break;
    }
    default: {
      std::int32_t value;
      std::memcpy(&value, FExpResult, sizeof value);
      constant = std::make_unique<TIntegerConstant>(value);
      break;
    }
  }
  std::unique_ptr<TExpressionRec> folded = NewExpressionRec();
  TExprWord* word = FConstantsList.Add(std::move(constant));
  folded->ExprWord = word;
  folded->Oper = word->ExprFunc();
  // BindValuePointers has already run, so the new record needs its value pointer set here; without
  // it IsConstantValue would not recognize the constant.
  folded->Args[0] = static_cast<char*>(word->AsPointer());
  // Frees the folded subtree, and with it the records the local list points at; that list must not
  // be used after this.
  Rec = std::move(folded);
}

void TCustomExpressionParser::LinkEvaluationList(TExpressionRec* Root, TBufferRef Buffer, TEvalList& List) {
  // Arguments are linked before the record that reads them; each writes into the buffer its
  // taker gives it. Kept on an explicit stack, so long chains do not recurse.
  struct TStep {
    TExpressionRec* Rec;
    TBufferRef Buffer;
    std::int32_t NextArg;
  };
  std::vector<TStep> steps{{Root, Buffer, -1}};
  while (!steps.empty()) {
    // This reference dies when steps grows or shrinks, so NextArg is advanced before the push and
    // the buffer is copied before the pop.
    TStep& step = steps.back();
    TExpressionRec* rec = step.Rec;
    // String concatenation: the pieces write one after the other into the same buffer.
    const bool concatenation = rec->Oper == nullptr;
    if (step.NextArg < 0) {
      step.NextArg = 0;
      if (!concatenation) {
        rec->TextCodePage = &FTextCodePage;
        // The first writer into a buffer restarts it on every run; later ones append. With three
        // texts concatenated, the first finds position equal to start and claims the buffer, and
        // the other two find it moved on.
        rec->ResetDest = *step.Buffer.MemoryPos == *step.Buffer.Memory;
        // Only the first writer needs to see the start; one step past it marks the buffer as taken.
        if (rec->ResetDest) ++*step.Buffer.MemoryPos;
      }
    }
    const std::int32_t i = step.NextArg;
    // At i == 1 the left operand is linked and the right one is not, so the list's last record is
    // where the jump must start. The test fails when the left side is a constant read in place or
    // a concatenation, and then both sides run.
    if (i == 1 && DecidesAlone(rec) && List.Last == rec->ArgList[0].get()) {
      List.Last->SkipTo = rec;
      List.Last->SkipWhen = rec->Oper == LogicalOr;
    }
    if (i < MaxArg && rec->ArgList[i]) {
      ++step.NextArg;
      TBufferRef argumentBuffer = step.Buffer;
      if (!concatenation) {
        rec->ArgsType[i] = rec->ArgList[i]->ExprWord->ResultType();
        if (IsConstantValue(rec->ArgList[i].get())) {
          // Read where it is kept rather than copied anew for every record.
          rec->Args[i] = rec->ArgList[i]->Args[0];
          continue;
        }
        rec->ArgsStorage[i] = std::make_unique<char[]>(kInitialBufferSize);
        rec->Args[i] = rec->ArgsPos[i] = rec->ArgsStorage[i].get();
        rec->ArgsSize[i] = kInitialBufferSize;
        // Passes the addresses of this record's own fields, so when the argument's writer enlarges
        // the storage, Args[i] follows it.
        argumentBuffer = TBufferRef{&rec->ArgsStorage[i], &rec->Args[i], &rec->ArgsPos[i], &rec->ArgsSize[i]};
      }
      steps.push_back({rec->ArgList[i].get(), argumentBuffer, -1});
      continue;
    }
    const TBufferRef own = step.Buffer;
    steps.pop_back();
    // The pieces have already written into the shared buffer, so the concatenation itself needs no
    // step at run time.
    if (concatenation) continue;
    rec->Res = std::make_unique<TDynamicType>(own.Storage, own.Memory, own.MemoryPos, own.Size);
    rec->Next = nullptr;
    if (List.First == nullptr) List.First = rec;
    else List.Last->Next = rec;
    List.Last = rec;
  }
}
