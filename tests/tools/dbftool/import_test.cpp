// dbftool import: the fields it chooses from the data, and what comes back after export.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/table/process_runner.h"
#include "tests/platform/os/temp_folder.h"

namespace {

// A German user: new tables are in code page 1252.
const std::string kEnv = "LC_ALL=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 ";

// Arguments is pasted into the shell line unquoted, so callers quote the paths. Out holds standard
// error as well, where the refusals are looked for.
TProcessResult Dbftool(const std::string& Arguments) {
  return RunProcess(kEnv + ShellQuoted(BuiltTool("dbftool")) + " " + Arguments + " 2>&1");
}

// The field lines of `dbftool info`: "NAME LETTER SIZE DECIMALS".
std::vector<std::string> Fields(const std::string& Table) {
  // The search starts at the line break before "fields: ", and adding 1 steps onto the line
  // itself, which the first getline then drops. All lines after it are taken as fields, so the
  // list has to be the last thing info prints. If the heading is absent, npos + 1 wraps to 0 and
  // the whole output is used, which then fails the comparison.
  const TProcessResult info = Dbftool("info " + ShellQuoted(Table));
  std::vector<std::string> fields;
  std::istringstream lines(info.Out.substr(info.Out.find("\nfields: ") + 1));
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) fields.push_back(line);
  return fields;
}

void Execute(const std::string& Database, const std::string& Sql) {
  sqlite3* db = nullptr;
  // An ASSERT leaves only this function, which must return void for it; the test that called goes
  // on. sqlite3_open creates the file if it is not there.
  ASSERT_EQ(SQLITE_OK, sqlite3_open(Database.c_str(), &db));
  char* message = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &message)) << (message ? message : "");
  // The message is allocated by SQLite and has to be released by it. It stays null on success,
  // which sqlite3_free accepts.
  sqlite3_free(message);
  sqlite3_close(db);
}

// Every value of the table as SQLite's quote() writes it (type and value at once), row by row.
std::string Quoted(const std::string& Database, const std::string& Table) {
  sqlite3* db = nullptr;
  std::string text;
  if (sqlite3_open_v2(Database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return "cannot open";
  sqlite3_stmt* columns = nullptr;
  // The column names are read first, because the values are fetched by one expression built from
  // them: for columns A and B it is quote("A") || '|' || quote("B"). Table is pasted into the SQL,
  // so it must be a plain name without quotes.
  sqlite3_prepare_v2(db, ("SELECT name FROM pragma_table_info('" + Table + "')").c_str(), -1, &columns, nullptr);
  std::string select;
  while (sqlite3_step(columns) == SQLITE_ROW)
    select += (select.empty() ? "" : " || '|' || ") + std::string("quote(\"") +
              reinterpret_cast<const char*>(sqlite3_column_text(columns, 0)) + "\")";
  sqlite3_finalize(columns);
  sqlite3_stmt* rows = nullptr;
  // quote() turns a null into the text NULL. Without it, one null would make the whole joined row
  // null, since || gives null if either side is.
  if (sqlite3_prepare_v2(db, ("SELECT " + select + " FROM \"" + Table + "\"").c_str(), -1, &rows, nullptr) == SQLITE_OK)
    while (sqlite3_step(rows) == SQLITE_ROW) text += reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)) + std::string("\n");
  sqlite3_finalize(rows);
  sqlite3_close(db);
  return text;
}

}  // namespace

