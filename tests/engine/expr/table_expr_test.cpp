/*
 * Compiles dBase expressions with TDbfParser against a table held in memory and checks the value,
 * type and length of the results. Values are written into a record image with SetFieldData,
 * ParseExpression compiles the text, and ExtractFromBuffer evaluates it over that image, so one
 * compiled expression can run again after the bytes change. Raw mode reads strings at their stored
 * width in the table's code page; translated mode gives them trimmed and in the ANSI code page,
 * and many expected values hang on that choice. Further tests cover options changed after
 * compiling, failed compiles, skipped operands and fields named like functions.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/parser_exception.h"
#include "engine/expr/table_expr.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/field_defs.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "tests/engine/expr/expression_result_text.h"
#include "tests/engine/expr/memory_table.h"
#include "tests/platform/os/locale_environment.h"
#include "platform/os/user_locale.h"

namespace {

// A table in memory with one field of every kind an expression can read, and a memo field.
class TableExpressionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateMemoryTable(Table, [](TDbfFieldDefs& defs) {
      defs.Add("NAME", ftString, 30);
      defs.Add("FIRMA", ftString, 10);
      defs.Add("CODE", ftString, 10);
      defs.Add("NUM", ftInteger);
      defs.Add("SMALL", ftSmallint);
      defs.Add("BIG", ftLargeint);
      defs.Add("AMOUNT", ftFloat, 10)->SetPrecision(2);
      defs.Add("BORN", ftDate);
      defs.Add("OK", ftBoolean);
      defs.Add("MEHR", ftMemo);
    });
    Record = EmptyRecord(Table);
  }

  // The bytes go into the record without code page conversion: an a-umlaut stored as 0x84 comes
  // back as 0x84 in raw mode.
  void SetText(const char* Field, const std::string& Value) {
    Table.SetFieldData(Column(Field), ftString, Value.c_str(), Record.data(), false);
  }

  // SetFieldData gets just an address, so T must have the width Type implies: 16 bits for
  // ftSmallint and ftBoolean, 32 for ftInteger, 64 for ftLargeint, and a double for ftFloat and
  // ftDate.
  template <class T>
  void SetValue(const char* Field, TFieldType Type, T Value) {
    Table.SetFieldData(Column(Field), Type, &Value, Record.data(), false);
  }

  int Column(const char* Field) const { return Table.GetFieldInfo(Field)->Index(); }

  void FillRecord() {
    SetText("NAME", "Smith");
    SetText("FIRMA", "ACME");
    SetText("CODE", "AB");
    SetValue<std::int32_t>("NUM", ftInteger, 42);
    SetValue<std::int16_t>("SMALL", ftSmallint, -5);
    SetValue<std::int64_t>("BIG", ftLargeint, 1234567890123LL);
    // The field keeps two decimals, so this reads back as 3.14.
    SetValue<double>("AMOUNT", ftFloat, 3.14159);
    SetValue<double>("BORN", ftDate, *TryEncodeDate(2024, 3, 7));
    SetValue<std::int16_t>("OK", ftBoolean, 1);
  }

  // The value of Text over the record, as text.
  std::string Value(TDbfParser& Parser, const std::string& Text) {
    // Text stays compiled in Parser afterwards, so callers can go on to check its type and length
    // or extract again from a changed record.
    Parser.ParseExpression(Text);
    const char* result = Parser.ExtractFromBuffer(Record.data());
    // A raw field has a length and no zero byte of its own, while a length of -1 means the text
    // runs to its zero byte; passing ResultLen covers both.
    return ExpressionResultText(Parser.ResultType(), result, Parser.ResultLen(), 10);
  }

  TDbfFile Table;
  std::vector<std::uint8_t> Record;
};

TEST_F(TableExpressionTest, AFieldNameAloneIsReadInPlace) {
  FillRecord();
  TDbfParser parser(&Table);
  parser.ParseExpression("name");
  EXPECT_FALSE(parser.IsExpression());
  EXPECT_EQ(parser.ResultType(), etString);
  EXPECT_EQ(parser.ResultLen(), 30);
  EXPECT_EQ(parser.Expression(), "name");
  EXPECT_EQ(parser.CurrentRec(), nullptr);
  const char* value = parser.ExtractFromBuffer(Record.data());
  // The pointer leads into the record image itself, so the 30 bytes must be read by length.
  EXPECT_EQ(value, reinterpret_cast<const char*>(Record.data()) + Table.GetFieldInfo("NAME")->Offset());

  // Without a new parse the same expression now gives a trimmed, zero-terminated text, whose
  // length is no longer fixed.
  parser.SetRawStringFields(false);
  EXPECT_EQ(parser.ResultLen(), -1);
  EXPECT_STREQ(parser.ExtractFromBuffer(Record.data()), "Smith");
}

TEST_F(TableExpressionTest, FieldsOfEveryKindReadIntoExpressions) {
  FillRecord();
  TDbfParser parser(&Table);
  // SMALL is widened to a 32-bit integer, hence length 4. Computed strings report -1 and end in a
  // zero byte, yet raw fields within them keep their width: NAME + FIRMA has 5 letters, 25 blanks
  // and 10 characters of FIRMA, 40 in all.
  const struct {
    const char* Text;
    TExpressionType Kind;
    std::int32_t Length;
    std::string Value;
  } cases[] = {
      {"NUM * 2", etInteger, 4, "84"},
      {"NUM", etInteger, 4, "42"},
      {"SMALL", etInteger, 4, "-5"},
      {"SMALL + 10", etInteger, 4, "5"},
      {"BIG + 1", etLargeInt, -1, "1234567890124"},
      {"AMOUNT", etFloat, 8, "3.14"},
      {"AMOUNT > 3", etBoolean, 1, "T"},
      {"DTOS(BORN)", etString, -1, "20240307"},
      {"BORN", etDateTime, 8, "45358"},
      {"OK AND NUM > 1", etBoolean, 1, "T"},
      {"NAME + FIRMA", etString, -1, "Smith" + std::string(25, ' ') + "ACME      "},
      {"SUBSTR(CODE, 1, 3)", etString, -1, "AB "},
      {"UPPER(FIRMA) = 'ACME      '", etBoolean, 1, "T"},
      {"STR(NUM, 5)", etString, -1, "   42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    // Value compiles the case, so it has to run before the type and length are asked for.
    EXPECT_EQ(Value(parser, c.Text), c.Value);
    EXPECT_EQ(parser.ResultType(), c.Kind);
    EXPECT_EQ(parser.ResultLen(), c.Length);
  }
}

TEST_F(TableExpressionTest, TranslatedFieldsArriveTrimmedAndConverted) {
  FillRecord();
  TDbfParser parser(&Table);
  EXPECT_EQ(Value(parser, "NAME + FIRMA"), "Smith" + std::string(25, ' ') + "ACME      ");
  // Raw NAME is Smith and 25 blanks, which differs from the 5-letter literal; trimmed it matches,
  // since case is ignored by default.
  EXPECT_EQ(Value(parser, "NAME = 'smith'"), "F");
  parser.SetRawStringFields(false);
  EXPECT_EQ(Value(parser, "NAME + FIRMA"), "SmithACME");
  EXPECT_EQ(Value(parser, "NAME = 'smith'"), "T");
  // A translated text is as long as it is in each record, and a zero byte ends it.
  parser.ParseExpression("NAME + FIRMA");
  SetText("NAME", "Li");
  EXPECT_STREQ(parser.ExtractFromBuffer(Record.data()), "LiACME");
  Record[static_cast<std::size_t>(Table.GetFieldInfo("NAME")->Offset()) + 1] = 0;
  EXPECT_STREQ(parser.ExtractFromBuffer(Record.data()), "LACME");

  // A table in the OEM code page: a-umlaut is 0x84 there and 0xE4 in the ANSI code page.
  Table.SetUseCodePage(850);
  SetText("NAME", "\x84pfel");
  EXPECT_EQ(Value(parser, "NAME"), "\xE4pfel");
  EXPECT_EQ(Value(parser, "NAME + FIRMA"), "\xE4pfelACME");
  // The third byte is the f, so two letters are left to convert before FIRMA is added.
  Record[static_cast<std::size_t>(Table.GetFieldInfo("NAME")->Offset()) + 2] = 0;
  EXPECT_STREQ(parser.ExtractFromBuffer(Record.data()), "\xE4pACME");
  SetText("NAME", "\x84pfel");
  parser.SetRawStringFields(true);
  EXPECT_EQ(Value(parser, "NAME"), "\x84pfel" + std::string(25, ' '));
}

TEST_F(TableExpressionTest, EmptyFieldsReadAsZeroFalseAndDayZero) {
  TDbfParser parser(&Table);
  EXPECT_EQ(Value(parser, "NUM"), "0");
  EXPECT_EQ(Value(parser, "SMALL"), "0");
  EXPECT_EQ(Value(parser, "AMOUNT"), "0");
  EXPECT_EQ(Value(parser, "OK"), "F");
  EXPECT_EQ(Value(parser, "BORN"), "0");
  // dBase shows a blank date as blanks, in keys too.
  EXPECT_EQ(Value(parser, "DTOS(BORN)"), "        ");
  EXPECT_EQ(Value(parser, "EMPTY(BORN)"), "T");
  EXPECT_EQ(Value(parser, "NAME"), std::string(30, ' '));
}

TEST_F(TableExpressionTest, OptionChangesRecompileOrSwitchInPlace) {
  SetText("NAME", "Smith");
  TDbfParser parser(&Table);
  parser.SetRawStringFields(false);
  EXPECT_EQ(Value(parser, "NAME = 'Sm*'"), "F");
  // Until now the star was a plain character and Smith did not match; from here on it stands for
  // the rest of the text. The test does not parse again, so the parser must apply the change to
  // the expression it holds.
  parser.SetPartialMatch(true);
  EXPECT_EQ(parser.Expression(), "NAME = 'Sm*'");
  EXPECT_STREQ(parser.ExtractFromBuffer(Record.data()), "\x01");
  // Set before the parse, so the small s in the pattern no longer matches the capital in Smith.
  parser.SetCaseInsensitive(false);
  parser.ParseExpression("NAME = 'sm*'");
  EXPECT_EQ(*parser.ExtractFromBuffer(Record.data()), 0);
  // Switching to raw keeps the compiled list and reads the stored width.
  parser.ParseExpression("NAME + '|'");
  parser.SetRawStringFields(true);
  EXPECT_EQ(std::string(parser.ExtractFromBuffer(Record.data())), "Smith" + std::string(25, ' ') + "|");
}

TEST_F(TableExpressionTest, FieldErrorsNameTheField) {
  TDbfParser parser(&Table);
  // A memo is refused alone and as an argument. A function name without brackets is looked up as a
  // field, and the message then says UPPERCASE instead of the UPPER that was typed.
  const struct {
    const char* Text;
    std::string Message;
  } cases[] = {
      {"MEHR", "Field \"MEHR\" is an invalid field type to base index on."},
      {"UPPER(MEHR)", "Field \"MEHR\" is an invalid field type to base index on."},
      {"NOFIELD + 1", "Index based on unknown field \"NOFIELD\"."},
      {"NAME * FIRMA", "Argument type mismatch: operator * cannot take character and character operands"},
      {"-NAME", "Argument type mismatch: operator - cannot take a character operand"},
      {"UPPER", "Index based on unknown field \"UPPERCASE\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      parser.ParseExpression(c.Text);
      ADD_FAILURE() << "compiled";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(e.what(), c.Message);
    }
    // A failed parse must leave neither expression nor type behind, and the parser fit for the
    // next case, which uses it again.
    EXPECT_EQ(parser.Expression(), "");
    EXPECT_EQ(parser.ResultType(), etUnknown);
  }
  EXPECT_THROW(parser.ParseExpression("UPPER(NAME, NAME)"), EParserException);
}

TEST_F(TableExpressionTest, ClearingReleasesFieldWordsAndParsesAgain) {
  FillRecord();
  TDbfParser parser(&Table);
  // Fields become words in the list as expressions use them, so the count before any parse is the
  // one clearing has to restore.
  const std::int32_t builtInCount = parser.WordsList().Count();
  parser.ParseExpression("NAME + FIRMA + CODE");
  EXPECT_EQ(parser.FieldVarList().size(), 3u);
  EXPECT_EQ(parser.WordsList().Count(), builtInCount + 3);
  parser.ClearExpressions();
  EXPECT_TRUE(parser.FieldVarList().empty());
  EXPECT_EQ(parser.WordsList().Count(), builtInCount);
  EXPECT_EQ(parser.ResultType(), etUnknown);
  EXPECT_EQ(Value(parser, "NUM + 1"), "43");
}

}  // namespace

namespace {

TEST_F(TableExpressionTest, CaseMappingFollowsTheCodePageOfTheTextsItMaps) {
  // Raw fields hold the table's bytes and are mapped in its code page; translated ones arrive in
  // the ANSI code page (1252 here). In 850, E-grave is D4 and e-grave 8A, u-umlaut 81 and
  // U-umlaut 9A; in 1252 they are C8, E8, FC and DC.
  const struct {
    std::int32_t CodePage;
    bool Raw;
    // The bytes as the table holds them, in CodePage. The sharp s below has no single capital
    // there and stays as it is; its literals are split because the e after it would be read as
    // another hex digit.
    std::string Stored;
    // Raw cases cut the mapped text with SUBSTR, as NAME brings its blanks up to 30 characters.
    // Literals are in the code page the text has when compared: the capital u-umlaut is 9A for raw
    // 850 and DC once translated.
    const char* Expression;
    bool PartialMatch;
    std::string Value;
  } cases[] = {
      {850, true, "CR\xD4ME", "SUBSTR(LOWER(NAME), 1, 5)", false, "cr\x8Ame"},
      {850, true, "m\x81ller", "SUBSTR(UPPER(NAME), 1, 6)", false, "M\x9ALLER"},
      {850, true, "m\x81ller", "NAME = '*\x9ALL*'", true, "T"},
      {850, false, "CR\xD4ME", "LOWER(NAME)", false, "cr\xE8me"},
      {850, false, "m\x81ller", "UPPER(NAME) = 'M\xDCLLER'", false, "T"},
      {1252, true, "m\xFCller", "SUBSTR(UPPER(NAME), 1, 6)", false, "M\xDCLLER"},
      {1252, true, "stra\xDF" "e", "SUBSTR(UPPER(NAME), 1, 6)", false, "STRA\xDF" "E"},
      {1252, true, "CR\xC8ME", "SUBSTR(LOWER(NAME), 1, 5)", false, "cr\xE8me"},
      {1252, false, "m\xFCller", "NAME = '*\xDCLL*'", true, "T"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.CodePage) + (c.Raw ? " raw " : " translated ") + c.Expression);
    Table.SetUseCodePage(c.CodePage);
    SetText("NAME", c.Stored);
    TDbfParser parser(&Table);
    parser.SetRawStringFields(c.Raw);
    parser.SetPartialMatch(c.PartialMatch);
    EXPECT_EQ(Value(parser, c.Expression), c.Value);
  }
}

TEST_F(TableExpressionTest, CaseMappingDoesNotDependOnTheUsersLanguage) {
  {
    // Turkish rules would give a dotted capital I (DD in 1254) and a dotless small i (FD).
    TLocaleEnvironment environment;
    environment.UseLocale("tr_TR.UTF-8");
    // Without this the test could pass on a system where the Turkish locale was not taken up.
    ASSERT_EQ(os::AnsiCodePage(), 1254u);
    for (const bool raw : {true, false}) {
      SCOPED_TRACE(raw ? "raw" : "translated");
      Table.SetUseCodePage(1254);
      SetText("NAME", "index");
      TDbfParser parser(&Table);
      parser.SetRawStringFields(raw);
      EXPECT_EQ(Value(parser, "SUBSTR(UPPER(NAME), 1, 5)"), "INDEX");
      EXPECT_EQ(Value(parser, "UPPER('index') + LOWER('ISTANBUL')"), "INDEXistanbul");
      parser.SetPartialMatch(true);
      EXPECT_EQ(Value(parser, "NAME = '*INDEX*'"), "T");
    }
  }
  // Puts German rules back once the Turkish environment object is destroyed, so that later tests
  // do not run under its setting.
  os::SetUserLocale("de_DE");
}

// AND and OR skip their second operand when the first decides; the skipped operand's buffers
// then hold an older record's values, which must never leak into a result. Every combination
// of operand values is evaluated in a sequence that flips them from record to record.
TEST_F(TableExpressionTest, AndOrGiveTheirValueWhetherOrNotTheSecondOperandRuns) {
  struct TCase {
    const char* Text;
    bool (*Expected)(bool Big, bool Smith, bool Ok);
  };
  const TCase cases[] = {
      {"NUM > 5 AND NAME = 'Smith'", [](bool b, bool s, bool) { return b && s; }},
      {"NUM > 5 OR NAME = 'Smith'", [](bool b, bool s, bool) { return b || s; }},
      {"(NUM > 5 OR NAME = 'Smith') AND OK", [](bool b, bool s, bool o) { return (b || s) && o; }},
      {"NUM > 5 AND (NAME + 'x' = 'Smithx' OR OK)", [](bool b, bool s, bool o) { return b && (s || o); }},
      {"NUM > 5 AND NAME = 'Smith' AND OK", [](bool b, bool s, bool o) { return b && s && o; }},
      {"NUM > 5 OR NAME = 'Smith' OR OK", [](bool b, bool s, bool o) { return b || s || o; }},
      {"NUM > 5 AND NAME = 'Smith' OR OK", [](bool b, bool s, bool o) { return (b && s) || o; }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TDbfParser parser(&Table);
    parser.SetRawStringFields(false);  // texts trimmed, as filters read them
    // Compiled once for all 16 evaluations, so the operand buffers last from record to record; a
    // parse per record could hide a stale value.
    parser.ParseExpression(c.Text);
    for (int round = 0; round < 2; ++round) {
      for (int step = 0; step < 8; ++step) {
        // Counts 0 to 7, then back down to 0, so operands change both ways. For the plain AND,
        // step 3 has both operands true and step 4 has NUM too small: the name comparison is
        // skipped with its old true still there, and the result must be false.
        const int bits = round == 0 ? step : 7 - step;
        const bool big = (bits & 1) != 0, smith = (bits & 2) != 0, ok = (bits & 4) != 0;
        SetValue<std::int32_t>("NUM", ftInteger, big ? 9 : 1);
        SetText("NAME", smith ? "Smith" : "Jones");
        SetValue<std::int16_t>("OK", ftBoolean, ok ? 1 : 0);
        const char* result = parser.ExtractFromBuffer(Record.data());
        EXPECT_EQ(result[0] != 0, c.Expected(big, smith, ok)) << "NUM>5=" << big << " Smith=" << smith << " OK=" << ok;
      }
    }
  }
}

}  // namespace

namespace {

TEST(TableFieldsNamedLikeFunctions, AreFieldsWithoutBracketsAndFunctionsWithThem) {
  TDbfFile table;
  CreateMemoryTable(table, [](TDbfFieldDefs& defs) {
    defs.Add("DATE", ftDate);
    defs.Add("YEAR", ftInteger);
    defs.Add("LEFT", ftString, 5);
  });
  std::vector<std::uint8_t> record = EmptyRecord(table);
  const double date = *TryEncodeDate(2024, 3, 7);
  const std::int32_t year = 2023;
  // Columns are given by index in the order they were added: 0 is DATE, 1 YEAR, 2 LEFT.
  table.SetFieldData(0, ftDate, &date, record.data(), false);
  table.SetFieldData(1, ftInteger, &year, record.data(), false);
  table.SetFieldData(2, ftString, "abc", record.data(), false);
  TDbfParser parser(&table);
  // The bracket after the name decides: YEAR(DATE) - YEAR is the function's 2024 less the field's
  // 2023, and in LEFT(LEFT, 2) the inner word is the field holding abc.
  const struct {
    const char* Text;
    std::string Value;
  } cases[] = {
      {"DTOS(DATE)", "20240307"}, {"YEAR(DATE) - YEAR", "1"}, {"LEFT(LEFT, 2)", "ab"},
      {"DATE + 1 > DATE", "T"},   {"YEAR + 1", "2024"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    parser.ParseExpression(c.Text);
    const char* result = parser.ExtractFromBuffer(record.data());
    EXPECT_EQ(ExpressionResultText(parser.ResultType(), result, parser.ResultLen(), 10), c.Value);
  }
}

TEST(TableRecordFunctions, DeletedRecnoAndRecCountComeFromTheRecordEvaluated) {
  TDbfFile table;
  CreateMemoryTable(table, [](TDbfFieldDefs& defs) { defs.Add("NAME", ftString, 5); });
  std::vector<std::uint8_t> record = EmptyRecord(table);
  TDbfParser parser(&table);
  // The parts are 1, 3 and 2 characters wide, so record 7 of an empty table gives L, two blanks
  // and 7, then a blank and 0.
  parser.ParseExpression("IIF(DELETED(), 'D', 'L') + STR(RECNO(), 3) + STR(RECCOUNT(), 2)");
  // The record image does not hold its own number, so it is set before each extraction.
  parser.SetRecNo(7);
  EXPECT_EQ(std::string(parser.ExtractFromBuffer(record.data())), "L  7 0");
  // The first byte of a dBase record is its deletion mark, a star for deleted and a blank
  // otherwise.
  record[0] = '*';
  parser.SetRecNo(8);
  EXPECT_EQ(std::string(parser.ExtractFromBuffer(record.data())), "D  8 0");
}

TEST(TableDateFormat, DtocAndCtodFollowTheParsersFormat) {
  TDbfFile table;
  CreateMemoryTable(table, [](TDbfFieldDefs& defs) { defs.Add("BORN", ftDate); });
  std::vector<std::uint8_t> record = EmptyRecord(table);
  const double born = *TryEncodeDate(2024, 3, 7);
  table.SetFieldData(0, ftDate, &born, record.data(), false);
  TDbfParser parser(&table);
  // The default format takes the month first, so this is 7 March.
  parser.ParseExpression("BORN = CTOD('03/07/2024')");
  EXPECT_EQ(*parser.ExtractFromBuffer(record.data()), 1);
  // Set before the parse below; read month first, 07.03.2024 would be 3 July.
  parser.SetDateFormat(*TDateFormat::FromPattern("DD.MM.YYYY"));
  parser.ParseExpression("DTOC(BORN) + '|' + DTOC(CTOD('07.03.2024'))");
  EXPECT_EQ(std::string(parser.ExtractFromBuffer(record.data())), "07.03.2024|07.03.2024");
}

}  // namespace

// A Visual FoxPro varchar shorter than its field ends in zeros and its length byte; read into an
// expression or a key it is the blank-padded text, as a character field of the same width.
TEST(TableExpressionVarchar, VarcharsReadAsTheirText) {
  // Mode and version are set before Open, and the definitions get the same version before a field
  // is added, as in CreateMemoryTable.
  TDbfFile table;
  table.SetMode(pfMemoryCreate);
  table.SetDbfVersion(xFoxPro);
  table.SetFileLangId(3);
  table.Open();
  TDbfFieldDefs defs;
  defs.SetDbfVersion(xFoxPro);
  TDbfFieldDef* tag = defs.AddFieldDef();
  tag->SetFieldName("TAG");
  tag->SetNativeFieldType('V');
  tag->SetSize(8);
  table.FinishCreate(defs, 512);
  std::vector<std::uint8_t> record = EmptyRecord(table);
  table.SetFieldData(0, ftString, "abc", record.data(), false);
  TDbfParser parser(&table);
  parser.ParseExpression("TAG");
  // Stops the test on failure, since the next line reads 8 bytes from the result.
  ASSERT_EQ(parser.ResultLen(), 8);
  EXPECT_EQ(std::string(parser.ExtractFromBuffer(record.data()), 8), "abc     ");
  parser.ParseExpression("TAG + \"!\"");
  EXPECT_EQ(std::string(parser.ExtractFromBuffer(record.data())), "abc     !");
  parser.SetRawStringFields(false);
  parser.ParseExpression("TAG");
  EXPECT_STREQ(parser.ExtractFromBuffer(record.data()), "abc");
  // Eight letters fill the field, so there is no padding left to replace. TAG is still compiled
  // from above, and the switch to raw takes effect without a parse.
  table.SetFieldData(0, ftString, "abcdefgh", record.data(), false);
  parser.SetRawStringFields(true);
  EXPECT_EQ(std::string(parser.ExtractFromBuffer(record.data()), 8), "abcdefgh");
}
