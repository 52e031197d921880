// Comparisons: numbers, texts (by the collation of the user's locale, or with wildcards),
// logical values and dates; "$", text contained in text.
#include <cmath>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/operator_precedence.h"
#include "engine/expr/routine_support.h"
#include "platform/os/case_mapping.h"
#include "platform/os/text_collation.h"

using namespace routines;

namespace {

enum class TRelation { Equal, Less, Greater, LessEqual, GreaterEqual, NotEqual };

// Every relation under each of its names: "<>" is also "#" and "!="; "==" is the exact "=".
struct TRelationName {
  const char* Name;
  TRelation Relation;
};
constexpr TRelationName kRelations[] = {
    {"=", TRelation::Equal},         {"<", TRelation::Less},       {">", TRelation::Greater},
    {"<=", TRelation::LessEqual},    {">=", TRelation::GreaterEqual}, {"<>", TRelation::NotEqual},
    {"#", TRelation::NotEqual},      {"!=", TRelation::NotEqual},  {"==", TRelation::Equal},
};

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

template <class L, class R, TRelation Relation>
void NumericComparison(TExpressionRec* Rec) {
  const L a = ArgValue<L>(Rec, 0);
  const R b = ArgValue<R>(Rec, 1);
  if constexpr (kIsFloat<L> || kIsFloat<R>) {
    WriteBoolean(Rec, Holds<double>(Relation, static_cast<double>(a), static_cast<double>(b)));
  } else {
    WriteBoolean(Rec, Holds<std::int64_t>(Relation, a, b));
  }
}

template <bool IgnoreCase, TRelation Relation>
void StringComparison(TExpressionRec* Rec) {
  if constexpr (Relation == TRelation::Equal || Relation == TRelation::NotEqual) {
    const bool equal = os::EqualAnsi(TextArg(Rec, 0), TextArg(Rec, 1), IgnoreCase);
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
    Rec->Res->AssureSpace(kResultRoom + static_cast<std::int64_t>(Text.size()) + Part.size());
    char* scratch = *Rec->Res->MemoryPos() + kResultRoom;
    std::memcpy(scratch, Text.data(), Text.size());
    std::memcpy(scratch + Text.size(), Part.data(), Part.size());
    os::CodePageUpperBuffer(TextCodePageOf(Rec), scratch, Text.size() + Part.size());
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
    result = n > 2 && ContainsText<IgnoreCase>(Rec, text, pattern.substr(1, n - 2));
  } else if (leadingStar) {
    result = text.size() >= n - 1 && os::EqualAnsi(text.substr(text.size() - (n - 1)), pattern.substr(1), IgnoreCase);
  } else if (trailingStar) {
    result = text.size() >= n - 1 && os::EqualAnsi(text.substr(0, n - 1), pattern.substr(0, n - 1), IgnoreCase);
  } else {
    result = os::EqualAnsi(text, pattern, IgnoreCase);
  }
  WriteBoolean(Rec, result);
}

// "$": the left text stands somewhere in the right one; an empty text stands nowhere.
template <bool IgnoreCase>
void ContainedIn(TExpressionRec* Rec) {
  const std::string_view part = TextArg(Rec, 0);
  WriteBoolean(Rec, !part.empty() && ContainsText<IgnoreCase>(Rec, TextArg(Rec, 1), part));
}

template <TRelation Relation>
void BooleanComparison(TExpressionRec* Rec) {
  WriteBoolean(Rec, Holds<int>(Relation, BooleanArg(Rec, 0), BooleanArg(Rec, 1)));
}

template <TRelation Relation>
void DateComparison(TExpressionRec* Rec) {
  WriteBoolean(Rec, Holds<double>(Relation, ArgValue<double>(Rec, 0), ArgValue<double>(Rec, 1)));
}

// The routine of a relation from a family of routines (Family::Run<Relation>).
template <class Family>
TExprFunc RoutineFor(TRelation Relation) {
  switch (Relation) {
    case TRelation::Equal: return Family::template Run<TRelation::Equal>;
    case TRelation::Less: return Family::template Run<TRelation::Less>;
    case TRelation::Greater: return Family::template Run<TRelation::Greater>;
    case TRelation::LessEqual: return Family::template Run<TRelation::LessEqual>;
    case TRelation::GreaterEqual: return Family::template Run<TRelation::GreaterEqual>;
    case TRelation::NotEqual: return Family::template Run<TRelation::NotEqual>;
  }
  return nullptr;
}

template <class L, class R>
struct TNumericFamily {
  template <TRelation Relation>
  static void Run(TExpressionRec* Rec) { NumericComparison<L, R, Relation>(Rec); }
};

struct TDateFamily {
  template <TRelation Relation>
  static void Run(TExpressionRec* Rec) { DateComparison<Relation>(Rec); }
};

struct TBooleanFamily {
  template <TRelation Relation>
  static void Run(TExpressionRec* Rec) { BooleanComparison<Relation>(Rec); }
};

template <bool IgnoreCase>
struct TStringFamily {
  template <TRelation Relation>
  static void Run(TExpressionRec* Rec) { StringComparison<IgnoreCase, Relation>(Rec); }
};

// Every relation under each of its names, for one pair of operand kinds; Keep chooses which.
template <class Family, class TKeep>
void AddRelations(TExpressList& Words, const char* TypeLetters, TKeep Keep) {
  for (const TRelationName& relation : kRelations)
    if (Keep(relation))
      AddOperator(Words, relation.Name, TypeLetters, etBoolean, RoutineFor<Family>(relation.Relation), kComparisonPrec);
}

constexpr auto kAll = [](const TRelationName&) { return true; };

template <class L, class R>
void AddComparisons(TExpressList& Words) {
  const char typeLetters[] = {kLetter<L>, kLetter<R>, '\0'};
  AddRelations<TNumericFamily<L, R>>(Words, typeLetters, kAll);
}

// The text orderings, "<>" under its three names, "==" (always exact) and "$"; "=" comes from
// the exact or the partial table.
template <bool IgnoreCase>
void AddStringOrderings(TExpressList& Words) {
  AddRelations<TStringFamily<IgnoreCase>>(Words, "SS", [](const TRelationName& Relation) {
    return Relation.Relation != TRelation::Equal || Relation.Name[1] != '\0';
  });
  AddOperator(Words, "$", "SS", etBoolean, ContainedIn<IgnoreCase>, kComparisonPrec);
}

}  // namespace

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
  AddRelations<TDateFamily>(Words, "DD", kAll);
  AddRelations<TBooleanFamily>(Words, "BB", [](const TRelationName& Relation) {
    return Relation.Relation == TRelation::Equal || Relation.Relation == TRelation::NotEqual;
  });
}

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
