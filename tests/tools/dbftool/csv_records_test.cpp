/*
 * Checks how CSV text is split into records, which line each record is said to start on, and how
 * malformed quoting is reported.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tools/dbftool/csv_records.h"

TEST(CsvRecordsTest, ReadsPlainAndQuotedValuesWithTheirLines) {
  const std::vector<TCsvRecord> records = ParseCsvRecords(
      "\xEF\xBB\xBFname,note\r\n"
      "plain,\"two\r\nlines, with \"\"quotes\"\"\"\r\n"
      "\n"
      ",\"\"\n"
      "last,no line end");
  ASSERT_EQ(4u, records.size());
  EXPECT_EQ((std::vector<std::string>{"name", "note"}), records[0].Values);
  EXPECT_EQ(1, records[0].Line);
  EXPECT_EQ((std::vector<std::string>{"plain", "two\r\nlines, with \"quotes\""}), records[1].Values);
  EXPECT_EQ(2, records[1].Line);
  EXPECT_EQ((std::vector<std::string>{"", ""}), records[2].Values);
  EXPECT_EQ(5, records[2].Line);
  EXPECT_EQ((std::vector<std::string>{"last", "no line end"}), records[3].Values);
  EXPECT_EQ(6, records[3].Line);
  // A quoted empty value makes a record, unlike a blank line.
  EXPECT_EQ(1u, ParseCsvRecords("\"\"\n").size());
}

TEST(CsvRecordsTest, MalformedQuotesNameTheLine) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a\nb,\"open\nstill open", "line 2: quoted value is not closed"},
      {"a\n\"x\"y,z", "line 2: text after a closing quote"},
      {"a\nb\"c", "line 2: quote inside an unquoted value"},
  };
  for (const Case& c : cases) {
    try {
      ParseCsvRecords(c.text);
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(c.message, e.what());
    }
  }
}
