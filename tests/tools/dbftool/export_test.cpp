// dbftool export: what SQLite and a JSON parser read back from the files it writes.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/dataset/dbf_dataset.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// The trailing space is needed: the string is put straight before a command line, so the shell
// takes both assignments as the environment of that one command. In front of "sh -c" they reach
// the tool as well, because exec keeps the environment.
const std::string kEnv = "LC_ALL=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 ";

// Arguments goes to the shell as it is, so callers quote every path themselves and can add options
// freely. Standard error is folded into Out, which is why the tests look there both for reports
// and for refusals.
TProcessResult Dbftool(const std::string& Arguments) {
  return RunProcess(kEnv + ShellQuoted(BuiltTool("dbftool")) + " " + Arguments + " 2>&1");
}

// Every row of a query, each cell as "type:text" (SQLite's own text of the value; blobs in hex).
std::vector<std::vector<std::string>> Query(const std::string& Database, const std::string& Sql) {
  sqlite3* db = nullptr;
  std::vector<std::vector<std::string>> rows;
  // Opened read-only, a missing database is a failure here and is not quietly created as an empty
  // one.
  if (sqlite3_open_v2(Database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << "cannot open " << Database;
    // SQLite hands back a handle even when opening fails, and it has to be closed all the same;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, Sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    ADD_FAILURE() << sqlite3_errmsg(db);
    sqlite3_close(db);
    return rows;
  }
  while (sqlite3_step(statement) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < sqlite3_column_count(statement); ++c) {
      // The type is asked for before the text is fetched, because sqlite3_column_text may convert
      // the value, and the type reported after that is no longer defined.
      switch (sqlite3_column_type(statement, c)) {
        case SQLITE_NULL: row.push_back("null"); break;
        case SQLITE_INTEGER: row.push_back("integer:" + std::to_string(sqlite3_column_int64(statement, c))); break;
        // SQLite writes a real with a decimal point or an exponent, so -3 stored as a real reads
        // "real:-3.0" and cannot be mistaken for the integer 3 of another row.
        case SQLITE_FLOAT: row.push_back(std::string("real:") + reinterpret_cast<const char*>(sqlite3_column_text(statement, c))); break;
        case SQLITE_TEXT: row.push_back(std::string("text:") + reinterpret_cast<const char*>(sqlite3_column_text(statement, c))); break;
        case SQLITE_BLOB: {
          static constexpr char kHex[] = "0123456789abcdef";
          const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement, c));
          std::string hex = "blob:";
          // The high half of the byte comes first: 0x1f gives '1' (0x1f >> 4 is 1) and 'f' (0x1f &
          // 15 is 15). The bytes must be unsigned, or values from 0x80 up would give a negative
          // index. An empty blob runs the loop no times and leaves "blob:".
          for (int i = 0; i < sqlite3_column_bytes(statement, c); ++i) hex += {kHex[bytes[i] >> 4], kHex[bytes[i] & 15]};
          row.push_back(hex);
          break;
        }
      }
    }
    rows.push_back(row);
  }
  // The statement is finalized before the database is closed; sqlite3_close refuses with
  // SQLITE_BUSY while a statement is still alive.
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

// Marks record RecNo (1-based) of a table file deleted, as another program would.
void MarkDeleted(const std::string& Table, int RecNo) {
  // The whole file is read, changed in memory and written back, so no other process may be writing
  // the table meanwhile. The tests call this between two finished dbftool runs.
  std::vector<std::uint8_t> bytes = ReadFileBytes(Table);
  // Bytes 8 and 9 of a DBF header hold the header's length and bytes 10 and 11 the record's
  // length, low byte first. The shift binds tighter than the "or", so no parentheses are needed.
  const int header = bytes[8] | bytes[9] << 8;
  const int record = bytes[10] | bytes[11] << 8;
  // The first byte of a record is its deletion mark, '*' for deleted. With a header of 200 bytes
  // and records of 50, record 3 would start at 200 + 2 * 50 = 300. RecNo must be a record the
  // table has, as nothing checks it.
  bytes[static_cast<std::size_t>(header + (RecNo - 1) * record)] = '*';
  WriteFileBytes(Table, bytes);
}

// A table of the level with one field of each kind that level has beside text, numbers,
// logicals, dates and memos, and three records: full, empty, and one more.
struct TLevelCase {
  int Level;
  // Empty when the level adds no kind of field. The part before the first colon also serves as the
  // CSV heading and as the column name expected in SQLite.
  std::string ExtraField;                  // dbftool create's NAME:TYPE
  // Indexed by record number less one, in step with the rows the test writes; empty together with
  // ExtraField, so it may be read only when that is set.
  std::vector<std::string> ExtraValues;    // CSV cells of the three records
  std::string ExtraType;                   // its declared column type
  std::vector<std::string> ExtraExpected;  // what SQLite reads
};

}  // namespace

