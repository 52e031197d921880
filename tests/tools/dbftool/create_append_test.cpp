/*
 * Runs the built dbftool as a separate process: creates a table, appends CSV and compares what
 * comes back with what went in. The first test generates rows with MakeCustomers and reads the
 * table through dbftool's own dump, Python's dbfread and Perl's XBase, so an error that writing
 * and dumping share still shows. Rows splits each reader's CSV into header and rows, and
 * ExpectSameRows reports the differences. The second test checks that bad lines are reported by
 * number while the others are added.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/engine/dataset/dataset_test_support.h"
#include "tests/engine/table/process_runner.h"
#include "tools/dbftool/csv_records.h"

namespace {

// The customer table's columns in table order, with their dbftool types.
const std::vector<std::string> kColumns = {
    "Firma:string:45",     "Name:string:45",  "Vorname:string:45", "Anrede:string:45",
    "StrasseNr:string:45", "PLZ:string:10",   "Ort:string:45",     "Land:string:45",
    "Telefon:string:45",   "Fax:string:45",   "Handy:string:45",   "EMail:string:45",
    "Mehr:memo",           "Kundennr:string:45"};

// Must keep the order of kColumns, since generated rows are indexed by position here. Upper case
// is how the readers return the names.
const std::vector<std::string> kNames = {"FIRMA", "NAME",  "VORNAME", "ANREDE", "STRASSENR",
                                         "PLZ",   "ORT",   "LAND",    "TELEFON", "FAX",
                                         "HANDY", "EMAIL", "MEHR",    "KUNDENNR"};

// Quotes every value, needed or not, and doubles inner quotes: a"b becomes "a""b".
std::string CsvValue(const std::string& value) {
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Deterministic customer values in UTF-8: umlauts, commas, quotes, empty cells, multi-line notes.
std::vector<std::vector<std::string>> MakeCustomers(int count) {
  const std::vector<std::string> words = {"Müller", "Größe & Söhne", "Zoë, \"die\" Beste", "Ärzte",
                                          "Straße", "Œuvre €5",      "plain",              "Jürgen",
                                          "Ökö",    "naïve"};
  std::vector<std::vector<std::string>> rows;
  unsigned seed = 12345;
  // A linear congruential generator with a fixed seed, so each run builds the same rows. Unsigned
  // overflow wraps by definition; a draw lies in 0 to 32767, the first being 21468. Adding,
  // removing or reordering a draw changes all values after it.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> row;
    for (std::size_t c = 0; c < kNames.size(); ++c) {
      std::string value;
      if (kNames[c] == "KUNDENNR") {
        value = std::to_string(100000 + i);
      } else if (kNames[c] == "PLZ") {
        // About one in seven is empty. The others have five digits, 10000 to 42767, because a draw
        // never reaches the modulus.
        value = next() % 7 == 0 ? "" : std::to_string(10000 + next() % 89999);
      } else if (kNames[c] == "MEHR") {
        const unsigned lines = next() % 4;
        for (unsigned l = 0; l < lines; ++l) {
          if (l > 0) value += l % 2 ? "\r\n" : "\n";
          value += "Zeile " + std::to_string(l) + ": " + words[next() % words.size()];
        }
        // Rows 0, 97, 194 and so on get a note too long for one 512-byte memo block. It replaces
        // the value after the draws are made, so the sequence stays the same.
        if (i % 97 == 0) value = std::string(700, 'x') + "\r\nÜberlang";
      } else if (next() % 9 != 0) {
        value = words[next() % words.size()] + " " + std::to_string(i);
      }
      row.push_back(value);
    }
    rows.push_back(row);
  }
  return rows;
}

// Records read by an oracle or the dump, without the header line.
std::vector<std::vector<std::string>> Rows(const std::string& csv, std::vector<std::string>& header) {
  std::vector<TCsvRecord> records = ParseCsvRecords(csv);
  std::vector<std::vector<std::string>> rows;
  // Without any record the header stays as the caller passed it.
  if (records.empty()) return rows;
  header = records.front().Values;
  for (std::size_t i = 1; i < records.size(); ++i) rows.push_back(records[i].Values);
  return rows;
}

void ExpectSameRows(const std::vector<std::vector<std::string>>& expected,
                    const std::vector<std::vector<std::string>>& actual, const std::string& reader) {
  // Leaves only this helper when the counts differ, which protects the indexing below; the calling
  // test goes on to its next reader.
  ASSERT_EQ(expected.size(), actual.size()) << reader;
  int mismatches = 0;
  // Stops after five differing rows, so that one systematic error does not print thousands of
  // failures.
  for (std::size_t r = 0; r < expected.size() && mismatches < 5; ++r) {
    if (expected[r] == actual[r]) continue;
    ++mismatches;
    std::size_t c = 0;
    while (c < expected[r].size() && c < actual[r].size() && expected[r][c] == actual[r][c]) ++c;
    // c is the first differing column, or the length of the shorter row when one is a prefix of
    // the other; the missing cell then prints as empty. Numbers are shown from 1.
    ADD_FAILURE() << reader << " differs in row " << r + 1 << ", column " << c + 1 << ": expected \""
                  << (c < expected[r].size() ? expected[r][c] : "") << "\", read \""
                  << (c < actual[r].size() ? actual[r][c] : "") << "\"";
  }
}

}  // namespace

TEST(DbftoolCreateAppendTest, TenThousandCustomersReadBackIdenticallyEverywhere) {
  TTempFolder folder;
  const std::string table = folder.File("customers.dbf");
  const std::string dbftool = BuiltTool("dbftool");
  const std::string env = "LC_ALL=de_DE.UTF-8 PELMARIN_CODEPAGES=1252,850 ";
  std::string create = env + ShellQuoted(dbftool) + " create " + ShellQuoted(table);
  for (const std::string& column : kColumns) create += " " + column;
  ASSERT_EQ(0, RunProcess(create + " 2>&1").Status);

  const std::vector<std::vector<std::string>> customers = MakeCustomers(10000);
  {
    // Binary mode keeps the mixed line ends as generated, and the enclosing block closes the file
    // before append reads it.
    std::ofstream csv(folder.File("in.csv"), std::ios::binary);
    // Header in another order and case than the table: the names decide.
    std::vector<std::size_t> order(kNames.size());
    // Reverses the columns: position 0 holds KUNDENNR (13) and position 13 holds FIRMA (0). Odd
    // positions are written in lower case, so the header begins KUNDENNR,mehr,EMAIL.
    for (std::size_t c = 0; c < order.size(); ++c) order[c] = order.size() - 1 - c;
    for (std::size_t c = 0; c < order.size(); ++c) {
      std::string name = kNames[order[c]];
      if (c % 2) for (char& ch : name) ch = static_cast<char>(std::tolower(ch));
      csv << (c ? "," : "") << name;
    }
    csv << "\r\n";
    for (const auto& row : customers) {
      // Applies the header's permutation to the values, so each one stays under its own name.
      for (std::size_t c = 0; c < order.size(); ++c) csv << (c ? "," : "") << CsvValue(row[order[c]]);
      csv << "\r\n";
    }
  }
  const TProcessResult append =
      RunProcess(env + ShellQuoted(dbftool) + " append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv")) + " 2>&1");
  ASSERT_EQ(0, append.Status) << append.Out;
  EXPECT_EQ("added 10000 records\n", append.Out);

  std::vector<std::string> header;
  // Standard error is not merged here, as a message would end up among the CSV records.
  const TProcessResult dump = RunProcess(env + ShellQuoted(dbftool) + " dump " + ShellQuoted(table));
  ASSERT_EQ(0, dump.Status);
  // Compares in table order although the file was reversed, which proves that append matched
  // columns by name.
  ExpectSameRows(customers, Rows(dump.Out, header), "dbftool dump");
  EXPECT_EQ(kNames, header);

  const std::string python = OraclePython();
  ASSERT_FALSE(python.empty());
  // Strict decoding makes a byte outside cp1252 fail the run, and newline='' keeps the line ends
  // inside notes untouched. None is written as an empty cell to match the generated rows.
  const std::string dbfread =
      "import csv, io, sys, dbfread\n"
      "out = io.TextIOWrapper(sys.stdout.buffer, encoding='utf-8', newline='')\n"
      "t = dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict')\n"
      "w = csv.writer(out, lineterminator='\\r\\n')\n"
      "w.writerow(t.field_names)\n"
      "for r in t: w.writerow(['' if v is None else v for v in r.values()])\n"
      "out.flush()\n";
  const TProcessResult read = RunProcess(ShellQuoted(python) + " -c " + ShellQuoted(dbfread) + " " + ShellQuoted(table));
  ASSERT_EQ(0, read.Status);
  // dbfread takes a dBase IV memo's length word for the text alone, though it counts the 8-byte
  // block header too (as Perl's XBase reads it): it returns 8 more bytes, the block's padding.
  std::vector<std::vector<std::string>> padded = customers;
  // Index 12 is MEHR. Empty notes are expected back without padding.
  for (auto& row : padded)
    if (!row[12].empty()) row[12] += std::string(8, ' ');
  ExpectSameRows(padded, Rows(read.Out, header), "python3-dbfread");
  EXPECT_EQ(kNames, header);

  // Walks the record numbers from 0, skips deleted records and turns cp1252 into UTF-8, so that
  // the output compares directly with the generated text.
  const std::string xbase =
      "use XBase; use Encode;\n"
      "my $t = new XBase $ARGV[0] or die XBase->errstr;\n"
      "sub quoted { my $v = shift; $v = '' unless defined $v; $v = encode('UTF-8', decode('cp1252', $v));"
      " $v =~ s/\"/\"\"/g; return \"\\\"$v\\\"\"; }\n"
      "print join(',', map { quoted($_) } $t->field_names), \"\\r\\n\";\n"
      "for my $i (0 .. $t->last_record) { my ($deleted, @values) = $t->get_record($i);"
      " next if $deleted; print join(',', map { quoted($_) } @values), \"\\r\\n\"; }\n";
  const TProcessResult perl = RunProcess("perl -e " + ShellQuoted(xbase) + " " + ShellQuoted(table));
  ASSERT_EQ(0, perl.Status);
  ExpectSameRows(customers, Rows(perl.Out, header), "Perl XBase");
  EXPECT_EQ(kNames, header);
}

TEST(DbftoolCreateAppendTest, BadLinesAreReportedAndTheOthersAdded) {
  TTempFolder folder;
  const std::string table = folder.File("t.dbf");
  const std::string dbftool = ShellQuoted(BuiltTool("dbftool"));
  ASSERT_EQ(0, RunProcess(dbftool + " create " + ShellQuoted(table) +
                          " --level 3 NAME:C:10 AMOUNT:N:8:2 PAID:L WHEN:date NOTE:M 2>&1").Status);
  // Creating over the existing table ends with 1, an unknown column type with 2.
  EXPECT_EQ(1, RunProcess(dbftool + " create " + ShellQuoted(table) + " X:C:1 2>&1").Status);
  EXPECT_EQ(2, RunProcess(dbftool + " create " + ShellQuoted(folder.File("u.dbf")) + " X:picture 2>&1").Status);
  {
    std::ofstream csv(folder.File("in.csv"), std::ios::binary);
    csv << "name,amount,paid,when,note\n"
        << "a,1.5,T,2014-05-17,\"two\nlines\"\n"
        << "b,lots,F,,\n"
        << "c,2,maybe,,\n"
        << "d,3\n"
        << "e,-4.25,F,2000-02-29,\n";
  }
  const TProcessResult append =
      RunProcess(dbftool + " append " + ShellQuoted(table) + " " + ShellQuoted(folder.File("in.csv")) + " 2>&1");
  // One bad line is enough for status 1, even though two records were added.
  EXPECT_EQ(1, append.Status);
  EXPECT_EQ("line 4: 'lots' is not a valid floating point value for field 'AMOUNT'\n"
            "line 5: 'maybe' is not a valid boolean value for field 'PAID'\n"
            "line 6: expected 5 values, found 2\n"
            "added 2 records\n",
            append.Out);
  const TProcessResult dump = RunProcess(dbftool + " dump " + ShellQuoted(table));
  std::vector<std::string> header;
  const auto rows = Rows(dump.Out, header);
  ASSERT_EQ(2u, rows.size());
  // AMOUNT has two decimals, so 1.5 reads back as 1.50.
  EXPECT_EQ((std::vector<std::string>{"a", "1.50", "T", "2014-05-17", "two\nlines"}), rows[0]);
  EXPECT_EQ((std::vector<std::string>{"e", "-4.25", "F", "2000-02-29", ""}), rows[1]);
  // An empty input has no header line to match against the fields.
  const TProcessResult unknown = RunProcess(dbftool + " append " + ShellQuoted(table) + " /dev/null 2>&1");
  EXPECT_EQ(1, unknown.Status);
}
