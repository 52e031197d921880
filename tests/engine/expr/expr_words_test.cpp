/*
 * Tests the parts beneath the parser: the word classes, the collections that hold them and the
 * buffer that values are written to. TExpressList finds words by long or short name and shares
 * them with other lists through a reference count, so a word dies with its last holder.
 * TDynamicType is a cursor over storage, start, position and size that belong to someone else,
 * which is why the buffer tests read their results from the owner.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/expr/dynamic_type.h"
#include "engine/expr/expr_collections.h"
#include "engine/expr/expr_words.h"
#include "engine/expr/parser_exception.h"
#include "engine/expr/value_routines.h"

namespace {

// A word that reports its destruction.
class TTracedWord : public TExprWord {
 public:
  // The flag must outlive the word, because the destructor writes through this pointer.
  TTracedWord(std::string AName, bool* Destroyed) : TExprWord(std::move(AName), nullptr), FDestroyed(Destroyed) {}
  ~TTracedWord() override { *FDestroyed = true; }

 private:
  bool* FDestroyed;
};

TEST(ExprWordsTest, TypeLettersMapToKindsAndLowerCaseIsUnknown) {
  const struct {
    char Letter;
    TExpressionType Kind;
  } cases[] = {{'I', etInteger}, {'S', etString},  {'B', etBoolean}, {'L', etLargeInt},
               {'F', etFloat},   {'D', etDateTime}, {'s', etUnknown}, {'X', etUnknown}};
  for (const auto& c : cases) EXPECT_EQ(ExprTypeFromChar(c.Letter), c.Kind) << c.Letter;
}

// Name keeps the text as written, while Value and AsPointer give the content. A lone quote is both
// first and last character but makes no pair, so it stays.
TEST(ExprWordsTest, StringConstantStripsOnlyMatchingQuotes) {
  const struct {
    std::string Text, Value;
  } cases[] = {{"'abc'", "abc"}, {"'abc", "'abc"}, {"\"it's\"", "it's"}, {"'x\"", "'x\""}, {"'", "'"}, {"''", ""}};
  for (const auto& c : cases) {
    TStringConstant constant(c.Text);
    EXPECT_EQ(constant.Name(), c.Text);
    EXPECT_EQ(constant.Value(), c.Value) << c.Text;
    EXPECT_STREQ(static_cast<const char*>(constant.AsPointer()), c.Value.c_str());
  }
}

// IsVariable is true for constants as well, so CanVary is the question that separates a fixed
// value from one that may change between runs.
TEST(ExprWordsTest, ConstantsAndVariablesCountAsVariablesButOnlyVariablesVary) {
  std::int32_t storage = 0;
  TIntegerConstant constant(42);
  TIntegerVariable variable("A", &storage);
  TFloatConstant empty("", "");
  EXPECT_EQ(constant.Name(), "42");
  EXPECT_TRUE(constant.IsVariable());
  EXPECT_FALSE(constant.CanVary());
  EXPECT_TRUE(variable.IsVariable());
  EXPECT_TRUE(variable.CanVary());
  EXPECT_EQ(variable.AsPointer(), &storage);
  EXPECT_EQ(empty.Value(), 0.0);
  auto function = TFunction::Create("F", "", "SII", 1, etString, nullptr, "");
  EXPECT_FALSE(function->IsVariable());
  TComma comma;
  EXPECT_FALSE(comma.IsVariable());
  EXPECT_EQ(comma.ResultType(), etComma);
}

// The type letters stand for one argument each, so SII allows at most three. A minimum of -1 makes
// all of them required, and an operator requires as many operands as it has letters.
TEST(ExprWordsTest, FunctionArgumentCountsAndTypeSpecLimit) {
  auto function = TFunction::Create("F", "G", "SII", 1, etString, nullptr, "help");
  EXPECT_EQ(function->MinFunctionArg(), 1);
  EXPECT_EQ(function->MaxFunctionArg(), 3);
  EXPECT_FALSE(function->IsOperator());
  auto all = TFunction::Create("F", "", "SII", -1, etString, nullptr, "");
  EXPECT_EQ(all->MinFunctionArg(), 3);
  auto oper = TFunction::CreateOper("+", "II", etInteger, nullptr, 40);
  EXPECT_TRUE(oper->IsOperator());
  EXPECT_TRUE(oper->IsFunction());
  EXPECT_EQ(oper->MinFunctionArg(), 2);
  EXPECT_EQ(oper->OperPrec(), 40);
  // Six letters are the most a word may take; the seventh is refused for functions and operators
  // alike.
  EXPECT_NO_THROW(TFunction::Create("F", "", "IIIIII", 1, etString, nullptr, ""));
  try {
    TFunction::Create("F", "", "IIIIIII", 1, etString, nullptr, "");
    FAIL() << "seven letters accepted";
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "Too many arguments");
  }
  EXPECT_THROW(TFunction::CreateOper("F", "IIIIIII", etString, nullptr, 1), EParserException);
}

// A length of -1 means that none is set. AsPointer returns the address of the char pointer, not
// the text, so the text can be swapped later.
TEST(ExprWordsTest, StringVariableFixedLengthIsReachableThroughItsAddress) {
  char* text = nullptr;
  TStringVariable variable("S", &text);
  EXPECT_EQ(variable.FixedLen(), -1);
  variable.SetFixedLen(10);
  ASSERT_NE(variable.LenAsPointer(), nullptr);
  EXPECT_EQ(*variable.LenAsPointer(), 10);
  EXPECT_EQ(variable.AsPointer(), &text);
}

// Adding puts a word in front of those with the same name, so the order of registration matters:
// the word added last is the one that Search returns.
TEST(ExprWordsTest, EqualNamesAddedLaterStandFirst) {
  TExpressList list;
  TExprWord* stringPlus = list.Add(TFunction::CreateOper("+", "SS", etString, nullptr, 40));
  TExprWord* floatPlus = list.Add(TFunction::CreateOper("+", "FF", etFloat, nullptr, 40));
  list.Add(TFunction::CreateOper("-", "FF", etFloat, nullptr, 40));
  std::int32_t index = -1;
  ASSERT_TRUE(list.Search("+", index));
  EXPECT_EQ(list.At(index), floatPlus);
  EXPECT_EQ(list.At(index + 1), stringPlus);
  EXPECT_EQ(list.IndexOf(stringPlus), index + 1);
  EXPECT_FALSE(list.Search("*", index));
}

TEST(ExprWordsTest, ShortNamesFindTheirWordInAnyLetterCase) {
  TExpressList list;
  list.Add(TFunction::Create("LOWERCASE", "LOWER", "S", 1, etString, nullptr, ""));
  TExprWord* upper = list.Add(TFunction::Create("UPPERCASE", "UPPER", "S", 1, etString, nullptr, ""));
  list.Add(TFunction::Create("STR", "", "FII", 1, etString, nullptr, ""));
  for (const char* key : {"upper", "Upper", "UPPER", "uppercase"}) {
    std::int32_t index = -1;
    ASSERT_TRUE(list.Search(key, index)) << key;
    EXPECT_EQ(list.At(index), upper) << key;
  }
  // A short name must match as a whole; a mere beginning finds nothing.
  std::int32_t index = -1;
  EXPECT_FALSE(list.Search("UPP", index));
  // STR was added with an empty short name and gets no entry, which leaves two.
  EXPECT_EQ(list.ShortList().Count(), 2);
}

TEST(ExprWordsTest, CaseFoldingCoversAsciiLettersOnly) {
  EXPECT_EQ(CompareWordNames("abc", "ABC"), 0);
  EXPECT_LT(CompareWordNames("AB", "ABC"), 0);
  // '_' lies between the upper- and lower-case letters: folding must not move it.
  EXPECT_LT(CompareWordNames("Z", "_"), 0);
  // Fixes the direction of folding: as Z the letter sorts before the underscore, as a lower-case z
  // it would sort after it.
  EXPECT_LT(CompareWordNames("z", "_"), 0);
  // These bytes differ by 0x20, just like the two cases of an ASCII letter, and must still stay
  // distinct.
  EXPECT_NE(CompareWordNames("\xE4", "\xC4"), 0);
}

TEST(ExprWordsTest, WordsLiveWhileAnyTableHoldsThem) {
  bool destroyed = false;
  auto first = std::make_unique<TExpressList>();
  auto second = std::make_unique<TExpressList>();
  TExprWord* word = first->Add(std::make_unique<TTracedWord>("W", &destroyed));
  // Both bounds are inclusive. The second list takes a reference to the same word, not a copy.
  second->AddList(*first, 0, first->Count() - 1);
  EXPECT_EQ(word->FRefCount, 2u);
  first.reset();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(word->FRefCount, 1u);
  // Drops the last reference, after which word dangles; only the flag and the list may be looked
  // at.
  second->DoFree(word);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(second->Count(), 0);
}

// The word must leave both lists together, or a search for SUBS would return a destroyed word.
TEST(ExprWordsTest, FreeingAWordRemovesItFromTheShortList) {
  TExpressList list;
  TExprWord* word = list.Add(TFunction::Create("SUBSTR", "SUBS", "SII", 3, etString, nullptr, ""));
  list.DoFree(word);
  std::int32_t index;
  EXPECT_FALSE(list.Search("SUBS", index));
  EXPECT_EQ(list.ShortList().Count(), 0);
}

TEST(ExprWordsTest, OwningAndNonOwningCollections) {
  bool ownedDestroyed = false;
  bool referencedDestroyed = false;
  // Declared after its flag, so the flag still exists when the destructor sets it at the end of
  // the test.
  TTracedWord referenced("R", &referencedDestroyed);
  {
    // The inner scope ends both collections before the flags are read.
    TOCollection owner;
    owner.Add(std::make_unique<TTracedWord>("O", &ownedDestroyed));
    TNoOwnerCollection view;
    view.Add(&referenced);
    // Empties the view without deleting anything; the word lives on the stack, where a delete
    // would be undefined.
    view.FreeAll();
    EXPECT_EQ(view.Count(), 0);
  }
  EXPECT_TRUE(ownedDestroyed);
  EXPECT_FALSE(referencedDestroyed);
}

TEST(ExprWordsTest, BracketCheckCountsAcrossTheList) {
  TLeftBracket left;
  TRightBracket right;
  TIntegerConstant a(1);
  TExprCollection unequal;
  for (TExprWord* w : {static_cast<TExprWord*>(&left), static_cast<TExprWord*>(&left), static_cast<TExprWord*>(&a),
                       static_cast<TExprWord*>(&right)})
    unequal.Add(w);
  try {
    unequal.Check();
    FAIL() << "unbalanced brackets accepted";
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "Unequal brackets");
  }
  // Only the numbers of brackets are compared, so a closing one before an opening one passes here.
  // The compiler has to find wrong order itself, as it does for NAME ) + (.
  TExprCollection balanced;
  balanced.Add(&right);
  balanced.Add(&left);
  EXPECT_NO_THROW(balanced.Check());
}

// The owner's triple of a value buffer, as a record keeps it.
struct TOwnedBuffer {
  TOwnedBuffer() : Storage(std::make_unique<char[]>(32)), Memory(Storage.get()), Pos(Memory), Size(32) {}
  // Must stay the first member, since Memory takes its address from Storage and Pos from Memory
  // during initialisation.
  std::unique_ptr<char[]> Storage;
  char* Memory;
  char* Pos;
  std::int32_t Size;
};

// An inexact request is cut to a multiple of 32 and gets 32 more, so 40 becomes 32 + 32 = 64 and
// an exact multiple such as 64 still grows to 96. An exact request is taken as it is.
TEST(DynamicTypeTest, ResizeRoundsPastTheNextMultipleOf32UnlessExact) {
  const struct {
    std::int64_t Request;
    bool Exact;
    std::int32_t Capacity;
  } cases[] = {{32, false, 64}, {40, false, 64}, {64, false, 96}, {33, true, 33}, {0, false, 32}};
  for (const auto& c : cases) {
    TOwnedBuffer buffer;
    TDynamicType cursor(&buffer.Storage, &buffer.Memory, &buffer.Pos, &buffer.Size);
    cursor.Resize(c.Request, c.Exact);
    EXPECT_EQ(buffer.Size, c.Capacity) << c.Request;
    // Resizing may replace the storage, so the start pointer has to follow it.
    EXPECT_EQ(buffer.Memory, buffer.Storage.get());
  }
}

TEST(DynamicTypeTest, AppendGrowsAndKeepsTheTextWhole) {
  TOwnedBuffer buffer;
  TDynamicType cursor(&buffer.Storage, &buffer.Memory, &buffer.Pos, &buffer.Size);
  cursor.Append("abcde", 5);
  EXPECT_EQ(buffer.Pos - buffer.Memory, 5);
  EXPECT_EQ(*buffer.Pos, '\0');
  const std::string thirty(30, 'x');
  cursor.Append(thirty.data(), 30);
  // 5 + 30 characters no longer fit in 32 bytes, and 35 rounds to 64. The first five must survive
  // the move.
  EXPECT_EQ(buffer.Size, 64);
  EXPECT_EQ(std::string(buffer.Memory), "abcde" + thirty);
  cursor.Rewind();
  EXPECT_EQ(buffer.Pos, buffer.Memory);
}

TEST(DynamicTypeTest, ShrinkingExactlyKeepsThePositionInside) {
  TOwnedBuffer buffer;
  TDynamicType cursor(&buffer.Storage, &buffer.Memory, &buffer.Pos, &buffer.Size);
  // The position now stands at 19, which would lie outside a buffer of 8 if shrinking left it
  // alone.
  cursor.Append("0123456789012345678", 19);
  cursor.Resize(8, true);
  EXPECT_EQ(buffer.Size, 8);
  EXPECT_LE(buffer.Pos - buffer.Memory, 8);
  // Built with an explicit length, because the eight kept characters fill the buffer and leave no
  // room for a terminator.
  EXPECT_EQ(std::string(buffer.Memory, 8), "01234567");
}

}  // namespace