// Each level goes the whole way: create the table, append a CSV file, mark record 3 deleted,
// export, then read back both the values and the declared column types. After that a second export
// into the same database tries the table name clash and the --deleted option.
TEST(DbftoolExportTest, EveryKindOfFieldArrivesInSqliteWithItsTypeAtEveryLevel) {
  const std::vector<TLevelCase> cases = {
      {3, "", {}, "", {}},
      {4, "RATE:F:12:3", {"0.125", "", "-3"}, "REAL", {"real:0.125", "null", "real:-3.0"}},
      {7, "STAMP:datetime", {"2014-05-17 10:20:30", "", "1999-12-31 23:59:59"}, "TIMESTAMP",
       {"text:2014-05-17 10:20:30", "null", "text:1999-12-31 23:59:59"}},
      {25, "STAMP:datetime", {"2014-05-17 10:20:30", "", "1999-12-31 23:59:59"}, "TIMESTAMP",
       {"text:2014-05-17 10:20:30", "null", "text:1999-12-31 23:59:59"}},
  };
  for (const TLevelCase& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.Level));
    // A folder for each pass, so that kunden.dbf and out.sqlite of one level are not in the way of
    // the next, where create and export would meet existing files.
    TTempFolder folder;
    const std::string table = folder.File("kunden.dbf");
    std::string create = "create " + ShellQuoted(table) + " --level " + std::to_string(c.Level) +
                         " NAME:C:20 AMOUNT:N:8:2 BIG:N:18:0 PAID:L WHEN:D NOTE:M";
    if (!c.ExtraField.empty()) create += " " + c.ExtraField;
    ASSERT_EQ(0, Dbftool(create).Status);
    {
      // The braces close the stream before dbftool reads the file; without that the last rows
      // could still sit in its buffer. Binary mode keeps the line break inside the quoted memo
      // cell as one byte.
      std::ofstream csv(folder.File("in.csv"), std::ios::binary);
      csv << "NAME,AMOUNT,BIG,PAID,WHEN,NOTE" << (c.ExtraField.empty() ? "" : "," + c.ExtraField.substr(0, c.ExtraField.find(':')))
          << "\n";
      // The first row holds what is easily lost: a comma and doubled quotes inside a cell, a line
      // break, characters outside ASCII, and an 18-digit number above 2^53, which would not
      // survive a trip through a double. The second row is empty in every column, to give nulls.
      const std::vector<std::string> rows = {"\"Müller, \"\"Ä\"\"\",1.5,123456789012345678,T,2014-05-17,\"two\nlines €\"",
                                             ",,,,,", "plain,-4.25,-7,F,2000-02-29,x"};
      for (std::size_t r = 0; r < rows.size(); ++r)
        csv << rows[r] << (c.ExtraField.empty() ? "" : "," + c.ExtraValues[r]) << "\n";
    }
    const TProcessResult append = Dbftool("append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv")));
    ASSERT_EQ(0, append.Status) << append.Out;
    MarkDeleted(table, 3);

    const std::string database = folder.File("out.sqlite");
    const TProcessResult exported = Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(database));
    ASSERT_EQ(0, exported.Status) << exported.Out;
    // Two records, not three, because the deleted one is left out unless asked for. The table name
    // is the file name without its extension.
    EXPECT_EQ("exported 2 records to " + database + " (table \"kunden\")\n", exported.Out);

    // The decimals of the field decide the kind of number: AMOUNT with two decimals arrives as a
    // real, BIG with none as an integer. A logical becomes 1 or 0, and an empty field of any kind
    // here becomes null, not zero or an empty text.
    std::vector<std::vector<std::string>> expected = {
        {"text:Müller, \"Ä\"", "real:1.5", "integer:123456789012345678", "integer:1", "text:2014-05-17", "text:two\nlines €"},
        {"null", "null", "null", "null", "null", "null"}};
    std::vector<std::string> types = {"NAME TEXT", "AMOUNT REAL", "BIG INTEGER", "PAID BOOLEAN", "WHEN DATE", "NOTE TEXT"};
    if (!c.ExtraField.empty()) {
      for (std::size_t r = 0; r < expected.size(); ++r) expected[r].push_back(c.ExtraExpected[r]);
      types.push_back(c.ExtraField.substr(0, c.ExtraField.find(':')) + " " + c.ExtraType);
    }
    EXPECT_EQ(expected, Query(database, "SELECT * FROM kunden"));
    std::vector<std::vector<std::string>> declared;
    // Each declaration is wrapped as a row of one text cell, the shape Query gives back, so
    // "AMOUNT REAL" is compared as "text:AMOUNT REAL".
    for (const std::string& type : types) declared.push_back({"text:" + type});
    EXPECT_EQ(declared, Query(database, "SELECT name || ' ' || type FROM pragma_table_info('kunden')"));

    // Deleted records go too when asked, with a column that says which; a second export into
    // the same database needs a table name of its own.
    const TProcessResult again = Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(database) + " --deleted");
    // Exit status 1 stands for a command that was understood but refused; a wrong command line
    // gives 2, as a later test checks.
    EXPECT_EQ(1, again.Status);
    EXPECT_NE(std::string::npos, again.Out.find("has a table \"kunden\" already")) << again.Out;
    // The single quotes are for the shell and keep the double quotes in the name, which is all
    // "rows". In the SQL below, the same name is a quoted identifier with its inner quotes
    // doubled.
    ASSERT_EQ(0, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(database) + " --deleted --table 'all \"rows\"'").Status);
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"integer:0", "text:Müller, \"Ä\""}, {"integer:0", "null"},
                                                     {"integer:1", "text:plain"}}),
              Query(database, "SELECT _deleted, NAME FROM \"all \"\"rows\"\"\""));
    // The export into the second table must leave the first alone: kunden still has its two rows.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"integer:2"}}), Query(database, "SELECT count(*) FROM kunden"));
  }
}

