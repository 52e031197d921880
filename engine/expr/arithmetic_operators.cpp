// Arithmetic: + - * / % ^ ** on numbers, the signs, date arithmetic, text "-", and the
// conversions between numeric kinds that arguments get.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/math_error.h"
#include "engine/expr/operator_precedence.h"
#include "engine/expr/routine_support.h"
#include "engine/messages/expr_messages.h"

using namespace routines;

namespace {

enum class TArith { Add, Subtract, Multiply, Divide, Modulo, Power };

// dBase's MOD: the remainder takes the divisor's sign (MOD(-7, 3) is 2).
double FloatModulo(double A, double B) {
  const double remainder = std::fmod(A, B);
  return remainder != 0 && ((remainder < 0) != (B < 0)) ? remainder + B : remainder;
}

double FloatOperation(TArith Op, double A, double B) {
  double result = 0;
  switch (Op) {
    case TArith::Add: result = A + B; break;
    case TArith::Subtract: result = A - B; break;
    case TArith::Multiply: result = A * B; break;
    case TArith::Divide:
    case TArith::Modulo:
      if (B == 0) {
        if (A == 0 || std::isnan(A)) throw EInvalidOp(kMsgFloatInvalidOperation);
        throw EZeroDivide(kMsgFloatDivisionByZero);
      }
      result = Op == TArith::Divide ? A / B : FloatModulo(A, B);
      break;
    case TArith::Power:
      if (A == 0 && B < 0) throw EZeroDivide(kMsgFloatDivisionByZero);
      result = std::pow(A, B);
      break;
  }
  if (std::isinf(result) && std::isfinite(A) && std::isfinite(B)) throw EOverflow(kMsgFloatOverflow);
  if (std::isnan(result) && !std::isnan(A) && !std::isnan(B)) throw EInvalidOp(kMsgFloatInvalidOperation);
  return result;
}

// Two's-complement arithmetic that wraps instead of overflowing.
template <class T>
T IntegerOperation(TArith Op, T A, T B) {
  using U = std::make_unsigned_t<T>;
  switch (Op) {
    case TArith::Add: return static_cast<T>(static_cast<U>(A) + static_cast<U>(B));
    case TArith::Subtract: return static_cast<T>(static_cast<U>(A) - static_cast<U>(B));
    case TArith::Multiply: return static_cast<T>(static_cast<U>(A) * static_cast<U>(B));
    case TArith::Modulo: {
      if (B == 0) throw EDivByZero(kMsgDivisionByZero);
      if (B == -1) return 0;
      const T remainder = A % B;
      return remainder != 0 && ((remainder < 0) != (B < 0)) ? static_cast<T>(remainder + B) : remainder;
    }
    default: return 0;  // division and powers are done in floating point
  }
}

template <class L, class R, TArith Op>
void Arithmetic(TExpressionRec* Rec) {
  const L a = ArgValue<L>(Rec, 0);
  const R b = ArgValue<R>(Rec, 1);
  if constexpr (kIsFloat<L> || kIsFloat<R> || Op == TArith::Divide || Op == TArith::Power) {
    WriteValue(Rec, FloatOperation(Op, static_cast<double>(a), static_cast<double>(b)));
  } else if constexpr (std::is_same_v<L, std::int32_t> && std::is_same_v<R, std::int32_t>) {
    WriteValue(Rec, IntegerOperation<std::int32_t>(Op, a, b));
  } else {
    WriteValue(Rec, IntegerOperation<std::int64_t>(Op, a, b));
  }
}

template <TArith Op, class L, class R>
constexpr TExpressionType ArithmeticResult() {
  if constexpr (kIsFloat<L> || kIsFloat<R> || Op == TArith::Divide || Op == TArith::Power) return etFloat;
  else if constexpr (std::is_same_v<L, std::int32_t> && std::is_same_v<R, std::int32_t>) return etInteger;
  else return etLargeInt;
}

template <TArith Op, class L, class R>
void AddArithmetic(TExpressList& Words, const char* Name, std::int32_t Prec) {
  const char typeLetters[] = {kLetter<L>, kLetter<R>, '\0'};
  AddOperator(Words, Name, typeLetters, ArithmeticResult<Op, L, R>(), Arithmetic<L, R, Op>, Prec);
}

// The numeric specifications in registration order: FF, FI, IF, II, FL, IL, LF, LL, LI.
template <TArith Op>
void AddArithmeticFamily(TExpressList& Words, const char* Name, std::int32_t Prec) {
  using F = double;
  using I = std::int32_t;
  using L = std::int64_t;
  AddArithmetic<Op, F, F>(Words, Name, Prec);
  AddArithmetic<Op, F, I>(Words, Name, Prec);
  AddArithmetic<Op, I, F>(Words, Name, Prec);
  AddArithmetic<Op, I, I>(Words, Name, Prec);
  AddArithmetic<Op, F, L>(Words, Name, Prec);
  AddArithmetic<Op, I, L>(Words, Name, Prec);
  AddArithmetic<Op, L, F>(Words, Name, Prec);
  AddArithmetic<Op, L, L>(Words, Name, Prec);
  AddArithmetic<Op, L, I>(Words, Name, Prec);
}

template <class T>
void Negate(TExpressionRec* Rec) {
  const T value = ArgValue<T>(Rec, 0);
  if constexpr (kIsFloat<T>) WriteValue(Rec, -value);
  else WriteValue(Rec, static_cast<T>(-static_cast<std::make_unsigned_t<T>>(value)));
}

template <class T>
void Identity(TExpressionRec* Rec) {
  WriteValue(Rec, ArgValue<T>(Rec, 0));
}

template <class T>
void AddSigns(TExpressList& Words) {
  const char typeLetters[] = {kLetter<T>, '\0'};
  AddOperator(Words, "-@", typeLetters, kKind<T>, Negate<T>, kSignPrec);
  AddOperator(Words, "+@", typeLetters, kKind<T>, Identity<T>, kSignPrec);
}

// Date plus or minus days, in either order for "+"; the difference of two dates in days.
template <class R, bool Subtract, bool DateFirst>
void DateArithmetic(TExpressionRec* Rec) {
  const double date = ArgValue<double>(Rec, DateFirst ? 0 : 1);
  const double days = static_cast<double>(ArgValue<R>(Rec, DateFirst ? 1 : 0));
  WriteValue(Rec, Subtract ? date - days : date + days);
}

void DateDifference(TExpressionRec* Rec) { WriteValue(Rec, ArgValue<double>(Rec, 0) - ArgValue<double>(Rec, 1)); }

// Text "-": the left text's trailing blanks move behind the right text ('ab  ' - 'cd' is
// 'abcd  ').
void TextSubtract(TExpressionRec* Rec) {
  const std::string_view left = TextArg(Rec, 0);
  const std::string_view right = TextArg(Rec, 1);
  std::size_t kept = left.size();
  while (kept > 0 && left[kept - 1] == ' ') --kept;
  const std::size_t blanks = left.size() - kept;
  const std::int32_t start = Rec->Res->Used();
  Rec->Res->AssureSpace(static_cast<std::int64_t>(left.size() + right.size()) + 1);
  // The arguments are other records' buffers, never this one.
  char* out = *Rec->Res->Memory() + start;
  std::memcpy(out, left.data(), kept);
  std::memcpy(out + kept, right.data(), right.size());
  std::memset(out + kept + right.size(), ' ', blanks);
  *Rec->Res->MemoryPos() = out + left.size() + right.size();
  **Rec->Res->MemoryPos() = '\0';
}

// Conversions of a numeric argument to the kind a word asks for; to an integer by truncation,
// limited to the integer's range.
template <class From, class To>
void Convert(TExpressionRec* Rec) {
  const From value = ArgValue<From>(Rec, 0);
  if constexpr (kIsFloat<To>) {
    WriteValue(Rec, static_cast<double>(value));
  } else if constexpr (kIsFloat<From>) {
    const double truncated = std::trunc(value);
    To result = 0;
    if (truncated >= static_cast<double>(std::numeric_limits<To>::max())) result = std::numeric_limits<To>::max();
    else if (truncated <= static_cast<double>(std::numeric_limits<To>::min())) result = std::numeric_limits<To>::min();
    else if (!std::isnan(truncated)) result = static_cast<To>(truncated);
    WriteValue(Rec, result);
  } else {
    const std::int64_t wide = value;
    const To result = static_cast<To>(std::clamp<std::int64_t>(wide, std::numeric_limits<To>::min(),
                                                               std::numeric_limits<To>::max()));
    WriteValue(Rec, result);
  }
}

template <class From, class To>
void AddConversion(TExpressList& Words) {
  const char typeLetters[] = {kLetter<From>, '\0'};
  const std::string name = std::string("\x01") + kLetter<From> + kLetter<To>;
  AddFunction(Words, name.c_str(), typeLetters, 1, kKind<To>, Convert<From, To>);
}

}  // namespace