// One CSV file carries all cases as columns of the same three records, so each import also shows
// that neighbouring columns do not influence each other's choice. The field lines are compared
// first, then the values through dump.
TEST(DbftoolImportTest, FieldsAreChosenFromTheValuesOfEachColumn) {
  struct TCase {
    // The heading becomes the field name in capitals: a space turns into an underscore, ß into SS,
    // and a name already used gets a number, so the second "Leer" is LEER_2. Level 4 cuts names to
    // ten characters, giving EIN_SEHR_L, where level 7 keeps the full name.
    std::string Column;
    std::vector<std::string> Values;  // three records; empty is no value
    // The two differ only where the levels do: level 4 has no timestamp field and stores the
    // moment as 19 characters, level 7 uses its 8-byte @ field, and long names are cut only at
    // level 4.
    std::string Level4, Level7;       // dbftool info's field line
  };
  // Longer than the 254 characters a dBase character field holds, so the column must become a
  // memo.
  const std::string longText(300, 'x');
  // A column is numeric only if no value would lose its writing or size: 007, +5 and numbers
  // beyond 64 bits stay text, while -9223372036854775808 just fits and is N 20. Widths come from
  // the parts: -22.25 needs three places before the point and two after, so N 6 2. One impossible
  // day makes a column text, and a line break makes it a memo. Straße counts 6, its length in code
  // page 1252, not the 7 bytes of UTF-8.
  const std::vector<TCase> cases = {
      {"PLZ", {"007", "12", ""}, "PLZ C 3 0", "PLZ C 3 0"},
      {"Anzahl", {"12", "-345", "0"}, "ANZAHL N 4 0", "ANZAHL N 4 0"},
      {"Betrag", {"1.5", "-22.25", "3"}, "BETRAG N 6 2", "BETRAG N 6 2"},
      {"Klein", {"0.125", "", ""}, "KLEIN N 5 3", "KLEIN N 5 3"},
      {"Vorzeichen", {"+5", "6", ""}, "VORZEICHEN C 2 0", "VORZEICHEN C 2 0"},
      {"Riesig", {"123456789012345678901", "1", ""}, "RIESIG C 21 0", "RIESIG C 21 0"},
      {"Datum", {"2024-02-29", "", "1999-12-31"}, "DATUM D 8 0", "DATUM D 8 0"},
      {"Kein Tag", {"2023-02-29", "", ""}, "KEIN_TAG C 10 0", "KEIN_TAG C 10 0"},
      {"Bezahlt", {"T", "F", ""}, "BEZAHLT L 1 0", "BEZAHLT L 1 0"},
      {"Zeit", {"2014-05-17 10:20:30", "", ""}, "ZEIT C 19 0", "ZEIT @ 8 0"},
      {"Straße", {"Straße", "Öl", ""}, "STRASSE C 6 0", "STRASSE C 6 0"},
      {"Lang", {longText, "", ""}, "LANG M 10 0", "LANG M 10 0"},
      {"Zeilen", {"a\nb", "", ""}, "ZEILEN M 10 0", "ZEILEN M 10 0"},
      {"Leer", {"", "", ""}, "LEER C 1 0", "LEER C 1 0"},
      {"Leer", {"x", "", ""}, "LEER_2 C 1 0", "LEER_2 C 1 0"},
      {"Ein sehr langer Spaltenname", {"x", "", ""}, "EIN_SEHR_L C 1 0", "EIN_SEHR_LANGER_SPALTENNAME C 1 0"},
      {"Gross", {"99999999999999999999", "1", ""}, "GROSS C 20 0", "GROSS C 20 0"},
      {"Kleinst", {"-9223372036854775808", "1", ""}, "KLEINST N 20 0", "KLEINST N 20 0"},
  };
  TTempFolder folder;
  const std::string csv = folder.File("in.csv");
  {
    std::ofstream out(csv, std::ios::binary);
    for (std::size_t c = 0; c < cases.size(); ++c) out << (c ? "," : "") << "\"" << cases[c].Column << "\"";
    out << "\r\n";
    for (std::size_t r = 0; r < 3; ++r) {
      // Every cell is quoted, numbers too, so the choice has to rest on the values and not on the
      // quotes. A quoted empty cell still counts as no value.
      for (std::size_t c = 0; c < cases.size(); ++c) out << (c ? "," : "") << "\"" << cases[c].Values[r] << "\"";
      out << "\r\n";
    }
  }
  for (const int level : {4, 7}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string table = folder.File("level" + std::to_string(level) + ".dbf");
    const TProcessResult imported = Dbftool("import " + ShellQuoted(csv) + " " + ShellQuoted(table) + " --level " + std::to_string(level));
    ASSERT_EQ(0, imported.Status) << imported.Out;
    EXPECT_NE(std::string::npos, imported.Out.find("imported 3 records")) << imported.Out;
    // The text stops at EIN_SEHR_ because that is where the names of the two levels part.
    EXPECT_NE(std::string::npos, imported.Out.find("column \"Ein sehr langer Spaltenname\" goes into field EIN_SEHR_")) << imported.Out;
    std::vector<std::string> expected;
    for (const TCase& c : cases) expected.push_back(level == 4 ? c.Level4 : c.Level7);
    EXPECT_EQ(expected, Fields(table));
    // The values come back as they went in.
    const TProcessResult dump = Dbftool("dump " + ShellQuoted(table));
    EXPECT_EQ(0, dump.Status);
    // 1.5 comes back as 1.50, as dump writes the decimals of the field, which -22.25 set to two.
    // The texts 007 and +5 come back unchanged.
    EXPECT_NE(std::string::npos, dump.Out.find("\r\n007,12,1.50,0.125,+5,123456789012345678901,2024-02-29,2023-02-29,T,")) << dump.Out;
    EXPECT_NE(std::string::npos, dump.Out.find(",x,99999999999999999999,-9223372036854775808\r\n")) << dump.Out;
    // In the third record the 0 is a value and is printed, whereas cells without a value stay
    // empty.
    EXPECT_NE(std::string::npos, dump.Out.find("\r\n,0,3.00,,,,1999-12-31,,,,,,,,,,,\r\n")) << dump.Out;
  }
}

