// Arithmetic, comparison and logical operators, and the string comparisons.
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/expr_words.h"
#include "engine/expr/logical_routines.h"
#include "engine/expr/math_error.h"
#include "engine/messages/expr_messages.h"
#include "platform/os/case_mapping.h"
#include "platform/os/text_collation.h"

namespace {

// Shared by +, -, * and /, and by the string "+", which therefore all rank equally.
constexpr std::int32_t kArithmeticPrec = 40;
constexpr std::int32_t kComparisonPrec = 80;
// Lies between the comparisons and AND, so NOT has a rank of its own among the logical operators.
constexpr std::int32_t kNotPrec = 85;
constexpr std::int32_t kAndPrec = 90;
constexpr std::int32_t kOrPrec = 100;

enum class TArith { Add, Subtract, Multiply, Divide };
enum class TRelation { Equal, Less, Greater, LessEqual, GreaterEqual, NotEqual };

template <class T>
constexpr bool kIsFloat = std::is_same_v<T, double>;

// Computes in plain double arithmetic and turns results that came out infinite or undefined into
// exceptions. Operands that are already infinite or NaN are not errors by themselves.
double FloatOperation(TArith Op, double A, double B) {
  double result = 0;
  switch (Op) {
    case TArith::Add: result = A + B; break;
    case TArith::Subtract: result = A - B; break;
    case TArith::Multiply: result = A * B; break;
    case TArith::Divide:
      if (B == 0) {
        // A zero divisor is caught before dividing, so no infinity arises from it: 0 / 0 and NaN /
        // 0 are invalid operations, 5 / 0 is a division by zero.
        if (A == 0 || std::isnan(A)) throw EInvalidOp(kMsgFloatInvalidOperation);
        throw EZeroDivide(kMsgFloatDivisionByZero);
      }
      result = A / B;
      break;
  }
  // Only finite operands can overflow: 1e308 * 10 raises, while infinity + 1 passes on as
  // infinity.
  if (std::isinf(result) && std::isfinite(A) && std::isfinite(B)) throw EOverflow(kMsgFloatOverflow);
  // A NaN that the operation itself produced, such as infinity - infinity, raises; one that came
  // in through an operand is handed on.
  if (std::isnan(result) && !std::isnan(A) && !std::isnan(B)) throw EInvalidOp(kMsgFloatInvalidOperation);
  return result;
}

// Two's-complement arithmetic that wraps instead of overflowing.
template <class T>
T IntegerOperation(TArith Op, T A, T B) {
  using U = std::make_unsigned_t<T>;
  // The sums, differences and products are formed in the unsigned type because signed overflow is
  // undefined in C++. For 32 bits, 2147483647 + 1 gives -2147483648.
  switch (Op) {
    case TArith::Add: return static_cast<T>(static_cast<U>(A) + static_cast<U>(B));
    case TArith::Subtract: return static_cast<T>(static_cast<U>(A) - static_cast<U>(B));
    case TArith::Multiply: return static_cast<T>(static_cast<U>(A) * static_cast<U>(B));
    case TArith::Divide:
      if (B == 0) throw EDivByZero(kMsgDivisionByZero);
      // The lowest value divided by -1 has no positive counterpart in T, and the plain division
      // would be undefined. Returning A is the wrapped answer.
      if (A == std::numeric_limits<T>::min() && B == -1) return A;
      // Truncates toward zero: 7 / 2 is 3 and -7 / 2 is -3.
      return A / B;
  }
  return 0;
}

// The routine behind one operator for one pair of operand types, all fixed at compile time. The
// type it writes must stay in step with ArithmeticResult, which announces the result type at
// registration: a double if either side is one, 32 bits for two 32-bit operands, 64 bits
// otherwise.
template <class L, class R, TArith Op>
void Arithmetic(TExpressionRec* Rec) {
  const L a = ArgValue<L>(Rec, 0);
  const R b = ArgValue<R>(Rec, 1);
  if constexpr (kIsFloat<L> || kIsFloat<R>) {
    const double result = FloatOperation(Op, static_cast<double>(a), static_cast<double>(b));
    Rec->Res->Write(&result, sizeof result);
  } else if constexpr (std::is_same_v<L, std::int32_t> && std::is_same_v<R, std::int32_t>) {
    const std::int32_t result = IntegerOperation<std::int32_t>(Op, a, b);
    Rec->Res->Write(&result, sizeof result);
  } else {
    // The template argument is given explicitly so that a 32-bit operand is widened before the
    // operation; 2147483647 + 1 stays 2147483648 when one side is 64-bit.
    const std::int64_t result = IntegerOperation<std::int64_t>(Op, a, b);
    Rec->Res->Write(&result, sizeof result);
  }
}

// With a NaN on either side, only NotEqual holds.
template <class T>
bool Holds(TRelation Relation, T A, T B) {
  switch (Relation) {
    case TRelation::Equal: return A == B;
    case TRelation::Less: return A < B;
    case TRelation::Greater: return A > B;
    case TRelation::LessEqual: return A <= B;
    case TRelation::GreaterEqual: return A >= B;
    case TRelation::NotEqual: return A != B;
  }
  return false;
}

// A boolean is a single byte, 0 or 1, without a terminator. The logical operators test that byte
// of their arguments for non-zero.
void WriteBoolean(TExpressionRec* Rec, bool Value) {
  const char byte = Value ? 1 : 0;
  Rec->Res->Write(&byte, 1);
}

template <class L, class R, TRelation Relation>
void NumericComparison(TExpressionRec* Rec) {
  const L a = ArgValue<L>(Rec, 0);
  const R b = ArgValue<R>(Rec, 1);
  if constexpr (kIsFloat<L> || kIsFloat<R>) {
    // A 64-bit integer beyond 2^53 may be rounded on its way to double, so 9007199254740993
    // compares equal to 9007199254740992.0.
    WriteBoolean(Rec, Holds<double>(Relation, static_cast<double>(a), static_cast<double>(b)));
  } else {
    // Both sides are compared as 64-bit integers, which is exact for each mix of 32 and 64 bits.
    WriteBoolean(Rec, Holds<std::int64_t>(Relation, a, b));
  }
}

void LogicalNot(TExpressionRec* Rec) { WriteBoolean(Rec, Rec->Args[0][0] == 0); }

// The view covers the argument up to its first zero byte and refers to the argument's own buffer,
// so it must not outlive that. The argument must not be null.
std::string_view TextArg(const TExpressionRec* Rec, int Index) { return std::string_view(Rec->Args[Index]); }

// Equality and ordering use different platform calls. For an ordering, the sign of the comparison
// result is tested against zero: "<" holds for a negative order, ">=" for zero or a positive one.
template <bool IgnoreCase, TRelation Relation>
void StringComparison(TExpressionRec* Rec) {
  if constexpr (Relation == TRelation::Equal || Relation == TRelation::NotEqual) {
    const bool equal = os::EqualAnsi(TextArg(Rec, 0), TextArg(Rec, 1), IgnoreCase);
    // One equality test serves both operators: for <> the right side is false, so the answer is
    // inverted.
    WriteBoolean(Rec, equal == (Relation == TRelation::Equal));
  } else {
    const int order = os::CompareAnsi(TextArg(Rec, 0), TextArg(Rec, 1), IgnoreCase);
    WriteBoolean(Rec, Holds<int>(Relation, order, 0));
  }
}

// Whether Text contains Part; without case, both are upper-cased into scratch space behind the
// destination's position, which the result byte does not need.
template <bool IgnoreCase>
bool ContainsText(TExpressionRec* Rec, std::string_view Text, std::string_view Part) {
  if constexpr (!IgnoreCase) {
    return Text.find(Part) != std::string_view::npos;
  } else {
    constexpr std::int32_t kResultRoom = 8;
    // Room for the result and both texts is secured before the scratch pointer is taken; a pointer
    // fetched earlier would go stale if the buffer moved while growing.
    Rec->Res->AssureSpace(kResultRoom + static_cast<std::int64_t>(Text.size()) + Part.size());
    char* scratch = *Rec->Res->MemoryPos() + kResultRoom;
    // The arguments are copied because upper-casing works in place and must not change them. With
    // a text of 11 bytes and a part of 3, the text occupies offsets 8 to 18 and the part 19 to 21.
    std::memcpy(scratch, Text.data(), Text.size());
    std::memcpy(scratch + Text.size(), Part.data(), Part.size());
    os::CodePageUpperBuffer(Rec->TextCodePage != nullptr ? *Rec->TextCodePage : 0, scratch, Text.size() + Part.size());
    // Two separate views keep a match from running over the end of the text into the part stored
    // right behind it.
    const std::string_view upperText(scratch, Text.size());
    const std::string_view upperPart(scratch + Text.size(), Part.size());
    return upperText.find(upperPart) != std::string_view::npos;
  }
}

// "=" whose right operand may start and/or end with a star.
template <bool IgnoreCase>
void PartialEqual(TExpressionRec* Rec) {
  const std::string_view text = TextArg(Rec, 0);
  const std::string_view pattern = TextArg(Rec, 1);
  const std::size_t n = pattern.size();
  const bool leadingStar = n > 0 && pattern.front() == '*';
  const bool trailingStar = n > 0 && pattern.back() == '*';
  bool result;
  if (leadingStar && trailingStar) {
    // A pattern of "*" counts as having both stars, since its first and last characters are the
    // same one. Neither "*" nor "**" has anything between the stars, so they match nothing; the
    // length test also keeps n - 2 from wrapping around.
    result = n > 2 && ContainsText<IgnoreCase>(Rec, text, pattern.substr(1, n - 2));
  } else if (leadingStar) {
    // Compares the tail of the text: for "*son", n is 4, so the last 3 characters of "Johnson",
    // from position 4, are compared with "son". The size test comes first because the subtraction
    // is unsigned and would wrap for a shorter text.
    result = text.size() >= n - 1 && os::EqualAnsi(text.substr(text.size() - (n - 1)), pattern.substr(1), IgnoreCase);
  } else if (trailingStar) {
    // Compares the head: "Jo*" checks the first 2 characters, and a text shorter than that fails
    // before any comparison.
    result = text.size() >= n - 1 && os::EqualAnsi(text.substr(0, n - 1), pattern.substr(0, n - 1), IgnoreCase);
  } else {
    // Reached without a star at either end, also for an empty pattern; a star in the middle is an
    // ordinary character.
    result = os::EqualAnsi(text, pattern, IgnoreCase);
  }
  WriteBoolean(Rec, result);
}

// ---- registration ------------------------------------------------------------------------

void AddOperator(TExpressList& Words, const char* Name, const char* TypeLetters, TExpressionType Result, TExprFunc Func,
                 std::int32_t Prec) {
  Words.Add(TFunction::CreateOper(Name, TypeLetters, Result, Func, Prec));
}

// Type letter of an operand in a specification. Types other than double and the 32-bit integer
// fall through to 'L', so a new operand type needs its own branch.
template <class T>
constexpr char kLetter = std::is_same_v<T, double> ? 'F' : std::is_same_v<T, std::int32_t> ? 'I' : 'L';

template <class L, class R>
constexpr TExpressionType ArithmeticResult() {
  if constexpr (kIsFloat<L> || kIsFloat<R>) return etFloat;
  else if constexpr (std::is_same_v<L, std::int32_t> && std::is_same_v<R, std::int32_t>) return etInteger;
  else return etLargeInt;
}

// Letters, result type and routine are all derived from the same L and R, so a specification
// cannot announce types its routine does not read.
template <TArith Op, class L, class R>
void AddArithmetic(TExpressList& Words, const char* Name) {
  const char typeLetters[] = {kLetter<L>, kLetter<R>, '\0'};
  AddOperator(Words, Name, typeLetters, ArithmeticResult<L, R>(), Arithmetic<L, R, Op>, kArithmeticPrec);
}

// The numeric specifications in registration order: FF, FI, IF, II, FL, IL, LF, LL, LI.
template <TArith Op>
void AddArithmeticFamily(TExpressList& Words, const char* Name) {
  using F = double;
  using I = std::int32_t;
  using L = std::int64_t;
  AddArithmetic<Op, F, F>(Words, Name);
  AddArithmetic<Op, F, I>(Words, Name);
  AddArithmetic<Op, I, F>(Words, Name);
  AddArithmetic<Op, I, I>(Words, Name);
  AddArithmetic<Op, F, L>(Words, Name);
  AddArithmetic<Op, I, L>(Words, Name);
  AddArithmetic<Op, L, F>(Words, Name);
  AddArithmetic<Op, L, L>(Words, Name);
  AddArithmetic<Op, L, I>(Words, Name);
}

template <class L, class R>
void AddComparisons(TExpressList& Words) {
  const char typeLetters[] = {kLetter<L>, kLetter<R>, '\0'};
  AddOperator(Words, "=", typeLetters, etBoolean, NumericComparison<L, R, TRelation::Equal>, kComparisonPrec);
  AddOperator(Words, "<", typeLetters, etBoolean, NumericComparison<L, R, TRelation::Less>, kComparisonPrec);
  AddOperator(Words, ">", typeLetters, etBoolean, NumericComparison<L, R, TRelation::Greater>, kComparisonPrec);
  AddOperator(Words, "<=", typeLetters, etBoolean, NumericComparison<L, R, TRelation::LessEqual>, kComparisonPrec);
  AddOperator(Words, ">=", typeLetters, etBoolean, NumericComparison<L, R, TRelation::GreaterEqual>, kComparisonPrec);
  AddOperator(Words, "<>", typeLetters, etBoolean, NumericComparison<L, R, TRelation::NotEqual>, kComparisonPrec);
}

// "=" is left out because it has an exact and a partial form, registered in tables of their own.
// "<>" has just the exact form and treats a star as an ordinary character.
template <bool IgnoreCase>
void AddStringOrderings(TExpressList& Words) {
  AddOperator(Words, "<", "SS", etBoolean, StringComparison<IgnoreCase, TRelation::Less>, kComparisonPrec);
  AddOperator(Words, ">", "SS", etBoolean, StringComparison<IgnoreCase, TRelation::Greater>, kComparisonPrec);
  AddOperator(Words, "<=", "SS", etBoolean, StringComparison<IgnoreCase, TRelation::LessEqual>, kComparisonPrec);
  AddOperator(Words, ">=", "SS", etBoolean, StringComparison<IgnoreCase, TRelation::GreaterEqual>, kComparisonPrec);
  AddOperator(Words, "<>", "SS", etBoolean, StringComparison<IgnoreCase, TRelation::NotEqual>, kComparisonPrec);
}

}  // namespace

