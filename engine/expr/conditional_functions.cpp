// IIF, EMPTY, BETWEEN, INLIST, and what the record itself tells: DELETED, RECNO, RECCOUNT.
#include <cstring>
#include <string_view>

#include "engine/expr/built_in_registration.h"
#include "engine/expr/routine_support.h"

using namespace routines;

namespace {

// Size of a value of fixed size; texts are measured.
std::size_t ValueSize(TExpressionType Type) {
  switch (Type) {
    case etInteger: return 4;
    case etBoolean: return 1;
    // Large integers, floats and dates all take eight bytes, matching the reads in CompareArgs.
    default: return 8;
  }
}

// The argument's own kind picks the copy. A text goes through Append, which moves the write
// position and adds a terminator; a fixed-size value goes through Write, which leaves the position
// where it was.
void CopyArg(TExpressionRec* Rec, int Index) {
  if (Rec->ArgsType[Index] == etString) {
    const std::string_view text = TextArg(Rec, Index);
    Rec->Res->Append(text.data(), static_cast<std::int64_t>(text.size()));
  } else {
    Rec->Res->Write(Rec->Args[Index], static_cast<std::int32_t>(ValueSize(Rec->ArgsType[Index])));
  }
}

// Both values are computed; the condition picks one.
void ImmediateIf(TExpressionRec* Rec) { CopyArg(Rec, BooleanArg(Rec, 0) ? 1 : 2); }

// Texts compare by their bytes; numbers and dates by value.
int CompareArgs(const TExpressionRec* Rec, int A, int B) {
  // The kind of A decides how both arguments are read, so A and B must be of one kind. The
  // signatures registered below ensure it by repeating one letter.
  switch (Rec->ArgsType[A]) {
    case etString: {
      // A text that is the beginning of the other sorts before it, so "AB" comes before "ABC".
      const int order = TextArg(Rec, A).compare(TextArg(Rec, B));
      return order < 0 ? -1 : order > 0 ? 1 : 0;
    }
    case etInteger: {
      const auto a = ArgValue<std::int32_t>(Rec, A);
      const auto b = ArgValue<std::int32_t>(Rec, B);
      // Comparing instead of subtracting keeps values far apart from overflowing.
      return a < b ? -1 : a > b ? 1 : 0;
    }
    case etLargeInt: {
      const auto a = ArgValue<std::int64_t>(Rec, A);
      const auto b = ArgValue<std::int64_t>(Rec, B);
      return a < b ? -1 : a > b ? 1 : 0;
    }
    case etBoolean: return BooleanArg(Rec, A) - BooleanArg(Rec, B);
    default: {
      const double a = ArgValue<double>(Rec, A);
      const double b = ArgValue<double>(Rec, B);
      return a < b ? -1 : a > b ? 1 : 0;
    }
  }
}

// Argument 0 is the value, 1 the lower and 2 the upper bound, both inclusive: for 5, 5, 9 the
// comparisons give 0 and -1, so the result is true. Bounds in reverse order match nothing.
void Between(TExpressionRec* Rec) { WriteBoolean(Rec, CompareArgs(Rec, 1, 0) <= 0 && CompareArgs(Rec, 0, 2) <= 0); }

void InList(TExpressionRec* Rec) {
  bool found = false;
  // Argument 0 is the value sought. The search ends at the first match, at the first absent
  // argument or at MaxArg.
  for (int i = 1; i < MaxArg && HasArg(Rec, i) && !found; ++i) found = CompareArgs(Rec, 0, i) == 0;
  WriteBoolean(Rec, found);
}

// Blanks only, zero, a blank date, false.
void Empty(TExpressionRec* Rec) {
  bool empty;
  switch (Rec->ArgsType[0]) {
    // A text of length zero has no non-blank character either, so it counts as empty. A tab does
    // not count as a blank.
    case etString: empty = TextArg(Rec, 0).find_first_not_of(' ') == std::string_view::npos; break;
    case etBoolean: empty = !BooleanArg(Rec, 0); break;
    case etInteger: empty = ArgValue<std::int32_t>(Rec, 0) == 0; break;
    case etLargeInt: empty = ArgValue<std::int64_t>(Rec, 0) == 0; break;
    default: empty = ArgValue<double>(Rec, 0) == 0; break;
  }
  WriteBoolean(Rec, empty);
}

void Deleted(TExpressionRec* Rec) {
  // The first byte of a dBase record is its deletion mark, '*' when deleted. Without a record the
  // answer is false.
  WriteBoolean(Rec, Rec->Context != nullptr && Rec->Context->Record != nullptr && Rec->Context->Record[0] == '*');
}

void RecordNumber(TExpressionRec* Rec) { WriteValue(Rec, Rec->Context != nullptr ? Rec->Context->RecNo : 0); }
void RecordCount(TExpressionRec* Rec) {
  const TEvalContext* context = Rec->Context;
  // CountRecords takes precedence over the stored count, and is called on each evaluation.
  WriteValue(Rec, context == nullptr ? 0 : context->CountRecords ? context->CountRecords() : context->RecordCount);
}

// Choices of 10 and 10 characters give 10; 10 and 20 give -1, because the length then depends on
// the condition.
std::int32_t ChoiceLength(const TExpressionRec*, const std::int32_t* ArgLengths) {
  return ArgLengths[1] == ArgLengths[2] ? ArgLengths[1] : -1;
}

struct TKind {
  char Letter;
  TExpressionType Type;
};
constexpr TKind kKinds[] = {{'S', etString}, {'I', etInteger}, {'L', etLargeInt},
                            {'F', etFloat},  {'D', etDateTime}, {'B', etBoolean}};

}  // namespace

void RegisterConditionalFunctions(TExpressList& Words) {
  for (const TKind& kind : kKinds) {
    // For 'S' this is "BSS": a logical condition and two choices of the kind that IIF returns.
    const std::string same3 = {'B', kind.Letter, kind.Letter};
    AddFunction(Words, "IIF", same3.c_str(), -1, kind.Type, ImmediateIf)->SetLengthRule(ChoiceLength);
    AddFunction(Words, "EMPTY", std::string(1, kind.Letter).c_str(), -1, etBoolean, Empty);
    if (kind.Type == etBoolean) continue;
    AddFunction(Words, "BETWEEN", std::string(3, kind.Letter).c_str(), -1, etBoolean, Between);
    AddFunction(Words, "INLIST", std::string(MaxArg, kind.Letter).c_str(), 2, etBoolean, InList);
  }
  // These three take no arguments, yet their answers change with the context, hence the varying
  // mark.
  AddFunction(Words, "DELETED", "", -1, etBoolean, Deleted)->SetCanVary(true);
  AddFunction(Words, "RECNO", "", -1, etInteger, RecordNumber)->SetCanVary(true);
  AddFunction(Words, "RECCOUNT", "", -1, etInteger, RecordCount)->SetCanVary(true);
}