// The first export is the reference; importing it and exporting again must give the same values
// with the same SQLite types. Comparing two databases avoids a list of expected field types for
// every level.
TEST(DbftoolImportTest, ATableExportedToSqliteAndImportedBackHoldsTheSameValuesAtEveryLevel) {
  for (const int level : {3, 4, 7, 25}) {
    SCOPED_TRACE("level " + std::to_string(level));
    TTempFolder folder;
    const std::string table = folder.File("kunden.dbf");
    std::string create = "create " + ShellQuoted(table) + " --level " + std::to_string(level) +
                         " NAME:C:30 BETRAG:N:10:2 NUMMER:N:18:0 BEZAHLT:L AM:D NOTIZ:M";
    // Only these two of the four levels get a timestamp column, so the CSV has a seventh cell only
    // for them.
    const bool stamps = level == 7 || level == 25;
    if (stamps) create += " ZEIT:datetime";
    ASSERT_EQ(0, Dbftool(create).Status);
    {
      std::ofstream csv(folder.File("in.csv"), std::ios::binary);
      // The middle row is empty throughout, to carry nulls through both conversions. The last one
      // has a note of 400 characters, too long for a character field, so the import must choose a
      // memo again.
      csv << "NAME,BETRAG,NUMMER,BEZAHLT,AM,NOTIZ" << (stamps ? ",ZEIT" : "") << "\n"
          << "\"Müller, \"\"Ä\"\"\",1.5,123456789012345678,T,2014-05-17,\"zwei\nZeilen\"" << (stamps ? ",2014-05-17 10:20:30" : "") << "\n"
          << ",,,,," << (stamps ? "," : "") << "\n"
          << "Straße,-4.25,-7,F,2000-02-29," << std::string(400, 'n') << (stamps ? ",1999-12-31 23:59:59" : "") << "\n";
    }
    ASSERT_EQ(0, Dbftool("append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv"))).Status);

    const std::string first = folder.File("first.sqlite");
    // Both exports name the table, because the default is the file name and would be "back" for
    // the second one.
    ASSERT_EQ(0, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(first) + " --table kunden").Status);
    const std::string back = folder.File("back.dbf");
    const TProcessResult imported =
        Dbftool("import " + ShellQuoted(first) + " " + ShellQuoted(back) + " --level " + std::to_string(level));
    ASSERT_EQ(0, imported.Status) << imported.Out;
    const std::string second = folder.File("second.sqlite");
    ASSERT_EQ(0, Dbftool("export " + ShellQuoted(back) + " " + ShellQuoted(second) + " --table kunden").Status);
    const std::string values = Quoted(first, "kunden");
    // Equality alone would also hold for two empty results, so the start of the first row is
    // pinned down as well.
    EXPECT_NE(std::string::npos, values.find("'Müller, \"Ä\"'|1.5|123456789012345678|1|'2014-05-17'|")) << values;
    EXPECT_EQ(values, Quoted(second, "kunden"));
    // The CSV of both tables is the same too.
    EXPECT_EQ(Dbftool("dump " + ShellQuoted(table)).Out, Dbftool("dump " + ShellQuoted(back)).Out);
  }
}