// The second operand is read only when the first leaves the value open: the evaluation list
// skips it otherwise, so its buffer may hold an older record's value.
void LogicalAnd(TExpressionRec* Rec) { WriteBoolean(Rec, Rec->Args[0][0] != 0 && Rec->Args[1][0] != 0); }
void LogicalOr(TExpressionRec* Rec) { WriteBoolean(Rec, Rec->Args[0][0] != 0 || Rec->Args[1][0] != 0); }

void RegisterPunctuationWords(TExpressList& Words) {
  Words.Add(std::make_unique<TLeftBracket>());
  Words.Add(std::make_unique<TRightBracket>());
  Words.Add(std::make_unique<TComma>());
}

void RegisterArithmeticWords(TExpressList& Words) {
  // String "+" has no routine: its operands write one after the other into the same buffer.
  AddOperator(Words, "+", "SS", etString, nullptr, kArithmeticPrec);
  AddArithmeticFamily<TArith::Add>(Words, "+");
  AddArithmeticFamily<TArith::Subtract>(Words, "-");
  AddArithmeticFamily<TArith::Multiply>(Words, "*");
  AddArithmeticFamily<TArith::Divide>(Words, "/");
}

// All nine ordered pairs of the three number types are listed, since each routine reads its
// operands as exactly L and R.
void RegisterNumericComparisonWords(TExpressList& Words) {
  using F = double;
  using I = std::int32_t;
  using L = std::int64_t;
  AddComparisons<F, F>(Words);
  AddComparisons<F, I>(Words);
  AddComparisons<I, I>(Words);
  AddComparisons<I, F>(Words);
  AddComparisons<L, L>(Words);
  AddComparisons<L, F>(Words);
  AddComparisons<L, I>(Words);
  AddComparisons<F, L>(Words);
  AddComparisons<I, L>(Words);
}

