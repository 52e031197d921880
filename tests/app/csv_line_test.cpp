/*
 * Checks how one CSV line is taken apart into values and put together again, and how a byte stream
 * is judged as UTF-8, without files or a table. The cases stand in tables that a loop feeds to
 * ParseCsvLine, DecodeCsvValue or TUtf8Validator, printing the case's name or text on a failure.
 * Reading and formatting are first pinned against literal text, then chained, so that what
 * FormatCsvLine writes must come back through ParseCsvLine. The tests share no state; the
 * validator alone carries something from call to call, namely a character begun in one piece and
 * finished in the next.
 */
#include "app/csv_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/utf8_validator.h"

namespace {

using Values = std::vector<std::string>;

struct TLineCase {
  const char* name;
  std::string line;
  Values values;
};

// A separator ends a value, so a final one adds nothing: ";" gives one empty value and ";;" gives
// two. In a quoted line both comma and semicolon separate.
TEST(CsvLine, ParsesPlainAndQuotedLines) {
  const TLineCase cases[] = {
      {"plain", "Meier;Hans;M", {"Meier", "Hans", "M"}},
      {"plain with final separator", "Meier;Hans;M;", {"Meier", "Hans", "M"}},
      {"single character", "x", {"x"}},
      {"empty values kept", "a;;b", {"a", "", "b"}},
      {"lone separator", ";", {""}},
      {"two separators", ";;", {"", ""}},
      {"blanks are a value", "  ", {"  "}},
      {"quoted with comma", "\"A\",\"B\"", {"A", "B"}},
      {"quoted with semicolon", "\"A\";\"B\"", {"A", "B"}},
      {"quoted value holds separators", "\"a;b\",\"c,d\"", {"a;b", "c,d"}},
      {"unquoted values in a quoted line are skipped", "\"A\",x,\"B\"", {"A", "B"}},
      {"unterminated last value dropped", "\"A\";\"B", {"A"}},
      {"empty quoted values", "\"\",\"\";\"\"", {"", "", ""}},
      {"doubled quote is one quote", "\"say \"\"hi\"\"\";\"x\"", {"say \"hi\"", "x"}},
      {"value starting with a quoted word", "\"\"\"Ab\"\" AG\";\"x\"", {"\"Ab\" AG", "x"}},
      {"escapes in plain values", "a\\nb;c\\r\\nd", {"a\nb", "c\r\nd"}},
      {"escapes in quoted values", "\"a\\nb\"", {"a\nb"}},
  };
  for (const TLineCase& c : cases) EXPECT_EQ(ParseCsvLine(c.line), c.values) << c.name;
}

TEST(CsvLine, EmptyLineHasNoValues) { EXPECT_TRUE(ParseCsvLine("").empty()); }

// A run of backslashes before n or r becomes one line break character together with that letter.
// Before anything else the run shrinks to a single backslash, as the pair in front of x does.
TEST(CsvLine, DecodesEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"a\\nb", "a\nb"},       {"a\\rb", "a\rb"},     {"a\\\\\\nb", "a\nb"},  // a run counts as one
      {"C:\\temp", "C:\\temp"}, {"a\\\\x", "a\\x"},    {"end\\", "end\\"},
      {"end\\\\\\", "end\\"},  {"\\", "\\"},          {"plain", "plain"},
  };
  for (const auto& [raw, decoded] : cases) EXPECT_EQ(DecodeCsvValue(raw), decoded) << raw;
}

TEST(CsvLine, QuotedColumn24KeepsItsQuotes) {
  std::string line;
  // Builds "v1";"v2"; and so on up to 25, final separator included, which must not produce a 26th
  // value.
  for (int i = 1; i <= 25; ++i) line += "\"v" + std::to_string(i) + "\";";
  Values values = ParseCsvLine(line);
  ASSERT_EQ(values.size(), 25u);
  EXPECT_EQ(values[22], "v23");
  EXPECT_EQ(values[23], "\"v24\"");
  EXPECT_EQ(values[24], "v25");

  // Empty, or already starting with a quote: stored as it stands.
  std::string emptyAt24;
  // 23 empty values put the next one at index 23, the column with the special rule.
  for (int i = 1; i <= 23; ++i) emptyAt24 += "\"\",";
  EXPECT_EQ(ParseCsvLine(emptyAt24 + "\"\"").at(23), "");
  EXPECT_EQ(ParseCsvLine(emptyAt24 + "\"\"\"q\"\"\"").at(23), "\"q\"");
  // A plain line has no such rule.
  EXPECT_EQ(ParseCsvLine(std::string(23, ';') + "v24").at(23), "v24");
}