// Each refusal is followed by a look at the disk: no new table after the first and the last, the
// old one unchanged after the second.
TEST(DbftoolImportTest, TextTheCodePageLacksStopsTheImportBeforeAnythingIsMadeUnlessReplaced) {
  TTempFolder folder;
  const std::string csv = folder.File("in.csv");
  WriteWholeFile(csv, "Name,Preis\nMüller,1\nŁódź,2\n");
  const std::string table = folder.File("t.dbf");
  const TProcessResult refused = Dbftool("import " + ShellQuoted(csv) + " " + ShellQuoted(table));
  EXPECT_EQ(1, refused.Status);
  EXPECT_NE(std::string::npos, refused.Out.find("line 3: field NAME: \"Ł\" (U+0141) cannot be stored in code page 1252"))
      << refused.Out;
  EXPECT_FALSE(std::filesystem::exists(table));
  EXPECT_FALSE(std::filesystem::exists(folder.File("t.dbt")));

  ASSERT_EQ(0, Dbftool("import " + ShellQuoted(csv) + " " + ShellQuoted(table) + " --replace-unstorable").Status);
  // One question mark takes the place of each character that has no code, so Łódź becomes ?ód? and
  // keeps its length.
  EXPECT_EQ("NAME,PREIS\r\nMüller,1\r\n?ód?,2\r\n", Dbftool("dump " + ShellQuoted(table)).Out);
  // A table of that name is never overwritten.
  WriteWholeFile(csv, "Name\nanders\n");
  // The CSV now holds other data, so an overwritten table would show in the dump that follows.
  EXPECT_EQ(1, Dbftool("import " + ShellQuoted(csv) + " " + ShellQuoted(table)).Status);
  EXPECT_EQ("NAME,PREIS\r\nMüller,1\r\n?ód?,2\r\n", Dbftool("dump " + ShellQuoted(table)).Out);
  // A line with too few values stops it too.
  WriteWholeFile(csv, "A,B\n1,2\n3\n");
  // A new file name is used, as t.dbf exists by now and would be refused for that reason before
  // the short line mattered.
  const TProcessResult shortLine = Dbftool("import " + ShellQuoted(csv) + " " + ShellQuoted(folder.File("u.dbf")));
  EXPECT_EQ(1, shortLine.Status);
  EXPECT_NE(std::string::npos, shortLine.Out.find("line 3: expected 2 values, found 1")) << shortLine.Out;
  EXPECT_FALSE(std::filesystem::exists(folder.File("u.dbf")));
}

