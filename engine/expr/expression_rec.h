#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/expr/dynamic_type.h"
#include "engine/expr/expression_type.h"

class TDeferredValue;
class TExprWord;
struct TEvalContext;
struct TExpressionRec;

// A word's routine: reads the record's arguments, writes its value through Res.
using TExprFunc = void (*)(TExpressionRec* Rec);

inline constexpr int MaxArg = 6;

// One node of a compiled expression: a tree node through ArgList and, once linked, an entry of
// the flat evaluation list through Next.
struct TExpressionRec {
  TExpressionRec();
  ~TExpressionRec();
  TExpressionRec(const TExpressionRec&) = delete;
  TExpressionRec& operator=(const TExpressionRec&) = delete;

  TExprFunc Oper = nullptr;
  TExpressionRec* Next = nullptr;
  std::unique_ptr<TDynamicType> Res;
  TExprWord* ExprWord = nullptr;
  void* AuxData = nullptr;
  bool ResetDest = false;
  // Set on the first operand of AND and OR: when its value equals SkipWhen, the list goes on at
  // SkipTo (the AND or OR record), past the second operand.
  TExpressionRec* SkipTo = nullptr;
  bool SkipWhen = false;
  // The owner of a variable's value, settled before the record pushes it.
  TDeferredValue* Source = nullptr;
  bool WantsFunction = false;
  // What the record may read besides its arguments (the record image, the texts' code page,
  // the date format), owned by its parser.
  const TEvalContext* Context = nullptr;
  // Value of each argument: a buffer of ArgsStorage, or a word's own value for a constant or
  // variable record (then Args[1] is the word's fixed length, if any).
  std::array<char*, MaxArg> Args{};
  std::array<char*, MaxArg> ArgsPos{};
  std::array<std::int32_t, MaxArg> ArgsSize{};
  std::array<TExpressionType, MaxArg> ArgsType;
  std::array<std::unique_ptr<TExpressionRec>, MaxArg> ArgList;
  std::array<std::unique_ptr<char[]>, MaxArg> ArgsStorage;
};

inline TExpressionRec::TExpressionRec() { ArgsType.fill(etUnknown); }

// A long chain of operators is a deep tree: its records are released one by one, not by
// recursion.
inline TExpressionRec::~TExpressionRec() {
  std::vector<std::unique_ptr<TExpressionRec>> pending;
  for (auto& argument : ArgList)
    if (argument) pending.push_back(std::move(argument));
  while (!pending.empty()) {
    std::unique_ptr<TExpressionRec> rec = std::move(pending.back());
    pending.pop_back();
    for (auto& argument : rec->ArgList)
      if (argument) pending.push_back(std::move(argument));
  }
}

// Calls Visit for every record of the tree under Root, arguments before the record that takes
// them, without recursion.
template <class TVisit>
void ForEachRecBottomUp(TExpressionRec* Root, TVisit Visit) {
  struct TStep {
    TExpressionRec* Rec;
    int NextArg;
  };
  std::vector<TStep> steps{{Root, 0}};
  while (!steps.empty()) {
    TStep& step = steps.back();
    if (step.NextArg < MaxArg && step.Rec->ArgList[step.NextArg]) {
      TExpressionRec* argument = step.Rec->ArgList[step.NextArg++].get();
      steps.push_back({argument, 0});
      continue;
    }
    TExpressionRec* done = step.Rec;
    steps.pop_back();
    Visit(done);
  }
}

// Reads a value of fixed size from an argument buffer (which may be unaligned).
template <class T>
T ArgValue(const TExpressionRec* Rec, int Index) {
  T value;
  std::memcpy(&value, Rec->Args[Index], sizeof value);
  return value;
}
