/*
 * Pins down how CSV text splits into records: the line each record reports, how quotes are undone
 * and what malformed quotes raise. The first two tests use ParseCsvRecords, which gives all
 * records at once or throws std::runtime_error. The last pulls records one by one from TCsvReader,
 * over a whole text and over a stream, and needs both to agree.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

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
  // A quoted empty value alone on its line is a record, unlike an empty line.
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

// Read from a stream in pieces of any size, every text gives the records and the errors that
// reading it whole gives: quotes, doubled quotes, CR LF and the byte order mark cut between two
// pieces, records longer than a piece.
TEST(CsvRecordsTest, PiecesOfAStreamReadAsTheWholeText) {
  const std::string texts[] = {
      "\xEF\xBB\xBFname,note\r\nplain,\"two\r\nlines, with \"\"quotes\"\"\"\r\n\n,\"\"\nlast,no line end",
      "a,b\r\n\r\n\"\"\"\",\"\"\r\nx,\"" + std::string(40, 'y') + "\"\r\n",
      "\xEF\xBB", "", "\n\n\n", "\"\"", "a\r", "a\nb,\"open\nstill open", "a\n\"x\"y,z", "a\nb\"c"};
  // Records read before an error stay in the result, so comparing results also checks how far
  // reading got.
  const auto parse = [](auto&& read) {
    std::string result;
    try {
      TCsvRecord record;
      while (read(record)) {
        result += std::to_string(record.Line) + ":";
        for (const std::string& value : record.Values) result += "[" + value + "]";
        result += "\n";
      }
    } catch (const std::runtime_error& e) {
      result += std::string("error ") + e.what();
    }
    return result;
  };
  for (const std::string& text : texts) {
    TCsvReader whole{std::string_view(text)};
    const std::string expected = parse([&](TCsvRecord& r) { return whole.Next(r); });
    // One-byte pieces split every two-character sequence; 4096 holds each text whole.
    for (const std::size_t piece : {1u, 2u, 3u, 5u, 8u, 4096u}) {
      std::istringstream in(text);
      TCsvReader reader(in, piece);
      EXPECT_EQ(expected, parse([&](TCsvRecord& r) { return reader.Next(r); })) << piece << " " << text;
    }
  }
}
