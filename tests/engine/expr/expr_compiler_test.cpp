/*
 * Tests the expression compiler and its evaluation through TTestExpressionParser. A text passed to
 * AddExpression becomes a linked list of TExpressionRec in evaluation order, starting at
 * CurrentRec; RunEvaluationList executes it, CurrentValue gives the result as text, and Value goes
 * through the whole course in one call. The parser reads variables through addresses given at
 * definition, so a test can change a value and run the same list again. The tests cover results
 * and their kinds, error messages, the shape of the list after folding, nesting limits, and the
 * rules of STR and string comparison.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/convert_error.h"
#include "engine/expr/math_error.h"
#include "engine/expr/value_routines.h"
#include "platform/db/date_time.h"
#include "tests/engine/expr/test_expression_parser.h"

namespace {

// Variables every case can use.
class ExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Define(Parser);
  }

  // The parser keeps these addresses and reads through them at each run, so a variable must stay
  // in place while its expression may still run. For text it gets the address of a char pointer,
  // which lets a test swap the whole buffer. CODE has no terminator, so its length of 10 is given
  // instead.
  void Define(TTestExpressionParser& P) {
    P.DefineIntegerVariable("A", &A);
    P.DefineIntegerVariable("B5", &B5);
    P.DefineIntegerVariable("M42", &M42);
    P.DefineLargeIntVariable("L", &L);
    P.DefineFloatVariable("F", &F);
    P.DefineDateTimeVariable("D", &D);
    P.DefineBooleanVariable("X", &X);
    P.DefineBooleanVariable("Y", &Y);
    P.DefineBooleanVariable("Z", &Z);
    P.DefineStringVariable("NAME", &NamePtr);
    P.DefineStringVariable("FIRMA", &FirmaPtr);
    P.DefineStringVariable("CODE", &CodePtr)->SetFixedLen(10);
  }

  std::int32_t A = -7;
  std::int32_t B5 = 5;
  std::int32_t M42 = -42;
  // The largest 64-bit value, so that adding 1 shows the wrap-around.
  std::int64_t L = 9223372036854775807LL;
  double F = 2.5;
  // Dates are day counts from 1899-12-30; this one is 45358, hence D + 1 = 45359 below.
  double D = *TryEncodeDate(2024, 3, 7);
  bool X = true;
  bool Y = false;
  bool Z = false;
  std::string Name = "Smith";
  std::string Firma = "ACME";
  // A raw field: ten stored bytes, no terminator in reach of the variable.
  char Code[10] = {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  char* NamePtr = Name.data();
  char* FirmaPtr = Firma.data();
  char* CodePtr = Code;
  // Declared last and thus destroyed first, before the variables it points to.
  TTestExpressionParser Parser;
};

// Unary minus binds tighter than ^, so -2 ^ 2 is 4, and ^ groups from the left: 2 ^ 3 ^ 2 is 8 ^ 2
// = 64. Division of integers yields a float, so A / 2 * 2 is -3.5 * 2 = -7. The result of % takes
// the divisor's sign: -7 % 3 = 2 and 7 % -3 = -2. Integers wrap at their own width, so 2147483647
// + 1 is -2147483648 and does not widen to 64 bits.
TEST_F(ExpressionTest, ValuesFollowPrecedenceGroupingAndTheBuiltInWords) {
  // Minus between texts moves the left one's trailing blanks to the end: 'ab  ' - 'cd' is 'abcd
  // '. STR gives up decimals before it gives up the number, so 98.765 in width 2 is 99, but 987
  // does not fit and becomes stars. Float arguments are truncated: SUBSTR from 2.9 with length 2.5
  // takes two characters from the second. In B5=5.AND.A=-7 the point belongs to .AND., not to the
  // 5. A quote left open stays in the text as an ordinary character.
  const struct {
    const char* Text;
    TExpressionType Kind;
    std::string Value;
  } cases[] = {
      // dBase's precedence, left to right within a level
      {"1 + 2 * 3", etInteger, "7"},
      {"2 * 3 + 1", etInteger, "7"},
      {"10 - 2 - 3", etInteger, "5"},
      {"A / 2 * 2", etFloat, "-7"},
      {"2 * 3 % 4", etInteger, "2"},
      {"2 ^ 3 ^ 2", etFloat, "64"},
      {"2 ** 3 * 2", etFloat, "16"},
      {"-2 ^ 2", etFloat, "4"},
      {"2 ^ -1", etFloat, "0.5"},
      {"-5", etInteger, "-5"},
      {"- -5", etInteger, "5"},
      {"+5", etInteger, "5"},
      {"3 * -2", etInteger, "-6"},
      {"3 - -2", etInteger, "5"},
      {"-A", etInteger, "7"},
      {"-F * 2", etFloat, "-5"},
      {"-L", etLargeInt, "-9223372036854775807"},
      {"(1 + 2) * 3", etInteger, "9"},
      {"1 + 2 = 3", etBoolean, "T"},
      {"NOT 1 = 2", etBoolean, "T"},
      {"NOT X OR X", etBoolean, "T"},
      {"X = NOT Y", etBoolean, "T"},
      // constants
      {"$FF", etInteger, "255"},
      {"$FFFFFFFF", etInteger, "-1"},
      {"$ff", etInteger, "255"},
      {"1.5e3", etFloat, "1500"},
      {".5", etFloat, "0.5"},
      {"2147483647", etInteger, "2147483647"},
      {"99999999999", etLargeInt, "99999999999"},
      {"9223372036854775807", etLargeInt, "9223372036854775807"},
      {"L > 9000000000 AND 2147483648 > B5", etBoolean, "T"},
      {"'abc", etString, "'abc"},
      {"\"it's\"", etString, "it's"},
      {"[it's \"x\"]", etString, "it's \"x\""},
      {"[ab] + 'c'", etString, "abc"},
      {"[ab", etString, "[ab"},
      // arithmetic
      {"7 / 2", etFloat, "3.5"},
      {"7.0 / 2", etFloat, "3.5"},
      {"A / 2", etFloat, "-3.5"},
      {"7 % 3", etInteger, "1"},
      {"-7 % 3", etInteger, "2"},
      {"7 % -3", etInteger, "-2"},
      {"7.5 % 2", etFloat, "1.5"},
      {"-7.5 % 2", etFloat, "0.5"},
      {"1 + 2.5", etFloat, "3.5"},
      {"2147483647 + 1", etInteger, "-2147483648"},
      {"L + 1", etLargeInt, "-9223372036854775808"},
      {"B5 * L", etLargeInt, "9223372036854775803"},
      {"L % B5", etLargeInt, "2"},
      {"L - F", etFloat, "9.2233720368547758e+18"},
      // comparisons
      {"B5 = 5.0", etBoolean, "T"},
      {"B5 <> 5", etBoolean, "F"},
      {"L > B5", etBoolean, "T"},
      {"A <= 0 - 7.0", etBoolean, "T"},
      {"1 < 2 AND 2 < 3", etBoolean, "T"},
      {"B5 # 5", etBoolean, "F"},
      {"B5 != 4", etBoolean, "T"},
      {"B5 == 5", etBoolean, "T"},
      {"X = .T.", etBoolean, "T"},
      {"X <> Y", etBoolean, "T"},
      {"X # .T.", etBoolean, "F"},
      {"'abc' < 'abd'", etBoolean, "T"},
      {"'abc ' = 'abc'", etBoolean, "F"},
      {"'ABC' = 'abc'", etBoolean, "T"},
      {"'b' >= 'A'", etBoolean, "T"},
      {"'abc' # 'abd'", etBoolean, "T"},
      {"'abc' == 'ABC'", etBoolean, "T"},
      {"'abc ' == 'abc'", etBoolean, "F"},
      {"'mi' $ NAME", etBoolean, "T"},
      {"'MI'$NAME", etBoolean, "T"},
      {"'x' $ NAME", etBoolean, "F"},
      {"'' $ NAME", etBoolean, "F"},
      {"NAME $ 'Smithy'", etBoolean, "T"},
      {"'a' + 'b' $ 'xaby'", etBoolean, "T"},
      // logic
      {"NOT NOT X", etBoolean, "T"},
      {"NOT X AND Y", etBoolean, "F"},
      {"X OR Y AND Z", etBoolean, "T"},
      {"NOT (X AND Y)", etBoolean, "T"},
      {".NOT. X .OR. Y", etBoolean, "F"},
      {"X .AND. .NOT. Y", etBoolean, "T"},
      {"!X", etBoolean, "F"},
      {".T. .and. .f.", etBoolean, "F"},
      {".Y. .OR. .N.", etBoolean, "T"},
      {"B5=5.AND.A=-7", etBoolean, "T"},
      {"B5=5.0.AND.1.5<2", etBoolean, "T"},
      {".T..AND..NOT..F.", etBoolean, "T"},
      {"X OR Y AND Z OR Y", etBoolean, "T"},
      // concatenation
      {"NAME + ', ' + FIRMA", etString, "Smith, ACME"},
      {"CODE + '|'", etString, "AB        |"},
      {"(NAME) + (FIRMA)", etString, "SmithACME"},
      {"CODE - '|'", etString, "AB|        "},
      {"'ab  ' - 'cd' - 'e'", etString, "abcde  "},
      {"'  ' - 'x'", etString, "x  "},
      {"'' - ''", etString, ""},
      // dates
      {"D + 1", etDateTime, "45359"},
      {"1 + D", etDateTime, "45359"},
      {"D - 7", etDateTime, "45351"},
      {"D + 0.5", etDateTime, "45358.5"},
      {"D + L", etDateTime, "9.2233720368548209e+18"},
      {"D - (D - 30)", etFloat, "30"},
      {"D > D - 1", etBoolean, "T"},
      {"D = D", etBoolean, "T"},
      {"D # D + 1", etBoolean, "T"},
      // functions
      {"STR(3.14159, 8, 2)", etString, "    3.14"},
      {"STR(98.765, 2, 1)", etString, "99"},
      {"STR(12.5, 6, 1)", etString, "  12.5"},
      {"STR(F, 6, 2)", etString, "  2.50"},
      {"STR(1.0 / 3, 30, 25)", etString, "   0.3333333333333333000000000"},
      {"STR(M42)", etString, "       -42"},
      {"STR(42, 5)", etString, "   42"},
      {"STR(42, 5, 2)", etString, "42.00"},
      {"STR(987, 2)", etString, "**"},
      {"STR(M42, 3)", etString, "-42"},
      {"STR(42, 0)", etString, ""},
      {"STR(0 - F, 6, 1)", etString, "  -2.5"},
      {"STR(0.001 - 0.002, 6, 2)", etString, "  0.00"},
      {"STR(F, 0 - 5)", etString, ""},
      {"STR(42, 5, 0 - 1)", etString, "   42"},
      {"STR(F * 2, 255)", etString, std::string(254, ' ') + "5"},
      {"DTOS(D)", etString, "20240307"},
      {"SUBSTR('ABCDEF', 2, 3)", etString, "BCD"},
      {"SUBSTR('ABCDEF', 5, 9)", etString, "EF"},
      {"SUBS('ABCDEF', 1, 2)", etString, "AB"},
      {"SUBSTR(CODE, 1, 3)", etString, "AB "},
      {"SUBSTR('ABC', 0 - 5, 2)", etString, "AB"},
      {"SUBSTR('ABC', 9, 2)", etString, ""},
      {"SUBSTR('ABC', 2, 0 - 1)", etString, ""},
      {"UPPER(NAME)", etString, "SMITH"},
      {"uppercase(NAME)", etString, "SMITH"},
      {"LOWER('ABC')", etString, "abc"},
      {"UPPER('stra\xDF" "e \xE4')", etString, "STRA\xDF" "E \xC4"},
      {"UPPER(NAME) = 'SMITH'", etBoolean, "T"},
      // a numeric argument of another kind is converted (to an integer by truncation)
      {"SUBSTR('ABCDEF', 2.9, F)", etString, "BC"},
      {"SUBSTR('ABCDEF', L, 2)", etString, ""},
      {"STR(L, 4)", etString, "****"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string value;
    // A throw ends the whole test here, while a wrong kind or value lets the other cases go on.
    ASSERT_NO_THROW(value = Parser.Value(c.Text));
    EXPECT_EQ(Parser.ResultType(), c.Kind);
    EXPECT_EQ(value, c.Value);
  }
}

TEST_F(ExpressionTest, CompileErrorsCarryTheirMessages) {
  // A known function is reported by its main name, so UPPER appears as UPPERCASE, whereas an
  // unknown one keeps the spelling typed. NAME ) + ( has as many opening as closing brackets, so
  // it gets a different message from the unequal ( ( NAME ). A number without a point is read as
  // an integer, which is why 1e5 is refused although 1.5e3 is a valid float.
  const struct {
    const char* Text;
    std::string Message;
  } cases[] = {
      {"NAME FIRMA", "Missing operator between 'NAME' and 'FIRMA'"},
      {"1 2", "Missing operator between '1' and '2'"},
      {"UPPER(NAME, NAME)", "Function or operand has too many arguments"},
      {"STR(1, 2, 3, 4, 5, 6, 7)", "Function or operand has too many arguments"},
      {"SUBSTR(NAME)", "Function or operand has too few arguments"},
      {"UPPER()", "Function or operand has too few arguments"},
      {"STR('a')", "Argument type mismatch: argument 1 of STR() is character, numeric expected"},
      {"UPPER(1)", "Argument type mismatch: argument 1 of UPPERCASE() is numeric, character expected"},
      {"SUBSTR(NAME, 'x', 1)", "Argument type mismatch: argument 2 of SUBSTR() is character, numeric expected"},
      {"SUBSTR(NAME, 1, X)", "Argument type mismatch: argument 3 of SUBSTR() is logical, numeric expected"},
      {"'a' - 1", "Argument type mismatch: operator - cannot take character and numeric operands"},
      {"D * 2", "Argument type mismatch: operator * cannot take date and numeric operands"},
      {"-'a'", "Argument type mismatch: operator - cannot take a character operand"},
      {"NOT 1", "Argument type mismatch: operator NOT cannot take a numeric operand"},
      {"X $ Y", "Argument type mismatch: operator $ cannot take logical and logical operands"},
      {"1 +", "Function or operand has too few arguments"},
      {"* 2", "Function or operand has too few arguments"},
      {"NOT", "Function or operand has too few arguments"},
      {"FOO(1)", "Unknown function FOO()"},
      {"Foo (NAME)", "Unknown function Foo()"},
      {"UPPER(NAME) UPPER(FIRMA)", "Missing operator between ')' and 'UPPERCASE'"},
      {"1 NOT X", "Missing operator between '1' and 'NOT'"},
      {"STR(1,,2)", "Empty argument in STR()"},
      {"STR(1,)", "Empty argument in STR()"},
      {"STR(,1)", "Empty argument in STR()"},
      {"( ( NAME )", "Unequal brackets"},
      {"(NAME)(FIRMA)", "Missing operator between )("},
      {"(NAME) FIRMA", "Missing operator between ) and constant/variable"},
      {"NAME (FIRMA)", "Missing operator between constant/variable and ("},
      {"NAME ) + (", "Missing closing bracket"},
      {"1, 2", "Operator/function missing"},
      {"()", "Operator/function missing"},
      {",", "Operator/function missing"},
      {"1e5", "'1e5' is not a valid integer value"},
      {"99999999999999999999", "'99999999999999999999' is not a valid integer value"},
      {".", "'.' is not a valid floating point value"},
      {"1.5e", "'1.5e' is not a valid floating point value"},
      {"$123456789", "'$123456789' is not a valid integer value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // One parser serves all cases, so each failure also has to leave it fit for the next text,
    // with no result kind left over.
    EXPECT_EQ(CompileErrorOf(Parser, c.Text), c.Message);
    EXPECT_EQ(Parser.ResultType(), etUnknown);
  }
}

TEST_F(ExpressionTest, ConversionErrorsAreTheirOwnKind) {
  EXPECT_THROW(Parser.AddExpression("1e5"), EConvertError);
  EXPECT_THROW(Parser.AddExpression("A B"), EParserException);
}

// In these cases the parser asks the hook for a word of that name before it gives up. It asks with
// the main name, so the bare word UPPER arrives as UPPERCASE.
TEST_F(ExpressionTest, UnfitOperatorsAndBareFunctionNamesEndInTheUnknownIdentifierHook) {
  const struct {
    const char* Text;
    std::string AskedFor;
  } cases[] = {
      {"X + Y", "+"},        // no Boolean "+"
      {"'a' * 'b'", "*"},    // no text "*"
      {"UPPER", "UPPERCASE"},  // a function without brackets
      {"7 @ 2", "@"},        // cut as a word, but unknown
      {"Nonsense", "Nonsense"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Parser.ClearExpressions();
    // Cleared so that a name left by the previous case cannot satisfy the check.
    Parser.AskedFor.clear();
    EXPECT_THROW(Parser.AddExpression(c.Text), std::runtime_error);
    ASSERT_FALSE(Parser.AskedFor.empty());
    EXPECT_EQ(Parser.AskedFor.back(), c.AskedFor);
  }
}

TEST_F(ExpressionTest, HookMayDefineTheMissingWordAfterTheFirstOfItsName) {
  // The word the hook returns takes the place of the missing one and compiling goes on: Q + 1
  // gives 9 + 1 = 10.
  Parser.OnUnknown = [](TTestExpressionParser& P, const std::string& Name) -> TExprWord* {
    // Static, because the parser reads q by address after the hook has returned.
    static std::int32_t q = 9;
    if (Name == "Q") return P.DefineIntegerVariable("Q", &q);
    // Boolean "+" behaves as OR.
    return P.AddWord(TFunction::CreateOper("+", "BB", etBoolean, [](TExpressionRec* Rec) {
      // Operands arrive as raw bytes; a Boolean is one byte, nonzero for true.
      const char value = (Rec->Args[0][0] != 0 || Rec->Args[1][0] != 0) ? 1 : 0;
      Rec->Res->Write(&value, 1);
    }, 40));
  };
  EXPECT_EQ(Parser.Value("Q + 1"), "10");
  EXPECT_EQ(Parser.Value("Y + X"), "T");
  // The word that stood first under "+" still stands first.
  std::int32_t index;
  // Search gives the first word of a name, and the newcomer must stand directly behind it.
  ASSERT_TRUE(Parser.WordsList().Search("+", index));
  EXPECT_NE(Parser.WordsList().At(index)->TypeSpec(), "BB");
  EXPECT_EQ(Parser.WordsList().At(index + 1)->TypeSpec(), "BB");
}

TEST_F(ExpressionTest, EnclosingBracketsAreStrippedOnlyAroundTheWholeRange) {
  Parser.SetOptimize(false);
  Parser.AddExpression("((NAME))");
  ASSERT_NE(Parser.CurrentRec(), nullptr);
  EXPECT_EQ(Parser.CurrentRec()->ExprWord->Name(), "NAME");
  EXPECT_EQ(Parser.CurrentRec()->Next, nullptr);
  Parser.ClearExpressions();
  // The first and last brackets do not belong together here: stripping them would leave A) + (B5.
  // In the list, both operands come before their operator.
  Parser.AddExpression("(A) + (B5)");
  std::vector<std::string> names;
  for (const TExpressionRec* rec = Parser.CurrentRec(); rec != nullptr; rec = rec->Next)
    names.push_back(rec->ExprWord->Name());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B5", "+"}));
}

TEST_F(ExpressionTest, EvaluationListIsPostOrderWithSharedBuffersForConcatenation) {
  Parser.AddExpression("UPPER(NAME) = 'SMITH'");
  std::vector<std::string> names;
  for (const TExpressionRec* rec = Parser.CurrentRec(); rec != nullptr; rec = rec->Next) {
    names.push_back(rec->ExprWord->Name());
    EXPECT_TRUE(rec->ResetDest) << rec->ExprWord->Name();
  }
  // The constant is read where it is kept, without a record of its own.
  EXPECT_EQ(names, (std::vector<std::string>{"NAME", "UPPERCASE", "="}));

  Parser.ClearExpressions();
  Parser.AddExpression("NAME + ', ' + FIRMA");
  // A record with ResetDest starts its buffer afresh, and one without it appends. NAME + ', ' +
  // FIRMA therefore takes three pushes into one buffer, which builds Smith, ACME piece by piece,
  // and no record for the + itself.
  std::vector<bool> resets;
  for (const TExpressionRec* rec = Parser.CurrentRec(); rec != nullptr; rec = rec->Next) {
    resets.push_back(rec->ResetDest);
    EXPECT_EQ(rec->Oper == PushStringVariable || rec->Oper == PushStringConstant, true);
  }
  EXPECT_EQ(resets, (std::vector<bool>{true, false, false}));
}

// A constant read by an operator has no record of its own. So B5 + (1 + 2) has three records
// unfolded, B5 and the two +, and two when folded, B5 and one +. Chains group from the left: NAME
// + 'a' + 'b' holds no pair of constants to fold and keeps three records, while 'a' + 'b' + NAME
// begins with the folded 'ab'. A folded word is named after its value, such as 3 for 1 + 2.
TEST_F(ExpressionTest, ConstantSubtreesFoldOnlyWhenOptimizing) {
  const struct {
    const char* Text;
    bool Optimize;
    int Records;
    std::string FirstName;
  } cases[] = {
      {"1 + 2", true, 1, "3"},
      {"1 + 2", false, 1, "+"},
      {"STR(5)", true, 1, "         5"},
      {"'a' + 'b'", true, 1, "ab"},
      {"NAME + 'a' + 'b'", true, 3, "NAME"},
      {"'a' + 'b' + NAME", true, 2, "ab"},
      {"B5 + (1 + 2)", true, 2, "B5"},
      {"B5 + (1 + 2)", false, 3, "B5"},
      // date and 64-bit values fold too; the day and the record never do
      {"D > CTOD('12/31/99') + 1", true, 2, "D"},
      {"BETWEEN(D, D - 1, CTOD('12/31/99'))", true, 4, "D"},
      {"L + 1 > 2147483647 * 2", true, 3, "L"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    Parser.ClearExpressions();
    Parser.SetOptimize(c.Optimize);
    Parser.AddExpression(c.Text);
    int count = 0;
    for (const TExpressionRec* rec = Parser.CurrentRec(); rec != nullptr; rec = rec->Next) ++count;
    EXPECT_EQ(count, c.Records);
    EXPECT_EQ(Parser.CurrentRec()->ExprWord->Name(), c.FirstName);
  }
  Parser.ClearExpressions();
  Parser.SetOptimize(true);
  Parser.AddExpression("'x' + STR(5, 1)");
  // The whole expression is constant, so a single word remains that holds the finished text.
  const auto* folded = dynamic_cast<const TStringConstant*>(Parser.CurrentRec()->ExprWord);
  ASSERT_NE(folded, nullptr);
  EXPECT_EQ(folded->Value(), "x5");
}

TEST_F(ExpressionTest, FoldingAConstantDivisionByZeroFailsTheCompile) {
  // Folding evaluates constant parts while compiling, so the failed division surfaces in
  // AddExpression. With folding off, the same text compiles and fails when it is run.
  EXPECT_THROW(Parser.AddExpression("1 % 0"), EDivByZero);
  EXPECT_EQ(Parser.ResultType(), etUnknown);
  EXPECT_THROW(Parser.AddExpression("1 / 0"), EZeroDivide);
  Parser.SetOptimize(false);
  Parser.AddExpression("1 % 0");
  EXPECT_THROW(Parser.RunEvaluationList(), EDivByZero);
}

TEST_F(ExpressionTest, RuntimeErrorsLeaveTheCompiledListUsable) {
  std::int32_t divisor = 0;
  Parser.DefineIntegerVariable("DIVISOR", &divisor);
  Parser.AddExpression("A % DIVISOR");
  EXPECT_THROW(Parser.RunEvaluationList(), EDivByZero);
  divisor = 5;
  Parser.RunEvaluationList();
  // The remainder follows the divisor's sign: -7 = -2 * 5 + 3.
  EXPECT_EQ(Parser.CurrentValue(), "3");
  // Each text holds a variable, so it compiles and the error waits for the run. The causes differ:
  // division by zero, including 0 / 0 and 0 ^ -1; results beyond the range of a double, such as
  // 2.5 * 1e308; and (-1) ^ 0.5, which has no real value.
  const char* const floats[] = {"F / G", "ZERO / G", "F * BIG", "A / 0", "BIG ^ 2", "(ZERO - 1) ^ 0.5", "ZERO ^ -1"};
  double g = 0;
  double zero = 0;
  double big = 1e308;
  Parser.DefineFloatVariable("G", &g);
  Parser.DefineFloatVariable("ZERO", &zero);
  Parser.DefineFloatVariable("BIG", &big);
  for (const char* text : floats) {
    SCOPED_TRACE(text);
    Parser.ClearExpressions();
    Parser.AddExpression(text);
    EXPECT_THROW(Parser.RunEvaluationList(), EMathError);
  }
}

TEST_F(ExpressionTest, ReevaluationFollowsVariablesAndGrowsBuffersForLongTexts) {
  Parser.AddExpression("UPPER(NAME) + '!'");
  Parser.RunEvaluationList();
  EXPECT_EQ(Parser.CurrentValue(), "SMITH!");
  std::string longName(300, 'k');
  // The list is not compiled again; just the pointer that the variable reads through changes. The
  // 300 letters must fit, and the short text afterwards must show nothing left of the long one.
  NamePtr = longName.data();
  Parser.RunEvaluationList();
  EXPECT_EQ(Parser.CurrentValue(), std::string(300, 'K') + "!");
  std::string shortName = "jo";
  NamePtr = shortName.data();
  Parser.RunEvaluationList();
  EXPECT_EQ(Parser.CurrentValue(), "JO!");
}

TEST_F(ExpressionTest, EmptyTextChangesNothing) {
  Parser.AddExpression("B5 + 1");
  // An empty text returns -1 and keeps the list of B5 + 1, which still yields 5 + 1 = 6.
  EXPECT_EQ(Parser.AddExpression(""), -1);
  Parser.Evaluate("");
  EXPECT_EQ(Parser.ResultType(), etInteger);
  Parser.RunEvaluationList();
  EXPECT_EQ(Parser.CurrentValue(), "6");
}

TEST_F(ExpressionTest, FunctionNamesListOnlyDescribedWords) {
  std::vector<std::string> names;
  Parser.GetFunctionNames(names);
  // The built-in words carry no description in this parser, so the list starts empty.
  EXPECT_TRUE(names.empty());
  Parser.DefineFunction("MYF", "MF", "Three numbers", "III", 1, etInteger, nullptr);
  Parser.GetFunctionNames(names);
  // Three argument types, III, give two separators between the brackets.
  EXPECT_EQ(names, std::vector<std::string>{"MYF(,,)"});
  Parser.SetArgSeparator(';');
  names.clear();
  Parser.GetFunctionNames(names);
  EXPECT_EQ(names, std::vector<std::string>{"MYF(;;)"});
  // The lookup accepts a whole call as well as the short name, and ignores case.
  EXPECT_EQ(Parser.GetFunctionDescription("MYF(1,2,3)"), "Three numbers");
  EXPECT_EQ(Parser.GetFunctionDescription("mf"), "Three numbers");
  EXPECT_EQ(Parser.GetFunctionDescription("NONE()"), "");
}

TEST_F(ExpressionTest, AnotherHexCharacterIntroducesHexConstants) {
  // Elsewhere # is the unequal operator; as the hex prefix it makes #10 read as 1 * 16 + 0 = 16.
  Parser.SetHexChar('#');
  EXPECT_EQ(Parser.Value("#10"), "16");
}

TEST_F(ExpressionTest, DeepNestingIsRefusedInsteadOfExhaustingTheStack) {
  std::string brackets;
  // Each level holds an operator, so the brackets are not just an enclosing pair to strip. 5000
  // levels must end in an exception, while 300 around B5 + 1 still compile.
  for (int i = 0; i < 5000; ++i) brackets += "(X AND ";
  brackets += "X" + std::string(5000, ')');
  EXPECT_THROW(Parser.AddExpression(brackets), EParserException);
  std::string calls;
  for (int i = 0; i < 5000; ++i) calls += "UPPER(";
  calls += "NAME" + std::string(5000, ')');
  EXPECT_THROW(Parser.AddExpression(calls), EParserException);
  // Nesting up to the limit is fine.
  EXPECT_EQ(Parser.Value(std::string(300, '(') + "B5 + 1" + std::string(300, ')')), "6");
}

// These chains are far longer than the 5000 levels refused for nesting, so a run of equal
// operators must not count as depth.
TEST_F(ExpressionTest, LongChainsOfOneOperatorCompileAndRunWithoutNesting) {
  // A generated filter: many ORed comparisons, the last one true.
  std::string filter;
  for (int i = 0; i < 20000; ++i) filter += "A = " + std::to_string(i) + " OR ";
  filter += "B5 = 5";
  EXPECT_EQ(Parser.Value(filter), "T");
  // The generated numbers run from 0 to 19999, so A = -7 matched none of them, 19999 matches the
  // last, and 20000 again matches none. B5 = 0 takes the final comparison out of play.
  A = 19999;
  B5 = 0;
  Parser.RunEvaluationList();
  EXPECT_EQ(Parser.CurrentValue(), "T");
  A = 20000;
  Parser.RunEvaluationList();
  EXPECT_EQ(Parser.CurrentValue(), "F");

  const struct {
    std::string Text;
    std::string Value;
  } cases[] = {
      {[] {
         std::string nots;
         for (int i = 0; i < 5001; ++i) nots += "NOT ";
         return nots + "X";
       }(),
       "F"},
      {[] {
         std::string sum = "B5";
         for (int i = 0; i < 20000; ++i) sum += " + 1";
         return sum;
       }(),
       "20000"},  // B5 is 0 here
      {[] {
         std::string text = "'a'";
         // The text is 1 + 20000 * 5 = 100001 characters long, so five from position 99997 are the
         // last NAME.
         for (int i = 0; i < 20000; ++i) text += " + NAME";
         return "SUBSTR(" + text + ", 99997, 5)";
       }(),
       "Smith"},
      {"10 - 2 - 3", "5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.substr(0, 40));
    EXPECT_EQ(Parser.Value(c.Text), c.Value);
  }
  // A constant chain folds into one value.
  std::string constants = "1";
  for (int i = 0; i < 20000; ++i) constants += " + 1";
  Parser.ClearExpressions();
  Parser.AddExpression(constants);
  ASSERT_NE(Parser.CurrentRec(), nullptr);
  EXPECT_EQ(Parser.CurrentRec()->Next, nullptr);
}

TEST_F(ExpressionTest, StrBeyondEighteenDigitsUsesAnExponentFormThatFitsTheWidth) {
  const struct {
    const char* Text;
    std::string Value;
  } cases[] = {
      {"STR(1.0e20, 30, 2)", std::string(25, ' ') + "1E+20"},
      {"STR(1.0e18)", "     1E+18"},
      {"STR(1.2345678901234567e20, 30)", std::string(8, ' ') + "1.2345678901234567E+20"},
      {"STR(1.2345678901234567e20, 10, 4)", "1.2346E+20"},
      {"STR(0 - 1.5e300, 8)", " -2E+300"},
      {"STR(9.99e18, 5)", "1E+19"},
      {"STR(1.0e20, 4)", "****"},
      // the shortest digits that read back as the same double, then zeros
      {"STR(99999999999999984.0, 20)", "   99999999999999980"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Parser.Value(c.Text), c.Value);
  }
  // Where the width allows, the text reads back as the same number.
  for (const double value : {1e18, 1.2345678901234567e20, -9.87654321e250, 3.3333333333333333e18}) {
    // Value picks up the new F through its address. A width of 40 leaves room for the full digits,
    // so the comparison can be exact.
    F = value;
    const std::string text = Parser.Value("STR(F, 40)");
    EXPECT_EQ(std::stod(text), value) << text;
  }
}

TEST_F(ExpressionTest, StrRefusesWidthsAndDecimalsAboveTheLimit) {
  for (const char* text : {"STR(F, 256)", "STR(F, 10, 256)", "STR(42, 300)", "STR(42, 5, 2147483647)"}) {
    SCOPED_TRACE(text);
    // Caught by hand so that the message can be checked too. Value both compiles and runs, so a
    // refusal at either step counts.
    try {
      Parser.Value(text);
      ADD_FAILURE() << "accepted";
    } catch (const EParserException& error) {
      EXPECT_NE(std::string(error.what()).find("above 255"), std::string::npos) << error.what();
    }
  }
  // Also when the width comes from a variable at run time.
  Parser.ClearExpressions();
  Parser.AddExpression("STR(F, A)");
  // The limit is inclusive, so 255 must still pass. The list was compiled while A was -7 and takes
  // the new width from A at each run.
  A = 255;
  EXPECT_NO_THROW(Parser.RunEvaluationList());
  A = 1000;
  EXPECT_THROW(Parser.RunEvaluationList(), EParserException);
}

// A star is a wildcard at the start or end of the pattern: sm* tests the beginning, *ith the end,
// *mi* any position. Inside the pattern it is a plain character, so S*h equals the name S*h but
// not Smith. Patterns of stars alone match no name here, and without stars the whole text has to
// be equal.
TEST(StringComparisonTest, PartialEqualFollowsTheStarsAndTheTablesCase) {
  const struct {
    bool CaseInsensitive;
    const char* Name;
    const char* Pattern;
    bool Expected;
  } cases[] = {
      {true, "Smith", "sm*", true},     {true, "smith", "*ITH", true},  {true, "Smith", "*mi*", true},
      {true, "Smith", "*", false},      {true, "Smith", "**", false},   {true, "Smith", "Smith", true},
      {true, "Smith", "smith", true},   {true, "Smith", "Smith*", true}, {true, "Sm", "Smith*", false},
      {true, "Smith", "S*h", false},    {true, "S*h", "S*h", true},     {true, "Smith", "*xyz*", false},
      {false, "Smith", "sm*", false},   {false, "Smith", "Sm*", true},  {false, "Smith", "*MI*", false},
      {false, "Smith", "*mi*", true},   {false, "Smith", "smith", false}, {false, "Smith", "*ith", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " = " + c.Pattern + (c.CaseInsensitive ? " (no case)" : " (case)"));
    TTestExpressionParser parser(c.CaseInsensitive, true);
    std::string name = c.Name;
    char* namePtr = name.data();
    parser.DefineStringVariable("NAME", &namePtr);
    EXPECT_EQ(parser.Value(std::string("NAME = '") + c.Pattern + "'"), c.Expected ? "T" : "F");
    // Ignoring case must not be done by changing the variable's own text.
    EXPECT_EQ(name, c.Name);
  }
}

TEST(StringComparisonTest, ExactTablesTreatStarsAsCharactersAndCaseAsConfigured) {
  // The first argument makes comparisons ignore case, the second turns on partial matching; with
  // it off, 'sm*' is just three characters.
  TTestExpressionParser insensitive(true, false);
  TTestExpressionParser sensitive(false, false);
  EXPECT_EQ(insensitive.Value("'Smith' = 'sm*'"), "F");
  EXPECT_EQ(insensitive.Value("'Smith' = 'SMITH'"), "T");
  EXPECT_EQ(sensitive.Value("'Smith' = 'SMITH'"), "F");
  EXPECT_EQ(sensitive.Value("'Smith' <> 'SMITH'"), "T");
  // Locale collation, not byte order: a-umlaut sorts before b.
  EXPECT_EQ(sensitive.Value("'\xE4' < 'b'"), "T");
}

TEST(StringComparisonTest, StringWordsStandBeforeNumericOnesAndFloatStrBeforeIntegerStr) {
  TTestExpressionParser parser;
  std::int32_t index;
  ASSERT_TRUE(parser.WordsList().Search("=", index));
  EXPECT_EQ(parser.WordsList().At(index)->TypeSpec(), "SS");
  ASSERT_TRUE(parser.WordsList().Search("STR", index));
  EXPECT_EQ(parser.WordsList().At(index)->TypeSpec(), "FII");
  EXPECT_EQ(parser.WordsList().At(index + 1)->TypeSpec(), "III");
  ASSERT_TRUE(parser.WordsList().Search("+", index));
  EXPECT_EQ(parser.WordsList().At(index)->TypeSpec(), "SS");
}

}  // namespace
