/*
 * Turns expression text into a tree of records, then threads that tree into a flat list that can
 * be run repeatedly without parsing again. CompileText drives the work: tokens, tree, argument
 * checks, value pointers, folding of constant parts, linking. The tree owns the records, while the
 * list only runs through them by Next, and the linked order puts arguments before their taker.
 * Values travel through growable buffers: each record writes into the argument buffer of its taker
 * or, at the top, into the result buffer behind ExpResult(). Folding borrows the same linker,
 * runner and result buffer while compiling.
 */
#include "engine/expr/expr_compiler.h"

#include <algorithm>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/expr/deferred_value.h"
#include "engine/expr/expr_token_kinds.h"
#include "engine/expr/logical_routines.h"
#include "engine/expr/number_conversion.h"
#include "engine/expr/parser_exception.h"
#include "engine/messages/expr_messages.h"

using namespace expr_tokens;

namespace {

// Only the starting size in bytes of the result buffer and of each argument buffer; the current
// size is kept beside each buffer and handed to writers by address.
constexpr std::int32_t kInitialBufferSize = 32;

// Runs from the first record along Next.
void RunList(TExpressionRec* First) {
  for (TExpressionRec* rec = First; rec != nullptr;) {
    // Linking leaves the write position one past the start, and an earlier run leaves it after the
    // old value, so the first writer of a buffer starts it over. Later writers of the same buffer
    // append.
    if (rec->ResetDest) rec->Res->Rewind();
    // Must come before Oper, which reads the value. Records that are jumped over do not settle
    // their source at all.
    if (rec->Source != nullptr) rec->Source->Settle();
    rec->Oper(rec);
    TExpressionRec* skipTo = rec->SkipTo;
    // Tested after Oper because Args[0] of the target is the value this record has just written.
    // With an OR as target SkipWhen is true: a left value of 1 jumps straight to the OR, and a 0
    // goes on along Next into the right operand.
    rec = skipTo != nullptr && (skipTo->Args[0][0] != 0) == rec->SkipWhen ? skipTo : rec->Next;
  }
}

bool DecidesAlone(const TExpressionRec* Rec) { return Rec->Oper == LogicalAnd || Rec->Oper == LogicalOr; }

// A constant's record only pushes the value its word keeps.
bool IsConstantValue(const TExpressionRec* Rec) {
  // Needs BindValuePointers or FoldRec to have set Args[0]; a constant without a value pointer is
  // linked like any other record.
  return Rec->ExprWord->IsVariable() && !Rec->ExprWord->CanVary() && Rec->Args[0] != nullptr;
}

}  // namespace

// make_unique zeroes the block, so ExpResult() reads as an empty text before anything is compiled.
TCustomExpressionParser::TCustomExpressionParser() {
  FExpResultStorage = std::make_unique<char[]>(kInitialBufferSize);
  FExpResult = FExpResultPos = FExpResultStorage.get();
  FExpResultSize = kInitialBufferSize;
}

// The qualified call states what a destructor does anyway: overrides in subclasses are no longer
// reachable here.
TCustomExpressionParser::~TCustomExpressionParser() { TCustomExpressionParser::ClearExpressions(); }

std::unique_ptr<TExpressionRec> TCustomExpressionParser::NewExpressionRec() {
  return std::make_unique<TExpressionRec>();
}

// The last linked record is the root or, when the root is a concatenation, its last piece, since
// concatenations get no place in the list.
TExpressionType TCustomExpressionParser::GetResultType() const {
  return FLastRec != nullptr ? FLastRec->ExprWord->ResultType() : etUnknown;
}

// Both list pointers point into the tree, so they are dropped before it is freed. Running the list
// afterwards does nothing, and the result type becomes etUnknown.
void TCustomExpressionParser::ClearExpressions() {
  FFixedTextLength = -1;
  FCurrentRec = nullptr;
  FLastRec = nullptr;
  FRoot.reset();
}