// Values that do not fit their field's declaration must still arrive if they can be read, while
// unreadable ones turn into null and a warning. The second half sends a binary memo into the same
// database.
TEST(DbftoolExportTest, StoredNumbersDatesAndBlobsKeepTheirValueAndDamageBecomesNullWithAWarning) {
  TTempFolder folder;
  const std::string table = folder.File("odd.dbf");
  // Numbers as other programs store them: decimals in a field declared without, more digits than
  // 64 bits hold, a sign; and damage: letters in a number, a day that does not exist.
  const std::string wide21 = "123456789012345678901";
  // The fields of a record stand side by side without separators, so each piece must fill its
  // width exactly: 5, 21 and 8 characters. The smallest 64-bit number has 20 characters and gets
  // one leading space; the third record pads its 7 with 20 spaces.
  WriteFileBytes(table, TableBytes(0x03, 0x57, {{"N0", 'N', 5}, {"WIDE", 'N', 21}, {"D", 'D', 8}},
                                   {"  1.5" + wide21 + "20240229", "   +5" + std::string(" -9223372036854775808") + "        ",
                                    "  1x2" + std::string(20, ' ') + "7" + "20230229"}));
  const std::string database = folder.File("odd.db");
  const TProcessResult exported = Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(database));
  // Damaged fields cost only their own values: the export still succeeds, and the warnings name
  // the record and the field.
  ASSERT_EQ(0, exported.Status) << exported.Out;
  EXPECT_NE(std::string::npos, exported.Out.find("record 3, field N0: not a number")) << exported.Out;
  EXPECT_NE(std::string::npos, exported.Out.find("record 3, field D: not a date")) << exported.Out;
  // The 21-digit number is beyond 64 bits, so it becomes a real, which SQLite prints with 15
  // digits. -9223372036854775808 is -2^63, the lowest 64-bit value, and stays an integer. 2023 was
  // no leap year, so its 29 February is null, and the good 7 beside it is kept.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"real:1.5", "real:1.23456789012346e+20", "text:2024-02-29"},
                                                   {"integer:5", "integer:-9223372036854775808", "null"},
                                                   {"null", "integer:7", "null"}}),
            Query(database, "SELECT * FROM odd"));

  // A binary memo goes as the bytes it holds, every byte value among them.
  const std::string blobs = folder.File("blobs.dbf");
  CreateTable(blobs, xBaseIV, {{"DATA", {ftBlob, 0}}});
  std::string bytes;
  // The run begins with a zero byte, so a path that treated the memo as zero-terminated text would
  // deliver nothing. The std::string keeps its length apart from its content.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  {
    TDbfDataSet ds;
    ds.SetTableName(blobs);
    ds.Open();
    ds.Append();
    ds.FieldByName("DATA").SetAsString(bytes);
    ds.Post();
    // A second record is posted without a value, to tell an empty memo (null) from one with bytes.
    ds.Append();
    ds.Post();
  }
  ASSERT_EQ(0, Dbftool("export " + ShellQuoted(blobs) + " " + ShellQuoted(database)).Status);
  const auto rows = Query(database, "SELECT typeof(DATA), length(DATA), hex(DATA) = hex(randomblob(0)) FROM blobs");
  std::string hex = "blob:";
  // Builds the text that Query makes of this blob, two digits for each byte, so 512 digits after
  // "blob:".
  for (int b = 0; b < 256; ++b) hex += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
  EXPECT_EQ((std::vector<std::vector<std::string>>{{hex}, {"null"}}), Query(database, "SELECT DATA FROM blobs"));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"text:BLOB"}}), Query(database, "SELECT type FROM pragma_table_info('blobs')"));
}