void RegisterArithmeticWords(TExpressList& Words) {
  // String "+" has no routine: its operands write one after the other into the same buffer.
  AddOperator(Words, "+", "SS", etString, nullptr, kAddPrec);
  AddArithmeticFamily<TArith::Add>(Words, "+", kAddPrec);
  AddOperator(Words, "+", "DI", etDateTime, DateArithmetic<std::int32_t, false, true>, kAddPrec);
  AddOperator(Words, "+", "DF", etDateTime, DateArithmetic<double, false, true>, kAddPrec);
  AddOperator(Words, "+", "ID", etDateTime, DateArithmetic<std::int32_t, false, false>, kAddPrec);
  AddOperator(Words, "+", "FD", etDateTime, DateArithmetic<double, false, false>, kAddPrec);
  AddOperator(Words, "-", "SS", etString, TextSubtract, kAddPrec)->SetLengthRule(SumOfLengths);
  AddArithmeticFamily<TArith::Subtract>(Words, "-", kAddPrec);
  AddOperator(Words, "-", "DD", etFloat, DateDifference, kAddPrec);
  AddOperator(Words, "-", "DI", etDateTime, DateArithmetic<std::int32_t, true, true>, kAddPrec);
  AddOperator(Words, "-", "DF", etDateTime, DateArithmetic<double, true, true>, kAddPrec);
  AddArithmeticFamily<TArith::Multiply>(Words, "*", kMultiplyPrec);
  AddArithmeticFamily<TArith::Divide>(Words, "/", kMultiplyPrec);
  AddArithmeticFamily<TArith::Modulo>(Words, "%", kMultiplyPrec);
  AddArithmeticFamily<TArith::Power>(Words, "^", kPowerPrec);
  AddArithmeticFamily<TArith::Power>(Words, "**", kPowerPrec);
  AddSigns<double>(Words);
  AddSigns<std::int32_t>(Words);
  AddSigns<std::int64_t>(Words);
}

void RegisterConversionWords(TExpressList& Words) {
  using F = double;
  using I = std::int32_t;
  using L = std::int64_t;
  AddConversion<I, F>(Words);
  AddConversion<L, F>(Words);
  AddConversion<I, L>(Words);
  AddConversion<F, I>(Words);
  AddConversion<L, I>(Words);
  AddConversion<F, L>(Words);
}

void RegisterArithmeticFunctions(TExpressList& Words) {
  AddFunction(Words, "MOD", "II", -1, etInteger, Arithmetic<std::int32_t, std::int32_t, TArith::Modulo>);
  AddFunction(Words, "MOD", "LL", -1, etLargeInt, Arithmetic<std::int64_t, std::int64_t, TArith::Modulo>);
  AddFunction(Words, "MOD", "FF", -1, etFloat, Arithmetic<double, double, TArith::Modulo>);
}