// The word list takes ownership. Casting back is valid because Add answers the very item it was
// given; the other Define methods rely on the same.
TIntegerVariable* TCustomExpressionParser::DefineIntegerVariable(const std::string& AVarName, std::int32_t* AValue) {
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

TFunction* TCustomExpressionParser::DefineFunction(const std::string& AFunctName, const std::string& AShortName,
                                                   const std::string& ADescription, const std::string& ATypeSpec,
                                                   std::int32_t AMinFunctionArg, TExpressionType AResultType,
                                                   TExprFunc AFuncAddress) {
  return static_cast<TFunction*>(FWordsList.Add(TFunction::Create(AFunctName, AShortName, ATypeSpec,
                                                                  AMinFunctionArg, AResultType, AFuncAddress,
                                                                  ADescription)));
}

// An empty text leaves the previously compiled expression in place.
std::int32_t TCustomExpressionParser::AddExpression(const std::string& AnExpression) {
  if (AnExpression.empty()) return -1;
  CompileText(AnExpression);
  return 0;
}

// Compiles on every call. To evaluate one expression over many records, call AddExpression once
// and RunEvaluationList for each record.
void TCustomExpressionParser::Evaluate(const std::string& AnExpression) {
  if (AnExpression.empty()) return;
  AddExpression(AnExpression);
  RunEvaluationList();
}

void TCustomExpressionParser::RunEvaluationList() { RunList(FCurrentRec); }

void TCustomExpressionParser::GetFunctionNames(std::vector<std::string>& AList) const {
  for (std::int32_t i = 0; i < FWordsList.Count(); ++i) {
    const TExprWord* word = FWordsList.At(i);
    // Words without a description are left out of the list.
    if (word->Description().empty()) continue;
    std::string line = word->Name();
    if (word->MaxFunctionArg() > 0) {
      line += '(';
      // One separator fewer than the largest argument count: a function of three arguments is
      // listed as NAME(,,) when the separator is a comma.
      line.append(static_cast<std::size_t>(word->MaxFunctionArg() - 1), FArgSeparator);
      line += ')';
    }
    AList.push_back(std::move(line));
  }
}

std::string TCustomExpressionParser::GetFunctionDescription(const std::string& AFunction) const {
  // Cuts at the bracket, so a line from GetFunctionNames can be passed in as it is; without a
  // bracket the whole text is the name.
  const std::string name = AFunction.substr(0, AFunction.find('('));
  std::int32_t index;
  if (!FWordsList.Search(name, index)) return {};
  return FWordsList.At(index)->Description();
}

// ---- compiling ---------------------------------------------------------------------------

void TCustomExpressionParser::CompileText(const std::string& Text) {
  if (Text.empty()) return;
  TExprCollection tokens;
  Tokenize(Text, tokens);
  NormalizeTokens(tokens);
  // First and last token positions are both inclusive. The tree stays in a local until it is
  // linked, so an exception on the way frees it.
  std::unique_ptr<TExpressionRec> root = BuildTree(tokens, 0, tokens.Count() - 1, 0);
  if (!root) throw EParserException(kMsgOperatorFunctionMissing);
  CheckArguments(root.get());
  // Has to precede folding, which runs records through these pointers.
  BindValuePointers(root.get());
  if (FOptimize) FoldConstants(root);
  // The previous list, if any, goes with the previous root.
  FRoot.reset();
  FFixedTextLength = ComputeFixedTextLength(root.get());
  FCurrentRec = nullptr;
  FLastRec = nullptr;
  // The linker recognises the first writer by a position equal to the start, and folding or an
  // earlier run may have moved it.
  FExpResultPos = FExpResult;
  TEvalList list;
  LinkEvaluationList(root.get(), ResultBuffer(), list);
  FRoot = std::move(root);
  FCurrentRec = list.First;
  FLastRec = list.Last;
}

TBufferRef TCustomExpressionParser::ResultBuffer() {
  return TBufferRef{&FExpResultStorage, &FExpResult, &FExpResultPos, &FExpResultSize};
}

void TCustomExpressionParser::BindValuePointers(TExpressionRec* Root) {
  ForEachRecBottomUp(Root, [](TExpressionRec* Rec) {
    if (Rec->ExprWord->IsVariable()) {
      Rec->Args[0] = static_cast<char*>(Rec->ExprWord->AsPointer());
      Rec->Args[1] = reinterpret_cast<char*>(Rec->ExprWord->LenAsPointer());
      // Only a TVariable can carry a source; other words that count as variables leave Source
      // untouched.
      if (const auto* variable = dynamic_cast<const TVariable*>(Rec->ExprWord)) Rec->Source = variable->Source();
    }
  });
}

// A record varies when its word can vary or any argument does. In X + 2 * 3 with a varying X, the
// product is folded to 6 while the sum stays; with no varying part the whole tree becomes one
// constant.
void TCustomExpressionParser::FoldConstants(std::unique_ptr<TExpressionRec>& Root) {
  const auto argumentCount = [](const TExpressionRec* Rec) { return std::min(Rec->ExprWord->MaxFunctionArg(), MaxArg); };
  std::unordered_set<const TExpressionRec*> varying;
  ForEachRecBottomUp(Root.get(), [&](TExpressionRec* Rec) {
    bool varies = Rec->ExprWord->CanVary();
    for (std::int32_t i = 0; i < argumentCount(Rec) && !varies; ++i)
      varies = Rec->ArgList[i] && varying.count(Rec->ArgList[i].get()) != 0;
    if (varies) varying.insert(Rec);
  });
  // The largest parts that cannot vary are folded, from the root down.
  std::vector<std::unique_ptr<TExpressionRec>*> pending{&Root};
  // The pending pointers refer to slots inside varying records, which are never replaced, so they
  // stay valid while other slots are folded.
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
  // A variable that cannot vary already keeps its value, so there is nothing to gain.
  if (Rec->ExprWord->IsVariable()) return;

  const TExpressionType kind = Rec->ExprWord->ResultType();
  if (kind != etString && kind != etBoolean && kind != etFloat && kind != etInteger && kind != etLargeInt &&
      kind != etDateTime)
    return;
  // Evaluate once into the result buffer; the subtree's records go when Rec is replaced, or
  // with the tree when evaluation fails.
  FExpResultPos = FExpResult;
  // This run overwrites whatever value ExpResult() showed before compiling.
  TEvalList list;
  LinkEvaluationList(Rec.get(), ResultBuffer(), list);
  RunList(list.First);

  std::unique_ptr<TExprWord> constant;
  switch (kind) {
    case etString:
      // The text is taken up to its first zero byte.
      constant = TStringConstant::CreateAsValue(std::string(FExpResult));
      break;
    case etBoolean:
      constant = std::make_unique<TBooleanConstant>("", *FExpResult != 0);
      break;
    case etLargeInt: {
      std::int64_t value;
      std::memcpy(&value, FExpResult, sizeof value);
      constant = std::make_unique<TLargeIntConstant>(value);
      break;
    }
    case etDateTime: {
      double value;
      std::memcpy(&value, FExpResult, sizeof value);
      constant = std::make_unique<TDateTimeConstant>(value);
      break;
    }
    case etFloat: {
      double value;
      std::memcpy(&value, FExpResult, sizeof value);
      constant = TFloatConstant::CreateAsDouble("", value);
      break;
    }
    // Only etInteger gets here, because the check above has turned away the other kinds.
    default: {
      std::int32_t value;
      std::memcpy(&value, FExpResult, sizeof value);
      constant = std::make_unique<TIntegerConstant>(value);
      break;
    }
  }
  std::unique_ptr<TExpressionRec> folded = NewExpressionRec();
  // The list owns the constant's word, since records only point to their words. It is declared
  // before FRoot and so outlives the tree on destruction.
  TExprWord* word = FConstantsList.Add(std::move(constant));
  folded->ExprWord = word;
  folded->Oper = word->ExprFunc();
  // BindValuePointers has already run, so the new record's pointers are set here.
  folded->Args[0] = static_cast<char*>(word->AsPointer());
  folded->Args[1] = reinterpret_cast<char*>(word->LenAsPointer());
  // Frees the folded subtree with its buffers, so it comes after the value has been copied out.
  Rec = std::move(folded);
}

// Walks the tree in post-order. For A + B + C on texts, all three pieces get the buffer of the
// whole: A is marked to start it over, B and C append, and the two concatenations add no records.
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
    TStep& step = steps.back();
    TExpressionRec* rec = step.Rec;
    // String concatenation: the pieces write one after the other into the same buffer.
    const bool concatenation = rec->Oper == nullptr;
    if (step.NextArg < 0) {
      step.NextArg = 0;
      if (!concatenation) {
        rec->Context = &FContext;
        rec->ResetDest = *step.Buffer.MemoryPos == *step.Buffer.Memory;
        // Only the first writer needs to see the start; one step past it marks the buffer as taken.
        if (rec->ResetDest) ++*step.Buffer.MemoryPos;
      }
    }
    const std::int32_t i = step.NextArg;
    // Holds only if the left operand was linked as a record; a constant one was not, and then no
    // jump is set. After a jump the right operand's buffer is not refreshed, so the result has to
    // follow from the left value alone.
    if (i == 1 && DecidesAlone(rec) && List.Last == rec->ArgList[0].get()) {
      List.Last->SkipTo = rec;
      List.Last->SkipWhen = rec->Oper == LogicalOr;
    }
    if (i < MaxArg && rec->ArgList[i]) {
      // Advanced before the push below, which may move the stack and leave step dangling.
      ++step.NextArg;
      TBufferRef argumentBuffer = step.Buffer;
      if (!concatenation) {
        rec->ArgsType[i] = rec->ArgList[i]->ExprWord->ResultType();
        // Pieces of a concatenation do not take this shortcut: they have to be linked so that they
        // write into the shared buffer.
        if (IsConstantValue(rec->ArgList[i].get())) {
          // Read where it is kept rather than copied anew for every record.
          rec->Args[i] = rec->ArgList[i]->Args[0];
          continue;
        }
        rec->ArgsStorage[i] = std::make_unique<char[]>(kInitialBufferSize);
        rec->Args[i] = rec->ArgsPos[i] = rec->ArgsStorage[i].get();
        rec->ArgsSize[i] = kInitialBufferSize;
        argumentBuffer = TBufferRef{&rec->ArgsStorage[i], &rec->Args[i], &rec->ArgsPos[i], &rec->ArgsSize[i]};
      }
      steps.push_back({rec->ArgList[i].get(), argumentBuffer, -1});
      continue;
    }
    // Copied because pop_back destroys the step.
    const TBufferRef own = step.Buffer;
    steps.pop_back();
    if (concatenation) continue;
    // Given the addresses of the taker's pointers, not their values, so a writer that replaces the
    // block can update what the taker reads. Records live on the heap, so these addresses survive
    // the later move of the root into FRoot.
    rec->Res = std::make_unique<TDynamicType>(own.Storage, own.Memory, own.MemoryPos, own.Size);
    rec->Next = nullptr;
    if (List.First == nullptr) List.First = rec;
    else List.Last->Next = rec;
    List.Last = rec;
  }
}