// The rows are appended as zeta, alpha, mid, so the sorted output can only come from the BYNAME
// order. A foreign parser reads the lines, which checks the escapes against JSON itself and not
// against this program's idea of it.
TEST(DbftoolExportTest, JsonLinesReadBackByAJsonParserInTheOrderAsked) {
  TTempFolder folder;
  const std::string table = folder.File("t.dbf");
  ASSERT_EQ(0, Dbftool("create " + ShellQuoted(table) + " NAME:C:20 AMOUNT:N:8:2 PAID:L WHEN:D NOTE:M").Status);
  {
    std::ofstream csv(folder.File("in.csv"), std::ios::binary);
    // The first row holds a backslash, quotes, a real tab and a real line break, which JSON allows
    // inside a string only as escapes.
    csv << "NAME,AMOUNT,PAID,WHEN,NOTE\n"
        << "\"zeta \\ \"\"q\"\"\",1.5,T,2014-05-17,\"tab\there\nnext €\"\n"
        << "alpha,,F,,\n"
        << "mid,-2,,1999-01-02,x\n";
  }
  ASSERT_EQ(0, Dbftool("append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv"))).Status);
  ASSERT_EQ(0, Dbftool("index create " + ShellQuoted(table) + " BYNAME NAME").Status);
  const std::string out = folder.File("t.jsonl");
  const TProcessResult exported = Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(out) + " --order BYNAME");
  ASSERT_EQ(0, exported.Status) << exported.Out;

  const std::string python = OraclePython();
  // Without a Python interpreter the test fails; it is not skipped.
  ASSERT_FALSE(python.empty());
  // Each line is parsed by itself, so a line break written raw inside a value would split the
  // record and stop the reader. repr shows the type too: None is not '', and -2 is not -2.0.
  const std::string reader =
      "import json, sys\n"
      "for line in open(sys.argv[1], encoding='utf-8'):\n"
      "    print(repr(json.loads(line)))\n";
  const TProcessResult read = RunProcess(ShellQuoted(python) + " -c " + ShellQuoted(reader) + " " + ShellQuoted(out));
  ASSERT_EQ(0, read.Status);
  // The backslashes are doubled twice, once by repr and once by C++: four here are one in the
  // value. The whole amount -2 is expected without decimals although the field has two.
  EXPECT_EQ("{'NAME': 'alpha', 'AMOUNT': None, 'PAID': False, 'WHEN': None, 'NOTE': None}\n"
            "{'NAME': 'mid', 'AMOUNT': -2, 'PAID': None, 'WHEN': '1999-01-02', 'NOTE': 'x'}\n"
            "{'NAME': 'zeta \\\\ \"q\"', 'AMOUNT': 1.5, 'PAID': True, 'WHEN': '2014-05-17', 'NOTE': 'tab\\there\\nnext €'}\n",
            read.Out);

  // An order the table lacks writes nothing and leaves the file there as it was.
  WriteWholeFile(out, "kept");
  const TProcessResult missing = Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(out) + " --order NOPE");
  EXPECT_EQ(1, missing.Status);
  EXPECT_EQ("kept", ReadWholeFile(out));
  EXPECT_FALSE(std::filesystem::exists(out + ".partial"));
}

