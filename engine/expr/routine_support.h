/*
 * Gives routines typed access to the arguments and result buffer of an evaluation record, and puts
 * them in a word list. Arguments are picked by index and read as the type the caller names, with
 * no check here that it fits. Length rules run on argument lengths instead of texts, and use -1
 * for a length that is not known beforehand.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "engine/expr/eval_context.h"
#include "engine/expr/expr_collections.h"
#include "engine/expr/expr_words.h"

// Small helpers shared by the built-in routines and their registration.
namespace routines {

// An optional argument left out of the call has type etUnknown, so ask this before reading its
// value.
inline bool HasArg(const TExpressionRec* Rec, int Index) { return Rec->ArgsType[Index] != etUnknown; }

// The view ends at the first zero byte and copies nothing; it is usable only while the argument's
// buffer stays put.
inline std::string_view TextArg(const TExpressionRec* Rec, int Index) { return std::string_view(Rec->Args[Index]); }

inline bool BooleanArg(const TExpressionRec* Rec, int Index) { return Rec->Args[Index][0] != 0; }

template <class T>
void WriteValue(TExpressionRec* Rec, T Value) {
  // The width comes from T, 4 bytes for an int32 and 8 for a double, so callers cast to the exact
  // result type first.
  Rec->Res->WriteFixed<sizeof Value>(&Value);
}

inline void WriteBoolean(TExpressionRec* Rec, bool Value) {
  const char byte = Value ? 1 : 0;
  Rec->Res->WriteFixed<1>(&byte);
}

inline std::uint32_t TextCodePageOf(const TExpressionRec* Rec) {
  return Rec->Context != nullptr ? Rec->Context->TextCodePage : 0;
}

// A numeric argument of any width as a double.
inline double NumberArg(const TExpressionRec* Rec, int Index) {
  switch (Rec->ArgsType[Index]) {
    case etInteger: return ArgValue<std::int32_t>(Rec, Index);
    // Beyond 2^53 a 64-bit integer is rounded to the nearest double.
    case etLargeInt: return static_cast<double>(ArgValue<std::int64_t>(Rec, Index));
    default: return ArgValue<double>(Rec, Index);
  }
}

template <class T>
constexpr bool kIsFloat = std::is_same_v<T, double>;

template <class T>
constexpr char kLetter = std::is_same_v<T, double> ? 'F' : std::is_same_v<T, std::int32_t> ? 'I' : 'L';

template <class T>
constexpr TExpressionType kKind = std::is_same_v<T, double> ? etFloat : std::is_same_v<T, std::int32_t> ? etInteger : etLargeInt;

// The value of an integer or float constant argument (a float truncated), when it is one.
inline bool ConstantIntArg(const TExpressionRec* Rec, int Index, std::int32_t& Value) {
  const TExpressionRec* argument = Rec->ArgList[Index].get();
  if (argument == nullptr) return false;
  if (const auto* integer = dynamic_cast<const TIntegerConstant*>(argument->ExprWord)) {
    Value = integer->Value();
    return true;
  }
  if (const auto* number = dynamic_cast<const TFloatConstant*>(argument->ExprWord)) {
    // Tested before the cast, which is undefined for a value outside the int32 range; written so
    // that NaN fails too. 12.9 passes and gives 12.
    if (!(number->Value() > -2147483648.0 && number->Value() < 2147483648.0)) return false;
    Value = static_cast<std::int32_t>(number->Value());
    return true;
  }
  return false;
}

// Length rules shared by several functions.
inline std::int32_t SameLengthAsFirst(const TExpressionRec*, const std::int32_t* ArgLengths) { return ArgLengths[0]; }
inline std::int32_t SumOfLengths(const TExpressionRec*, const std::int32_t* ArgLengths) {
  return ArgLengths[0] < 0 || ArgLengths[1] < 0 ? -1 : ArgLengths[0] + ArgLengths[1];
}

inline TFunction* AddOperator(TExpressList& Words, const char* Name, const char* TypeLetters, TExpressionType Result,
                              TExprFunc Func, std::int32_t Prec) {
  auto word = TFunction::CreateOper(Name, TypeLetters, Result, Func, Prec);
  // Taken before the move empties word; the list owns the function, and callers use this pointer
  // to set a length rule.
  TFunction* added = word.get();
  Words.Add(std::move(word));
  return added;
}

// A function called with brackets; MinArgs -1 means all of TypeLetters.
inline TFunction* AddFunction(TExpressList& Words, const char* Name, const char* TypeLetters, std::int32_t MinArgs,
                              TExpressionType Result, TExprFunc Func, const char* ShortName = "") {
  auto word = TFunction::Create(Name, ShortName, TypeLetters, MinArgs, Result, Func, "");
  TFunction* added = word.get();
  Words.Add(std::move(word));
  return added;
}

}  // namespace routines