TEST(CsvLine, FormatsPlainLinesWithEscapedBreaks) {
  // The empty last value leaves a final separator, which reads back as three values instead of
  // four.
  EXPECT_EQ(FormatCsvLine({"Meier", "Hans", "Zeile 1\r\nZeile 2", ""}), "Meier;Hans;Zeile 1\\r\\nZeile 2;");
  EXPECT_EQ(FormatCsvLine({"", "x"}), ";x");
}

// One value holding a separator or starting with a quote turns the whole line into the quoted
// form, so "c" is quoted too.
TEST(CsvLine, FormatsQuotedLinesWhenPlainCannotCarryTheValues) {
  EXPECT_EQ(FormatCsvLine({"a;b", "c"}), "\"a;b\";\"c\"");
  EXPECT_EQ(FormatCsvLine({"\"Ab\" AG", "c"}), "\"\"\"Ab\"\" AG\";\"c\"");
  EXPECT_EQ(FormatCsvLine({""}), "\"\"");  // else an empty line, which the reader skips
}

TEST(CsvLine, WrittenLinesReadBack) {
  const Values records[] = {
      {"Meier", "Hans", "M"},
      {"Müller & Söhne; GmbH", "say \"hi\"", "x"},
      {"\"Quoted\" first", "b", ""},
      {"Zeile 1\r\nZeile 2\nZeile 3", "C:\\temp\\daten", "end\\"},
      {"", "", "only third"},
      {""},
      {"tab\there", "comma,here", "'single'"},
  };
  for (const Values& record : records) {
    Values back = ParseCsvLine(FormatCsvLine(record));
    back.resize(record.size());  // trailing empty values leave their columns empty either way
    EXPECT_EQ(back, record) << FormatCsvLine(record);
  }
}

TEST(Utf8Validator, TellsWellFormedUtf8) {
  const struct {
    std::string text;
    bool valid;
    bool nonAscii;
  } cases[] = {
      {"plain ascii", true, false},
      {"M\xC3\xBCller \xE2\x82\xAC \xF0\x9F\x98\x80", true, true},
      {"M\xFCller", false, true},          // Windows-1252 ü
      {"\xC0\xAF", false, true},           // overlong
      {"\xED\xA0\x80", false, true},       // surrogate
      {"\xF4\x90\x80\x80", false, true},   // beyond U+10FFFF
      {"\xE2\x82", false, true},           // cut short
      // Long runs of ASCII around characters and faults, across words of eight bytes.
      {std::string(24, 'a'), true, false},
      {std::string(7, 'a') + "\xC3\xBC" + std::string(9, 'b') + "\xE2\x82\xAC" + std::string(8, 'c'), true, true},
      {std::string(16, 'a') + "M\xFCller und noch mehr Text", false, true},
      {std::string(15, 'a') + "\xF0\x9F\x98" + std::string(8, 'b') + "\x80", false, true},
  };
  for (const auto& c : cases) {
    // Each case needs a fresh validator because Feed adds to what was fed before.
    TUtf8Validator validator;
    validator.Feed(c.text);
    EXPECT_EQ(validator.Valid(), c.valid) << c.text;
    EXPECT_EQ(validator.SawNonAscii(), c.nonAscii) << c.text;
  }
  // A character split between two pieces.
  TUtf8Validator split;
  split.Feed(std::string(9, 'a') + "\xE2\x82");
  // An unfinished character counts as invalid, so the answer holds for the whole text only after
  // the last piece.
  EXPECT_FALSE(split.Valid());
  split.Feed("\xAC" + std::string(8, 'c'));
  EXPECT_TRUE(split.Valid());
}

}  // namespace