// The failures here are found early, before much is written: an unknown order, a file of another
// kind, a wrong command line. The next test covers failures in the middle of writing.
TEST(DbftoolExportTest, AFailedExportLeavesTheDatabaseAsItWas) {
  TTempFolder folder;
  const std::string table = folder.File("t.dbf");
  ASSERT_EQ(0, Dbftool("create " + ShellQuoted(table) + " NAME:C:10").Status);
  // A database file the export would make is gone again when the export fails.
  const std::string made = folder.File("new.sqlite");
  EXPECT_EQ(1, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(made) + " --order NOPE").Status);
  EXPECT_FALSE(std::filesystem::exists(made));
  // A file that is no database stays as it is.
  const std::string other = folder.File("notes.db");
  // SQLite knows its files by their first bytes, so a page full of 'x' is turned down as no
  // database. Comparing all 4096 bytes afterwards shows that the refusal wrote nothing.
  WriteWholeFile(other, std::string(4096, 'x'));
  const TProcessResult refused = Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(other));
  EXPECT_EQ(1, refused.Status);
  EXPECT_NE(std::string::npos, refused.Out.find("not a database")) << refused.Out;
  EXPECT_EQ(std::string(4096, 'x'), ReadWholeFile(other));
  // A name that is no format, and a table name for a file that has no tables, are usage errors.
  EXPECT_EQ(2, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(folder.File("t.csv"))).Status);
  EXPECT_EQ(2, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(folder.File("t.jsonl")) + " --table x").Status);
}

// Three targets meet the same write limit: a database that does not exist yet, one with a table of
// its own, and a JSON file with earlier content. Each must look as before.
TEST(DbftoolExportTest, AWriteThatFailsPartWayLeavesEveryFileAsItWas) {
  TTempFolder folder;
  const std::string table = folder.File("t.dbf");
  ASSERT_EQ(0, Dbftool("create " + ShellQuoted(table) + " NAME:C:60 NOTE:M").Status);
  {
    std::ofstream csv(folder.File("in.csv"), std::ios::binary);
    csv << "NAME,NOTE\n";
    // A row carries at least 154 bytes of text, so 4000 rows make over 600,000 bytes, several
    // times what the limit allows. The append itself runs without the limit, as the table has to
    // be complete.
    for (int i = 0; i < 4000; ++i) csv << "Kunde " << i << std::string(40, 'k') << ",Notiz " << std::string(100, 'n') << i << "\n";
  }
  ASSERT_EQ(0, Dbftool("append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv"))).Status);
  // Files may not grow past some hundred kilobytes: the output's writes fail part way, as on a
  // full disk (the signal that would end the process is ignored, so the write itself fails).
  const auto limited = [&](const std::string& Out, const std::string& Options) {
    // An ignored signal stays ignored across exec, so the write in dbftool returns an error. exec
    // also makes the tool's exit status that of the shell. The paths are quoted for the inner
    // script, and the whole script once more for the outer shell; Options is added raw and needs
    // its own leading space.
    return RunProcess(kEnv + "sh -c " + ShellQuoted("trap '' XFSZ; ulimit -f 200; exec " + ShellQuoted(BuiltTool("dbftool")) +
                                                    " export " + ShellQuoted(table) + " " + ShellQuoted(Out) + Options) +
                      " 2>&1");
  };
  const std::string made = folder.File("new.sqlite");
  const TProcessResult failed = limited(made, "");
  EXPECT_EQ(1, failed.Status) << failed.Out;
  EXPECT_FALSE(std::filesystem::exists(made));
  // SQLite keeps its rollback journal under this name beside the database. A leftover one could be
  // taken for an unfinished transaction when a database of that name is opened later.
  EXPECT_FALSE(std::filesystem::exists(made + "-journal"));

  const std::string existing = folder.File("kept.sqlite");
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(existing.c_str(), &db));
    // The column x has no declared type, so each value keeps its own: an integer, a text and a
    // null, which makes a change of any of them visible.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE keep (x); INSERT INTO keep VALUES (1), ('zwei'), (NULL);", nullptr,
                                      nullptr, nullptr));
    sqlite3_close(db);
  }
  EXPECT_EQ(1, limited(existing, "").Status);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"integer:1"}, {"text:zwei"}, {"null"}}), Query(existing, "SELECT x FROM keep"));
  // Not only the old rows must be intact: the half-written table t may not be left in the schema
  // either.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"text:keep"}}), Query(existing, "SELECT name FROM sqlite_schema"));

  const std::string lines = folder.File("t.jsonl");
  WriteWholeFile(lines, "kept");
  EXPECT_EQ(1, limited(lines, "").Status);
  EXPECT_EQ("kept", ReadWholeFile(lines));
  EXPECT_FALSE(std::filesystem::exists(lines + ".partial"));
  // Without the limit all three go through.
  EXPECT_EQ(0, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(lines)).Status);
  // This also proves the failed run left no table t behind, since an export into a database that
  // has the name already is refused.
  EXPECT_EQ(0, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(existing)).Status);
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"integer:4000"}}), Query(existing, "SELECT count(*) FROM t"));
}
