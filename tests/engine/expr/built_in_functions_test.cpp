/*
 * Evaluates dBase expressions given as text and compares the kind and the text of each result with
 * fixed expectations. A fixture binds its own members to variable names by address, and most tests
 * run a table of cases through one helper that evaluates a text and then asks the parser for the
 * kind. Other tests expect an exception, compare the message of a failed compile, or compile once
 * and evaluate again under a changed record context. Code page and date format are state of the
 * parser, so a test that needs another one sets it before evaluating.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/expr/date_format.h"
#include "engine/expr/math_error.h"
#include "platform/db/date_time.h"
#include "tests/engine/expr/test_expression_parser.h"

namespace {

// The built-in functions with the results dBase gives, over variables of every kind.
class BuiltInFunctionTest : public ::testing::Test {
 protected:
  // Registers the members by address under the names the expressions use. Googletest builds a new
  // fixture for each test, so a date format or code page set in one test does not reach the next.
  void SetUp() override {
    Parser.DefineIntegerVariable("N", &N);
    Parser.DefineIntegerVariable("NEG", &Neg);
    Parser.DefineLargeIntVariable("L", &L);
    Parser.DefineFloatVariable("F", &F);
    Parser.DefineDateTimeVariable("D", &D);
    Parser.DefineDateTimeVariable("BLANK", &Blank);
    Parser.DefineDateTimeVariable("T", &T);
    Parser.DefineBooleanVariable("X", &X);
    // The parser gets the address of the pointer, not of the characters, so NamePtr has to stay a
    // member that lives as long as the parser uses it.
    Parser.DefineStringVariable("NAME", &NamePtr);
    Parser.DefineStringVariable("EMPTYTEXT", &EmptyPtr);
    // A raw field: ten stored bytes with trailing blanks, no terminator in reach.
    Parser.DefineStringVariable("CODE", &CodePtr)->SetFixedLen(10);
  }

  // One expression with the kind and text expected of it. Value is text for every kind: logicals
  // read T or F, dates their day number (2024-03-07 is 45358), and floats may show 17 digits, as
  // 2.3500000000000001 does.
  struct TCase {
    const char* Text;
    TExpressionType Kind;
    std::string Value;
  };

  // Evaluates one case. The order matters, as ResultType() takes no text and so speaks of the
  // expression Value() has just handled. A throw ends only this call, because the ASSERT returns
  // from Check, and the remaining cases of the table still run. The trace names the expression,
  // since failures of a whole table report the same line.
  void Check(const TCase& Case) {
    SCOPED_TRACE(Case.Text);
    std::string value;
    ASSERT_NO_THROW(value = Parser.Value(Case.Text));
    EXPECT_EQ(Parser.ResultType(), Case.Kind);
    EXPECT_EQ(value, Case.Value);
  }

  std::int32_t N = 42;
  std::int32_t Neg = -7;
  // Too large for 32 bits, and with 11 digits one too long for STR's default width of 10, which is
  // why STR(L) yields stars and STR(L, 12) the number.
  std::int64_t L = 10000000000LL;
  double F = 2.5;
  double D = *TryEncodeDate(2024, 3, 7);  // a Thursday
  // Day number 0 is the blank date: DTOS gives eight blanks for it, YEAR and DOW give 0, and EMPTY
  // is true.
  double Blank = 0;
  // Days in the whole part, time of day in the fraction; the sum is 2024-03-07 13:05:09, which
  // TTOS writes as 20240307130509.
  double T = *TryEncodeDate(2024, 3, 7) + *TryEncodeTime(13, 5, 9, 0);
  bool X = true;
  std::string Name = "  Smith  ";
  std::string EmptyText;
  char Code[10] = {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // Members are initialized in the order of their declaration, so the strings and Code must stay
  // above the pointers taken from them.
  char* NamePtr = Name.data();
  char* EmptyPtr = EmptyText.data();
  char* CodePtr = Code;
  // Declared last and therefore destroyed first, while the variables it was given addresses of
  // still exist.
  TTestExpressionParser Parser;
};

TEST_F(BuiltInFunctionTest, TextFunctions) {
  // Positions count from 1, and 0 means not found. Out-of-range arguments clip instead of failing:
  // LEFT('AB', 5) is AB, SPACE(-2) is empty. CHR wraps at 256, so 321 gives 65, an A. DESCEND
  // replaces each byte by 256 minus it, 0x41 becoming 0xBF, which reverses the sort order. PADC
  // puts the odd fill character on the right. The literal after \xDF is split because the
  // following e would otherwise be read as another hex digit.
  const TCase cases[] = {
      {"SUBSTR('ABCDEF', 2, 3)", etString, "BCD"},
      {"SUBSTR('ABCDEF', 3)", etString, "CDEF"},
      {"SUBSTR('ABCDEF', 9)", etString, ""},
      {"SUBSTR(CODE, 2)", etString, "B        "},
      {"LEFT('ABCDEF', 2)", etString, "AB"},
      {"LEFT('AB', 5)", etString, "AB"},
      {"LEFT('AB', -1)", etString, ""},
      {"LEFT(CODE, 3)", etString, "AB "},
      {"RIGHT('ABCDEF', 2)", etString, "EF"},
      {"RIGHT(CODE, 3)", etString, "   "},
      {"RIGHT('AB', 9)", etString, "AB"},
      {"TRIM(NAME) + '|'", etString, "  Smith|"},
      {"RTRIM(CODE) + '|'", etString, "AB|"},
      {"LTRIM(NAME) + '|'", etString, "Smith  |"},
      {"ALLTRIM(NAME) + '|'", etString, "Smith|"},
      {"ALLTRIM('   ') + '|'", etString, "|"},
      {"TRIM(EMPTYTEXT) + '|'", etString, "|"},
      {"LEN(NAME)", etInteger, "9"},
      {"LEN(CODE)", etInteger, "10"},
      {"LEN(TRIM(CODE))", etInteger, "2"},
      {"LEN('')", etInteger, "0"},
      {"AT('m', NAME)", etInteger, "4"},
      {"AT('x', NAME)", etInteger, "0"},
      {"AT('', NAME)", etInteger, "0"},
      {"AT(' ', NAME)", etInteger, "1"},
      {"RAT(' ', NAME)", etInteger, "9"},
      {"RAT('ab', 'abcab')", etInteger, "4"},
      {"SPACE(3) + '|'", etString, "   |"},
      {"SPACE(-2) + '|'", etString, "|"},
      {"REPLICATE('ab', 3)", etString, "ababab"},
      {"REPLICATE('ab', 0)", etString, ""},
      {"STUFF('ABCDEF', 2, 3, 'xy')", etString, "AxyEF"},
      {"STUFF('ABC', 2, 0, 'xy')", etString, "AxyBC"},
      {"STUFF('ABC', 9, 1, 'xy')", etString, "ABCxy"},
      {"STUFF('ABC', 1, 9, '')", etString, ""},
      {"CHR(65)", etString, "A"},
      {"CHR(228)", etString, "\xE4"},
      {"CHR(321)", etString, "A"},
      {"ASC('abc')", etInteger, "97"},
      {"ASC('\xE4')", etInteger, "228"},
      {"ASC('')", etInteger, "0"},
      {"PADL('ab', 5)", etString, "   ab"},
      {"PADR('ab', 5, '*')", etString, "ab***"},
      {"PADC('ab', 5, '-')", etString, "-ab--"},
      {"PADL('abcdef', 3)", etString, "abc"},
      {"PADR('ab', -1) + '|'", etString, "|"},
      {"STRTRAN('a-b-c', '-', '+')", etString, "a+b+c"},
      {"STRTRAN('a-b-c', '-')", etString, "abc"},
      {"STRTRAN('a-b-c-d', '-', '', 2)", etString, "a-bcd"},
      {"STRTRAN('a-b-c-d', '-', '', 2, 1)", etString, "a-bc-d"},
      {"STRTRAN('abc', '', 'x')", etString, "abc"},
      {"ISALPHA('abc')", etBoolean, "T"},
      {"ISALPHA('1bc')", etBoolean, "F"},
      {"ISALPHA('\xE4')", etBoolean, "T"},
      {"ISALPHA('')", etBoolean, "F"},
      {"ISDIGIT('1bc')", etBoolean, "T"},
      {"ISDIGIT(' 1')", etBoolean, "F"},
      {"ISUPPER('Abc')", etBoolean, "T"},
      {"ISUPPER('\xC4')", etBoolean, "T"},
      {"ISUPPER('abc')", etBoolean, "F"},
      {"ISLOWER('abc')", etBoolean, "T"},
      {"ISLOWER('\xDF')", etBoolean, "F"},
      {"ISLOWER('1')", etBoolean, "F"},
      {"DESCEND('AB')", etString, "\xBF\xBE"},
      {"DESCEND('AB') > DESCEND('AC')", etBoolean, "T"},
      {"DESCEND(5)", etFloat, "-5"},
      {"UPPER('m\xFCller stra\xDF" "e')", etString, "M\xDCLLER STRA\xDF" "E"},
      {"LOWER('\xC4\xD6\xDC')", etString, "\xE4\xF6\xFC"},
  };
  for (const TCase& c : cases) Check(c);
}

// Letters above 127 depend on the code page: the same umlaut is 0xE4 in the table of TextFunctions
// and 0x84 here.
TEST_F(BuiltInFunctionTest, CaseMappingFollowsTheTextsCodePage) {
  // In code page 850 a-umlaut is 0x84 and its capital 0x8E.
  Parser.SetTextCodePage(850);
  Check({"UPPER('\x84pfel')", etString, "\x8E" "PFEL"});
  Check({"LOWER('\x8E')", etString, "\x84"});
  Check({"ISUPPER('\x8E')", etBoolean, "T"});
}

TEST_F(BuiltInFunctionTest, NumberFunctions) {
  // INT, ABS, MOD and FLOOR keep the kind of an integer argument. MOD takes the sign of the
  // divisor: -7 is -3 times 3 plus 2, so MOD(-7, 3) is 2. STR(123.456, 5, 2) would need six
  // characters for 123.46, so one decimal is dropped and 123.5 remains. VAL stops at the first
  // character that does not fit, and an exponent does not count, so '1e3' is 1.
  const TCase cases[] = {
      // STR: width 10 unless given, rounded half away from zero, fewer decimals when the
      // width is too small for them, stars when it is too small for the integer digits
      {"STR(42)", etString, "        42"},
      {"STR(-42)", etString, "       -42"},
      {"STR(2.5)", etString, "         3"},
      {"STR(-2.5)", etString, "        -3"},
      {"STR(F, 5, 1)", etString, "  2.5"},
      {"STR(1.005, 6, 2)", etString, "  1.01"},
      {"STR(0.125, 6, 2)", etString, "  0.13"},
      {"STR(123.456, 5, 2)", etString, "123.5"},
      {"STR(123.456, 3, 2)", etString, "123"},
      {"STR(1234, 3)", etString, "***"},
      {"STR(-0.4)", etString, "         0"},
      {"STR(N, 6, 2)", etString, " 42.00"},
      {"STR(L)", etString, "**********"},
      {"STR(L, 12)", etString, " 10000000000"},
      {"VAL('12.5')", etFloat, "12.5"},
      {"VAL('  -3.25abc')", etFloat, "-3.25"},
      {"VAL('abc')", etFloat, "0"},
      {"VAL('')", etFloat, "0"},
      {"VAL('.5')", etFloat, "0.5"},
      {"VAL('1e3')", etFloat, "1"},
      {"INT(2.7)", etFloat, "2"},
      {"INT(-2.7)", etFloat, "-2"},
      {"INT(N)", etInteger, "42"},
      {"ROUND(2.5, 0)", etFloat, "3"},
      {"ROUND(-2.5, 0)", etFloat, "-3"},
      {"ROUND(1.005, 2)", etFloat, "1.01"},
      {"ROUND(2.345, 2)", etFloat, "2.3500000000000001"},
      {"ROUND(1234.5, -2)", etFloat, "1200"},
      {"ROUND(N, 1)", etFloat, "42"},
      {"ABS(NEG)", etInteger, "7"},
      {"ABS(-2.5)", etFloat, "2.5"},
      {"ABS(-L)", etLargeInt, "10000000000"},
      {"MOD(7, 3)", etInteger, "1"},
      {"MOD(-7, 3)", etInteger, "2"},
      {"MOD(7, -3)", etInteger, "-2"},
      {"MOD(7.5, 2)", etFloat, "1.5"},
      {"MAX(N, NEG)", etInteger, "42"},
      {"MIN(N, NEG)", etInteger, "-7"},
      {"MAX(N, 42.5)", etFloat, "42.5"},
      {"MIN(D, D + 1)", etDateTime, "45358"},
      {"SQRT(16)", etFloat, "4"},
      {"EXP(0)", etFloat, "1"},
      {"LOG(1)", etFloat, "0"},
      {"CEILING(2.1)", etFloat, "3"},
      {"CEILING(-2.1)", etFloat, "-2"},
      {"FLOOR(-2.1)", etFloat, "-3"},
      {"FLOOR(N)", etInteger, "42"},
  };
  for (const TCase& c : cases) Check(c);
  // A domain error, an overflow and a zero divisor raise EMathError instead of yielding infinity
  // or NaN as a result.
  for (const char* text : {"SQRT(-1)", "LOG(-1)", "LOG(0)", "EXP(1000)", "MOD(1, 0)"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Parser.Value(text), EMathError);
  }
}

TEST_F(BuiltInFunctionTest, DateFunctions) {
  // CTOD takes two-digit years as 19xx, so D - CTOD('01/01/24') spans 1924 to 2024: 36525 days for
  // the hundred years plus 66 up to 7 March, 36591. An impossible date such as 02/30 gives the
  // blank date, not an error. DOW counts from Sunday as 1, so the Thursday D is 5 and D + 3 is 1.
  const TCase cases[] = {
      {"DTOS(D)", etString, "20240307"},
      {"DTOS(BLANK)", etString, "        "},
      {"DTOS(D + 25)", etString, "20240401"},
      {"DTOC(D)", etString, "03/07/24"},
      {"DTOC(BLANK)", etString, "  /  /  "},
      {"DTOS(CTOD('03/07/24'))", etString, "19240307"},
      {"DTOS(CTOD('3/7/2024'))", etString, "20240307"},
      {"DTOS(CTOD('02/30/24'))", etString, "        "},
      {"DTOS(CTOD(''))", etString, "        "},
      {"EMPTY(CTOD('  /  /  '))", etBoolean, "T"},
      {"YEAR(D)", etInteger, "2024"},
      {"MONTH(D)", etInteger, "3"},
      {"DAY(D)", etInteger, "7"},
      {"YEAR(BLANK)", etInteger, "0"},
      {"DOW(D)", etInteger, "5"},
      {"DOW(D + 3)", etInteger, "1"},
      {"DOW(BLANK)", etInteger, "0"},
      {"CDOW(D)", etString, "Thursday"},
      {"CMONTH(D)", etString, "March"},
      {"CDOW(BLANK) + '|'", etString, "|"},
      {"TTOS(T)", etString, "20240307130509"},
      {"TTOS(BLANK) + '|'", etString, "              |"},
      {"TTOD(T) = D", etBoolean, "T"},
      {"DTOS(T)", etString, "20240307"},
      {"D - CTOD('01/01/24')", etFloat, "36591"},
  };
  for (const TCase& c : cases) Check(c);
}

TEST_F(BuiltInFunctionTest, DtocAndCtodFollowTheDateFormatSet) {
  // FromPattern answers an optional, empty for a pattern it rejects; dereferencing it directly is
  // right only for patterns known to be valid. The blank date follows the pattern too, with blanks
  // for the digits and the separators kept.
  Parser.SetDateFormat(*TDateFormat::FromPattern("DD.MM.YYYY"));
  Check({"DTOC(D)", etString, "07.03.2024"});
  Check({"DTOC(BLANK)", etString, "  .  .    "});
  Check({"DTOS(CTOD('07.03.2024'))", etString, "20240307"});
  Check({"DTOS(CTOD('7.3.24'))", etString, "19240307"});
  Parser.SetDateFormat(*TDateFormat::FromPattern("yyyy-mm-dd"));
  Check({"DTOC(D)", etString, "2024-03-07"});
  Check({"DTOS(CTOD('2024-03-07'))", etString, "20240307"});
  // Refused in turn: nothing at all, a missing year, a three-digit year, a repeated day, two
  // different separators, a three-letter month and a doubled separator.
  for (const char* pattern : {"", "DD.MM", "DD.MM.YYY", "DD.DD.YYYY", "DD.MM/YYYY", "MMM/DD/YY", "DD..MM.YY"}) {
    SCOPED_TRACE(pattern);
    EXPECT_FALSE(TDateFormat::FromPattern(pattern).has_value());
  }
  EXPECT_EQ(TDateFormat().Pattern(), "MM/DD/YY");
  EXPECT_EQ(TDateFormat::FromPattern("dd/mm/yy")->Pattern(), "DD/MM/YY");
}

TEST_F(BuiltInFunctionTest, ConditionalFunctions) {
  // IIF has one kind for both branches: with 1 and 2.5 it is float even when the integer is
  // chosen. BETWEEN includes both bounds, so 42 lies in 1 to 42. EMPTY treats blanks, zero, the
  // blank date and .F. alike as empty.
  const TCase cases[] = {
      {"IIF(X, 'yes', 'no')", etString, "yes"},
      {"IIF(!X, 'yes', 'no')", etString, "no"},
      {"IIF(N > 40, N, 0)", etInteger, "42"},
      {"IIF(X, 1, 2.5)", etFloat, "1"},
      {"IIF(X, D, BLANK)", etDateTime, "45358"},
      {"IIF(X, .F., .T.)", etBoolean, "F"},
      {"EMPTY('   ')", etBoolean, "T"},
      {"EMPTY(EMPTYTEXT)", etBoolean, "T"},
      {"EMPTY(CODE)", etBoolean, "F"},
      {"EMPTY(0)", etBoolean, "T"},
      {"EMPTY(0.0)", etBoolean, "T"},
      {"EMPTY(N)", etBoolean, "F"},
      {"EMPTY(BLANK)", etBoolean, "T"},
      {"EMPTY(D)", etBoolean, "F"},
      {"EMPTY(.F.)", etBoolean, "T"},
      {"BETWEEN(N, 1, 42)", etBoolean, "T"},
      {"BETWEEN(N, 43, 50)", etBoolean, "F"},
      {"BETWEEN(F, 2, 3)", etBoolean, "T"},
      {"BETWEEN('b', 'a', 'c')", etBoolean, "T"},
      {"BETWEEN(D, D - 1, D)", etBoolean, "T"},
      {"INLIST(N, 1, 42, 3)", etBoolean, "T"},
      {"INLIST(N, 1, 2)", etBoolean, "F"},
      {"INLIST('b', 'a', 'b')", etBoolean, "T"},
      {"INLIST(F, 1, 2.5)", etBoolean, "T"},
      {"INLIST(D, BLANK, D)", etBoolean, "T"},
  };
  for (const TCase& c : cases) Check(c);
}

// Messages are compared in full, so rewording one breaks this test. The second branch of IIF sets
// the kind expected of the third argument: after 1, an 'a' is reported as character where numeric
// is expected.
TEST_F(BuiltInFunctionTest, ArgumentKindsAreCheckedWhenCompiling) {
  const struct {
    const char* Text;
    std::string Message;
  } cases[] = {
      {"LEFT(N, 2)", "Argument type mismatch: argument 1 of LEFT() is numeric, character expected"},
      {"LEFT(NAME, 'x')", "Argument type mismatch: argument 2 of LEFT() is character, numeric expected"},
      {"DTOS(NAME)", "Argument type mismatch: argument 1 of DTOS() is character, date expected"},
      {"YEAR(N)", "Argument type mismatch: argument 1 of YEAR() is numeric, date expected"},
      {"IIF(N, 1, 2)", "Argument type mismatch: argument 1 of IIF() is numeric, logical expected"},
      {"IIF(X, 1, 'a')",
       "Argument type mismatch: argument 3 of IIF() is character, numeric expected"},
      {"EMPTY()", "Function or operand has too few arguments"},
      {"INLIST(N)", "Function or operand has too few arguments"},
      {"DATE(1)", "Function or operand has too many arguments"},
      {"STUFF('a', 1, 1)", "Function or operand has too few arguments"},
      {"NOSUCH(N)", "Unknown function NOSUCH()"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(CompileErrorOf<EParserException>(Parser, c.Text), c.Message);
  }
}

TEST_F(BuiltInFunctionTest, FunctionsOfTheDayAndTheRecordAreNotFoldedAway) {
  Parser.AddExpression("DATE()");
  ASSERT_NE(Parser.CurrentRec(), nullptr);
  // Had the call been replaced by its value when compiling, the word here would be a constant and
  // no longer DATE.
  EXPECT_EQ(Parser.CurrentRec()->ExprWord->Name(), "DATE");
  Parser.RunEvaluationList();
  const double today = std::stod(Parser.CurrentValue());
  // The result depends on the clock, so only a lower bound is checked.
  EXPECT_GT(today, *TryEncodeDate(2020, 1, 1));
  Parser.ClearExpressions();
  // The first byte of a record is its deletion mark, a blank for a live record and a star for a
  // deleted one; DELETED() reads it from the record in the context.
  const std::uint8_t live[] = {' ', 'a'};
  const std::uint8_t deleted[] = {'*', 'a'};
  Parser.AddExpression("STR(RECNO(), 3) + '/' + STR(RECCOUNT(), 3) + IIF(DELETED(), '*', ' ')");
  // Set after compiling, so the expected 12 appears only if RECCOUNT() reads the context at
  // evaluation.
  Parser.Context().RecordCount = 12;
  // The expression compiled once above runs for both records. With record number 4 and a star as
  // mark it must give "  4/ 12*", which a value kept from the first pass would not.
  for (const auto& [record, recNo, expected] :
       {std::tuple{live, 12, " 12/ 12 "}, std::tuple{deleted, 4, "  4/ 12*"}}) {
    Parser.Context().Record = record;
    Parser.Context().RecNo = recNo;
    Parser.RunEvaluationList();
    EXPECT_EQ(Parser.CurrentValue(), expected);
  }
}

TEST_F(BuiltInFunctionTest, TextsCannotGrowBeyondTheLimit) {
  // The longest text allowed, 65535 characters; one more already throws below.
  EXPECT_EQ(Parser.Value("LEN(SPACE(65535))"), "65535");
  // The limit applies to the result, not just the arguments: REPLICATE would make 80000
  // characters, and STRTRAN starts from 60000, which still fit, and would double them to 120000.
  for (const char* text : {"SPACE(65536)", "REPLICATE('ab', 40000)", "PADL('a', 70000)",
                           "STRTRAN(REPLICATE('a', 60000), 'a', 'bb')"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Parser.Value(text), EParserException);
  }
}

}  // namespace
