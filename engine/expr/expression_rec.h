#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/expr/dynamic_type.h"
#include "engine/expr/expression_type.h"

class TExprWord;
struct TExpressionRec;

// A word's routine: reads the record's arguments, writes its value through Res.
using TExprFunc = void (*)(TExpressionRec* Rec);

inline constexpr int MaxArg = 6;

// One node of a compiled expression: a tree node through ArgList and, once linked, an entry of
// the flat evaluation list through Next.
struct TExpressionRec {
  TExpressionRec();

  TExprFunc Oper = nullptr;
  TExpressionRec* Next = nullptr;
  std::unique_ptr<TDynamicType> Res;
  TExprWord* ExprWord = nullptr;
  void* AuxData = nullptr;
  bool ResetDest = false;
  bool WantsFunction = false;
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

// Reads a value of fixed size from an argument buffer (which may be unaligned).
template <class T>
T ArgValue(const TExpressionRec* Rec, int Index) {
  T value;
  std::memcpy(&value, Rec->Args[Index], sizeof value);
  return value;
}