void RegisterLogicalWords(TExpressList& Words) {
  AddOperator(Words, "NOT", "B", etBoolean, LogicalNot, kNotPrec);
  AddOperator(Words, "AND", "BB", etBoolean, LogicalAnd, kAndPrec);
  AddOperator(Words, "OR", "BB", etBoolean, LogicalOr, kOrPrec);
}

// The variants for case and partial matching share names and type letters, so nothing in a
// specification tells them apart. They go into separate tables, from which a word list should take
// one set of orderings and one "=".
void RegisterStringComparisonWords(TBuiltInWords& Tables) {
  AddStringOrderings<true>(Tables.CaseInsensitiveComparisons);
  AddStringOrderings<false>(Tables.CaseSensitiveComparisons);
  AddOperator(Tables.CaseInsensitiveExactEqual, "=", "SS", etBoolean, StringComparison<true, TRelation::Equal>,
              kComparisonPrec);
  AddOperator(Tables.CaseSensitiveExactEqual, "=", "SS", etBoolean, StringComparison<false, TRelation::Equal>,
              kComparisonPrec);
  AddOperator(Tables.CaseInsensitivePartialEqual, "=", "SS", etBoolean, PartialEqual<true>, kComparisonPrec);
  AddOperator(Tables.CaseSensitivePartialEqual, "=", "SS", etBoolean, PartialEqual<false>, kComparisonPrec);
}