// With a database as the source, the declared column types lead the choice, not the look of the
// values as with CSV.
TEST(DbftoolImportTest, ADatabaseOfSeveralTablesNeedsTheTableNamedAndSqliteTypesDecide) {
  TTempFolder folder;
  const std::string database = folder.File("shop.db");
  // The code '0012' and the code '34' stand in a TEXT column, and 1 and 0 in a BOOLEAN one, so
  // looks and declaration disagree. The second table, with a space in its name, makes the choice
  // of table ambiguous.
  Execute(database,
          "CREATE TABLE orders (id INTEGER, total REAL, paid BOOLEAN, day DATE, note TEXT, code TEXT, picture BLOB);"
          "INSERT INTO orders VALUES (1, 9.5, 1, '2024-01-05', 'first', '0012', x'00ff10');"
          "INSERT INTO orders VALUES (20, 1e-3, 0, NULL, NULL, '34', NULL);"
          "CREATE TABLE \"other table\" (x);");
  const TProcessResult ambiguous = Dbftool("import " + ShellQuoted(database) + " " + ShellQuoted(folder.File("o.dbf")));
  EXPECT_EQ(1, ambiguous.Status);
  EXPECT_NE(std::string::npos, ambiguous.Out.find("holds the tables orders, other table; --table NAME chooses one"))
      << ambiguous.Out;
  EXPECT_EQ(1, Dbftool("import " + ShellQuoted(database) + " " + ShellQuoted(folder.File("o.dbf")) + " --table nope").Status);

  const std::string table = folder.File("o.dbf");
  // The widths come from the values: ids 1 and 20 give N 2, and 9.5 with 0.001 needs one place,
  // the point and three decimals, so N 5 3. The name o.dbf is free because both refused imports
  // made nothing.
  const TProcessResult imported = Dbftool("import " + ShellQuoted(database) + " " + ShellQuoted(table) + " --table orders");
  ASSERT_EQ(0, imported.Status) << imported.Out;
  // Integers stay numbers and text stays text, whatever it looks like; 0/1 of a BOOLEAN column
  // are logicals; a blob goes into a binary memo.
  EXPECT_EQ((std::vector<std::string>{"ID N 2 0", "TOTAL N 5 3", "PAID L 1 0", "DAY D 8 0", "NOTE C 5 0", "CODE C 4 0",
                                      "PICTURE B 10 0"}),
            Fields(table));
  const std::string back = folder.File("back.db");
  ASSERT_EQ(0, Dbftool("export " + ShellQuoted(table) + " " + ShellQuoted(back) + " --table orders").Status);
  // 1e-3 comes back as 0.001, and quote() writes blobs in capital hex digits. The null picture
  // stays apart from the one with bytes.
  EXPECT_EQ("1|9.5|1|'2024-01-05'|'first'|'0012'|X'00FF10'\n20|0.001|0|NULL|NULL|'34'|NULL\n", Quoted(back, "orders"));
}

TEST(DbftoolImportTest, AWriteThatFailsPartWayLeavesNoTableBehind) {
  TTempFolder folder;
  const std::string csv = folder.File("in.csv");
  {
    std::ofstream out(csv, std::ios::binary);
    out << "Name,Notiz\n";
    // The line break in the note forces a memo field, so the import writes two files, t.dbf and
    // t.dbt, and both have to be gone after the failure.
    for (int i = 0; i < 4000; ++i) out << "Kunde " << i << std::string(40, 'k') << ",\"Notiz\n" << std::string(100, 'n') << i << "\"\n";
  }
  // The table's files may not grow past some hundred kilobytes, as on a full disk.
  const std::string table = folder.File("t.dbf");
  // Ignoring the signal makes the write itself fail where it would otherwise end the process, and
  // exec passes on the exit status of dbftool.
  const TProcessResult failed =
      RunProcess(kEnv + "sh -c " + ShellQuoted("trap '' XFSZ; ulimit -f 200; exec " + ShellQuoted(BuiltTool("dbftool")) +
                                               " import " + ShellQuoted(csv) + " " + ShellQuoted(table)) +
                 " 2>&1");
  EXPECT_EQ(1, failed.Status) << failed.Out;
  EXPECT_NE(std::string::npos, failed.Out.find("nothing was imported")) << failed.Out;
  EXPECT_FALSE(std::filesystem::exists(table));
  EXPECT_FALSE(std::filesystem::exists(folder.File("t.dbt")));
  // The same import without the limit succeeds, which it could not if the failed one had left a
  // table in the way.
  const TProcessResult imported = Dbftool("import " + ShellQuoted(csv) + " " + ShellQuoted(table));
  EXPECT_EQ(0, imported.Status) << imported.Out;
  EXPECT_NE(std::string::npos, imported.Out.find("imported 4000 records")) << imported.Out;
}
