/*
 * Writes a set of tables with the engine, lets each outside program print them, and compares the
 * output with text built from the same records. Cases describes the tables, WriteCase creates and
 * fills them, and the reader functions run one program each and return what it printed. Both sides
 * agree on one line format: the values in column order with "|" between them, which Expected
 * builds in C++ and the scripts rebuild from what the programs return. Values are held as UTF-8
 * text and converted only when written or printed. All tables have to be on disk before the first
 * comparison, because LibreOffice converts them in a single run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/table/dbf_globals.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "platform/os/code_pages.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

// Tables the engine writes, at every level and with every kind of field, read with the same
// values by the programs people open them with: dbfread, python-dbf, Perl XBase, GDAL's ogr2ogr
// and LibreOffice Calc. Where a program cannot read something whose form the format leaves no
// choice about, the case names that program's limitation instead of running it.

namespace {

// How a value is compared: C text, I integer, N number with 2 decimals, Y currency (4
// decimals), B double (2 decimals), L logical, D date, T date-time, M memo text, V varchar.
struct TPeerColumn {
  std::string Name;
  // Chooses the conversion on both sides, in WriteCase and in the readers' scripts, so a new
  // letter needs a branch in each of them.
  char Kind;
  // Defines the field unless Letter is set, but is also what WriteCase looks at to skip
  // autoincrement fields and to write a missing value.
  TFieldType Type;
  // 0 leaves the size the field definition already has.
  int Size = 0;
  int Decimals = 0;
  char Letter = 0;  // a letter to set instead of the type
};

// The values index kPeerNames and drive the loop of the test, so they have to stay contiguous from
// 0 with kPeerCount last.
enum TPeer { pDbfread, pPythonDbf, pPerlXBase, pOgr2ogr, pLibreOffice, kPeerCount };
const char* const kPeerNames[] = {"dbfread", "python-dbf", "Perl XBase", "ogr2ogr", "LibreOffice"};

// Every record needs one entry per column, in the order of Columns, since values and columns are
// paired by index alone. A program in Limitations is not compared at all, while one in
// MemoLimitations is still compared on the remaining columns.
struct TPeerCase {
  std::string File;
  TXBaseVersion Level;
  std::uint8_t LanguageId;
  std::vector<TPeerColumn> Columns;
  // Values as every reader prints them; nothing for no value.
  std::vector<std::vector<std::optional<std::string>>> Records;
  // The programs that cannot read the table, each with why (the format leaves no choice).
  std::map<TPeer, std::string> Limitations;
  // The programs that read all but the memos, each with why.
  std::map<TPeer, std::string> MemoLimitations = {};
};

// The memo has to stay the last column, because WithoutMemo drops whatever is last.
const std::vector<TPeerColumn> kDbaseColumns = {
    {"NAME", 'C', ftString, 16}, {"QTY", 'I', ftInteger, 6},  {"PRICE", 'N', ftFloat, 10, 2},
    {"RATE", 'N', ftFloat, 12, 2, 'F'}, {"OK", 'L', ftBoolean}, {"BORN", 'D', ftDate},
    {"NOTE", 'M', ftMemo},
};
// The middle record has no values at all, so it shows how each program reports an empty field of
// each kind. "-123456.78" takes exactly the 10 characters of PRICE: sign, six digits, point and
// two decimals. The line break in the first memo also appears in the expected text, so that record
// spans two lines of output.
const std::vector<std::vector<std::optional<std::string>>> kDbaseRecords = {
    {"M\u00fcller & S\u00f6hne", "12", "3.25", "-0.50", "T", "2014-05-17", "memo one\nwith \u00e4 line"},
    {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"Zo\u00eb", "-7", "-123456.78", "100.00", "F", "1999-12-31", std::string(600, 'x')},
};

// Takes a copy, so the shared constants stay whole. The list must not be empty, and its records
// have to go through the overload below to stay in step with it.
std::vector<TPeerColumn> WithoutMemo(std::vector<TPeerColumn> Columns) {
  Columns.pop_back();
  return Columns;
}
std::vector<std::vector<std::optional<std::string>>> WithoutMemo(std::vector<std::vector<std::optional<std::string>>> Records) {
  for (auto& record : Records) record.pop_back();
  return Records;
}

const char* const kNoLevel7 = "knows no dBase 7 tables (48-byte field descriptors, version 0x04/0x8C)";

std::vector<TPeerCase> Cases() {
  const std::vector<TPeerColumn> visualColumns = {
      {"NAME", 'C', ftString, 10},      {"STAMP", 'T', ftDateTime},   {"AMOUNT", 'Y', ftCurrency},
      {"RATE", 'B', ftFloat, 8, 2, 'B'}, {"COUNT", 'I', ftInteger, 4, 0, 'I'}, {"ID", 'I', ftAutoInc},
      {"NOTE", 'M', ftMemo},
  };
  // The ID values "1" and "2" are never written: WriteCase skips that column, so they state the
  // numbers the engine has to assign in insertion order. The year 1800 gives a date before day
  // zero of TDateTime, the case DateTimeOf treats with care.
  const std::vector<std::vector<std::optional<std::string>>> visualRecords = {
      {"M\u00fcller", "2014-05-17 13:45:10", "12.3456", "2.50", "42", "1", "first memo"},
      {"Zo\u00eb", "1800-01-01 01:01:01", "-0.0100", "-987.65", "-5", "2", "second\nmemo"},
  };
  const char* const binaryTypes = "reads no Visual FoxPro binary fields (T, Y, B, I): it shows their bytes";
  // level7.dbf lists all five programs under its limitations, so for it the test only writes the
  // table, opens it and prints the reasons. In varchar.dbf "abcdefgh" fills its 8-character field
  // and "abc" does not, which covers both forms of a varchar.
  return {
      {"level3.dbf", xBaseIII, 0, kDbaseColumns, kDbaseRecords, {}},
      {"level4.dbf", xBaseIV, 0x57, kDbaseColumns, kDbaseRecords,
       {{pPythonDbf, "knows no dBase IV tables with memo fields (version 0x8B, the only one they have)"}}},
      {"level4plain.dbf", xBaseIV, 0x57, WithoutMemo(kDbaseColumns), WithoutMemo(kDbaseRecords), {}},
      {"level7.dbf", xBaseVII, 0x57, kDbaseColumns, kDbaseRecords,
       {{pDbfread, kNoLevel7}, {pPythonDbf, kNoLevel7}, {pPerlXBase, kNoLevel7}, {pOgr2ogr, kNoLevel7},
        {pLibreOffice, kNoLevel7}}},
      {"foxpro.dbf", xFoxPro, 0x03, kDbaseColumns, kDbaseRecords, {}},
      {"foxplain.dbf", xFoxPro, 0x03, WithoutMemo(kDbaseColumns), WithoutMemo(kDbaseRecords), {}},
      {"visual.dbf", xFoxPro, 0x03, visualColumns, visualRecords,
       {{pOgr2ogr, binaryTypes}},
       {{pLibreOffice, "reads no Visual FoxPro memo fields (4-byte block numbers, the only form 0x30 tables have)"}}},
      {"varchar.dbf", xFoxPro, 0x03,
       {{"NAME", 'C', ftString, 10}, {"TAG", 'V', ftString, 8, 0, 'V'}},
       {{"short", "abc"}, {"full", "abcdefgh"}, {"\u00e4", "\u00fc"}},
       {{pDbfread, "ignores the varlength bit (a varchar shorter than its field ends in its length byte)"},
        {pPythonDbf, "knows no tables with varchar fields (version 0x32)"},
        {pPerlXBase, "knows no varchar fields"},
        {pLibreOffice, "opens no tables with varchar fields (version 0x32)"}}},
  };
}

// The code page a reader is told for a table without a language driver.
int TableCodePage(const std::string& Name) {
  // Asks the engine itself, so the outside programs decode the text with the same code page
  // WriteCase encoded it with.
  TDbfFile table;
  OpenTable(table, Name, pfReadOnly);
  return table.UseCodePage();
}

TDateTime DateTimeOf(const std::string& Text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // A text with only a date fills three numbers and leaves the time at midnight. The date must be
  // a real one, because the result of TryEncodeDate is used without a test.
  std::sscanf(Text.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
  // Before 1899 a date-time counts its days down and its time up: composed through a time stamp.
  const TTimeStamp stamp{((h * 60 + mi) * 60 + s) * 1000, DateTimeToTimeStamp(*TryEncodeDate(y, mo, d)).Date};
  // The time part counts milliseconds since midnight: 13:45:10 is ((13 * 60 + 45) * 60 + 10) *
  // 1000 = 49510000.
  return TimeStampToDateTime(stamp);
}

// Works in two steps, creating the empty table and then reopening it to add the records, so the
// records go through a table whose header was read back from disk.
void WriteCase(const TPeerCase& Case, const std::string& Name) {
  {
    // The inner block ends this object's life before the same file is opened exclusively below.
    TDbfFile table;
    table.SetFileName(Name);
    table.SetMode(pfExclusiveCreate);
    table.SetDbfVersion(Case.Level);
    table.SetFileLangId(Case.LanguageId);
    table.Open();
    TDbfFieldDefs defs;
    defs.SetDbfVersion(Case.Level);
    for (const TPeerColumn& column : Case.Columns) {
      TDbfFieldDef* def = defs.AddFieldDef();
      def->SetFieldName(column.Name);
      if (column.Letter != 0)
        def->SetNativeFieldType(column.Letter);
      else
        def->SetFieldType(column.Type);
      if (column.Size != 0) def->SetSize(column.Size);
      def->SetPrecision(column.Decimals);
    }
    table.FinishCreate(defs, 512);
  }
  TDbfFile table;
  OpenTable(table, Name, pfExclusiveOpen);
  const auto codePage = static_cast<std::uint32_t>(table.UseCodePage());
  // One buffer serves all records; InitRecord resets it each time, so no value of the previous
  // record is carried over.
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  for (const auto& values : Case.Records) {
    table.InitRecord(record.data());
    for (std::size_t i = 0; i < Case.Columns.size(); ++i) {
      const TPeerColumn& column = Case.Columns[i];
      const auto index = static_cast<std::int32_t>(i);
      // Leaves the field as InitRecord made it, so the number comes from the engine and not from
      // the case.
      if (column.Type == ftAutoInc) continue;
      if (!values[i]) {
        // A null source stands for "no value", which is different from writing an empty text or a
        // zero.
        table.SetFieldData(index, column.Type, nullptr, record.data(), false);
        continue;
      }
      const std::string& text = *values[i];
      switch (column.Kind) {
        case 'C': case 'V': {
          // The field holds bytes in the table's code page, so each character of the text must
          // exist in that page.
          const std::string stored = os::FromUtf8(codePage, text).value();
          table.SetFieldData(index, ftString, stored.c_str(), record.data(), false);
          break;
        }
        case 'M': {
          const std::string stored = os::FromUtf8(codePage, text).value();
          os::TMemoryStream memo(std::vector<std::uint8_t>(stored.begin(), stored.end()));
          // WriteMemo sets the block number, so the memo has to be written first; the record then
          // stores only that number.
          std::int32_t block = 0;
          table.MemoFile()->WriteMemo(block, 0, memo);
          table.SetFieldData(index, ftInteger, &block, record.data(), true);
          break;
        }
        case 'I': {
          const std::int32_t value = std::stoi(text);
          table.SetFieldData(index, ftInteger, &value, record.data(), false);
          break;
        }
        case 'N': case 'Y': case 'B': {
          const double value = std::stod(text);
          table.SetFieldData(index, column.Kind == 'Y' ? ftCurrency : ftFloat, &value, record.data(), false);
          break;
        }
        case 'L': {
          // Anything but "T" is written as false; a missing value was already handled above.
          const std::int16_t value = text == "T" ? 1 : 0;
          table.SetFieldData(index, ftBoolean, &value, record.data(), false);
          break;
        }
        case 'D': case 'T': {
          const TDateTime value = DateTimeOf(text);
          table.SetFieldData(index, column.Kind == 'D' ? ftDate : ftDateTime, &value, record.data(), false);
          break;
        }
        default:
          // FAIL returns from WriteCase at once, so this record and those after it are not
          // inserted.
          FAIL() << column.Kind;
      }
    }
    table.Insert(record.data());
  }
}

// Leaving out the memo column here must match the reader side, which drops it from its kinds and
// names as well.
std::string Expected(const TPeerCase& Case, bool WithMemo) {
  std::string text;
  for (const auto& values : Case.Records) {
    std::string line;
    // A flag is needed because the line can still be empty after the first value. The record
    // without values gives "||||||" for seven columns; testing for an empty line would lose all
    // six bars.
    bool first = true;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!WithMemo && Case.Columns[i].Kind == 'M') continue;
      if (!first) line += '|';
      first = false;
      line += values[i].value_or("");
    }
    text += line + "\n";
  }
  return text;
}

// One letter per column, "CINNLDM" for kDbaseColumns; the scripts pair them by position with the
// list from Names.
std::string Kinds(const TPeerCase& Case) {
  std::string kinds;
  for (const TPeerColumn& column : Case.Columns) kinds += column.Kind;
  return kinds;
}

// The result goes unquoted into a command line and is split at commas there, so a field name may
// hold neither blanks nor commas.
std::string Names(const TPeerCase& Case) {
  std::string names;
  for (const TPeerColumn& column : Case.Columns) names += (names.empty() ? "" : ",") + column.Name;
  return names;
}

// Prints one line per live record: the values by kind, "|" between them, empty for none.
const char* const kPythonFormat =
    "import sys,datetime,decimal\n"
    "def fmt(kinds,values):\n"
    "  out=[]\n"
    "  for k,v in zip(kinds,values):\n"
    "    if isinstance(v,bytes): v=v.decode(enc)\n"
    "    if isinstance(v,str) and k not in 'CMV': v=v.strip() or None\n"
    "    if v is None: out.append(''); continue\n"
    "    if k in 'CMV': out.append(str(v).rstrip())\n"
    "    elif k=='I': out.append(str(int(float(v))))\n"
    "    elif k in 'NB': out.append('%.2f'%float(v))\n"
    "    elif k=='Y': out.append('%.4f'%float(v))\n"
    "    elif k=='L': out.append('T' if v in (True,'T','TRUE','1') else 'F')\n"
    "    elif k=='D': out.append(v.isoformat() if hasattr(v,'isoformat') else v)\n"
    "    elif k=='T': out.append(v.strftime('%Y-%m-%d %H:%M:%S') if hasattr(v,'strftime') else v)\n"
    "  print('|'.join(out))\n";

// Puts the shared fmt function before Body, which has to set enc before fmt meets a bytes value.
// The arguments start at sys.argv[1]. Error output is merged into the result, so a Python
// traceback appears in the failed comparison instead of being lost.
std::string Python(const std::string& Body, const std::string& Args) {
  return RunProcess(OraclePython() + " -c " + ShellQuoted(std::string(kPythonFormat) + Body) + " " + Args + " 2>&1").Out;
}

std::string Dbfread(const TPeerCase& Case, const std::string& Name, const std::string& Encoding) {
  // Strict decoding makes a byte that is invalid in the code page raise an error instead of being
  // replaced quietly.
  return Python("import dbfread\nenc=sys.argv[2]\n"
                "for r in dbfread.DBF(sys.argv[1],encoding=enc,char_decode_errors='strict'):\n"
                "  fmt(sys.argv[3],[r[n] for n in sys.argv[4].split(',')])\n",
                Name + " " + Encoding + " " + Kinds(Case) + " " + Names(Case));
}

std::string PythonDbf(const TPeerCase& Case, const std::string& Name, const std::string& Encoding) {
  // python-dbf is asked for the field names in lower case, and deleted records are filtered out
  // explicitly.
  return Python("import dbf\nenc=sys.argv[2]\n"
                "t=dbf.Table(sys.argv[1],codepage=enc)\nt.open(dbf.READ_ONLY)\n"
                "for r in t:\n"
                "  if not dbf.is_deleted(r): fmt(sys.argv[3],[r[n.lower()] for n in sys.argv[4].split(',')])\n",
                Name + " " + Encoding + " " + Kinds(Case) + " " + Names(Case));
}

// Perl XBase gives text as bytes, dates as YYYYMMDD, 'T' as seconds since 1970 and 'I' unsigned.
std::string PerlXBase(const TPeerCase& Case, const std::string& Name, const std::string& Encoding) {
  // Does in Perl what fmt does in Python, so the two have to change together. A COUNT of -5
  // arrives as 4294967291; being at least 2147483648, it has 4294967296 taken off and is -5 again.
  // Passing the names to get_record fixes the order of the values.
  const std::string script =
      "use XBase; use Encode; use POSIX qw(strftime);"
      "my ($file, $enc, $kinds, $names) = @ARGV; my @k = split //, $kinds; my @n = split /,/, $names;"
      "my $t = XBase->new($file) or die XBase->errstr; binmode STDOUT, ':utf8';"
      "for my $i (0 .. $t->last_record) { my ($del, @v) = $t->get_record($i, @n); next if $del; my @out;"
      " for my $j (0 .. $#k) { my ($k, $v) = ($k[$j], $v[$j]);"
      "  if (!defined $v || ($k !~ /[CMV]/ && $v =~ /^\\s*$/)) { push @out, ''; next; }"
      "  if ($k =~ /[CMV]/) { $v = decode($enc, $v); $v =~ s/\\s+$//; }"
      "  elsif ($k eq 'I') { $v -= 4294967296 if $v >= 2147483648; $v = sprintf('%d', $v); }"
      "  elsif ($k =~ /[NB]/) { $v = sprintf('%.2f', $v); } elsif ($k eq 'Y') { $v = sprintf('%.4f', $v); }"
      "  elsif ($k eq 'L') { $v = $v ? 'T' : 'F'; }"
      "  elsif ($k eq 'D') { $v = substr($v,0,4).'-'.substr($v,4,2).'-'.substr($v,6,2); }"
      "  elsif ($k eq 'T') { $v = strftime('%Y-%m-%d %H:%M:%S', gmtime($v)); }"
      "  push @out, $v; } print join('|', @out), \"\\n\"; }";
  return RunProcess("perl -e " + ShellQuoted(script) + " " + Name + " " + Encoding + " " + Kinds(Case) + " " +
                    Names(Case) + " 2>&1")
      .Out;
}

// GDAL reads no memos; its CSV goes through the same formatting.
std::string Ogr2ogr(const TPeerCase& Case, const std::string& Name, const std::string& Csv, int CodePage) {
  const TProcessResult run = RunProcess("ogr2ogr --config SHAPE_ENCODING CP" + std::to_string(CodePage) +
                                        " -f CSV " + Csv + " " + Name + " 2>&1");
  // Returning the program's message as the result makes the comparison fail with the reason
  // visible.
  if (run.Status != 0) return run.Out;
  std::string kinds, names;
  for (const TPeerColumn& column : Case.Columns) {
    if (column.Kind == 'M') continue;
    kinds += column.Kind;
    names += (names.empty() ? "" : ",") + column.Name;
  }
  // Columns are found by the header row of the CSV. Dates come with slashes, so "2014/05/17" is
  // turned into "2014-05-17" before formatting.
  return Python("import csv\nenc='utf-8'\n"
                "for r in csv.DictReader(open(sys.argv[1],encoding='utf-8')):\n"
                "  fmt(sys.argv[2],[(r[n].replace('/','-') if k in 'DT' else r[n]) for k,n in zip(sys.argv[2],sys.argv[3].split(','))])\n",
                Csv + " " + kinds + " " + names);
}

// LibreOffice's numbers of the code pages of tables without a language driver.
std::optional<int> LibreOfficeCharset(int CodePage) {
  switch (CodePage) {
    case 1252: return 1;
    case 437: return 3;
    case 850: return 4;
    default: return std::nullopt;
  }
}

}  // namespace

TEST(TablePeers, TablesOfEveryLevelReadAlikeInEveryReader) {
  if (OraclePython().empty()) GTEST_SKIP() << "no system Python with the dBase modules";
  TTempFolder folder;
  const std::vector<TPeerCase> cases = Cases();
  // Runs parallel to cases: the same index gives a case and the path of its table.
  std::vector<std::string> names;
  for (const TPeerCase& c : cases) {
    names.push_back(folder.File(c.File));
    WriteCase(c, names.back());
  }
  const bool ogr = RunProcess("command -v ogr2ogr >/dev/null").Status == 0;
  const bool soffice = RunProcess("command -v soffice >/dev/null").Status == 0;
  if (!ogr) std::printf("ogr2ogr is not installed (gdal-bin): GDAL is not compared\n");
  if (!soffice) std::printf("soffice is not installed (libreoffice-calc-nogui): LibreOffice is not compared\n");

  // LibreOffice starts once for every table (a start takes a second or two).
  const std::string calc = folder.File("calc");
  // The output of soffice is discarded, so a table it failed to convert is noticed only later,
  // when its CSV is missing. HOME points into the temporary folder, which keeps the run apart from
  // the user's own settings.
  if (soffice) {
    std::string files;
    for (std::size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].Limitations.count(pLibreOffice) == 0) files += " " + names[i];
    }
    // Tables without a language driver are read in 1252, as the engine reads them here.
    RunProcess("HOME=" + folder.File("home") + " soffice --headless --infilter=dBase:1 --convert-to " +
               ShellQuoted("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false") + " --outdir " + calc +
               files + " >/dev/null 2>&1");
  }

  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TPeerCase& c = cases[i];
    const std::string& name = names[i];
    const int codePage = TableCodePage(name);
    const std::string encoding = "cp" + std::to_string(codePage);
    for (int peer = 0; peer < kPeerCount; ++peer) {
      const auto limitation = c.Limitations.find(static_cast<TPeer>(peer));
      if (limitation != c.Limitations.end()) {
        std::printf("%s: %s %s\n", c.File.c_str(), kPeerNames[peer], limitation->second.c_str());
        continue;
      }
      // Adds the table and the program to each failure message, since all comparisons share the
      // same few lines.
      SCOPED_TRACE(c.File + " in " + kPeerNames[peer]);
      switch (static_cast<TPeer>(peer)) {
        case pDbfread: EXPECT_EQ(Dbfread(c, name, encoding), Expected(c, true)); break;
        case pPythonDbf: EXPECT_EQ(PythonDbf(c, name, encoding), Expected(c, true)); break;
        case pPerlXBase: EXPECT_EQ(PerlXBase(c, name, encoding), Expected(c, true)); break;
        case pOgr2ogr:
          if (ogr) {
            EXPECT_EQ(Ogr2ogr(c, name, folder.File(c.File + ".csv"), codePage), Expected(c, false));
          }
          break;
        case pLibreOffice: {
          if (!soffice) break;
          // The single LibreOffice run was told 1252 for all tables, so a level 3 table the engine
          // reads in another code page cannot be compared. A code page without a LibreOffice
          // number gives an empty optional, which also counts as different from 1.
          if (c.Level == xBaseIII && LibreOfficeCharset(codePage) != 1) {
            std::printf("%s: LibreOffice is told code page 1252, the table has %d\n", c.File.c_str(), codePage);
            break;
          }
          // Cuts the four characters of ".dbf", so level3.dbf is looked up as level3.csv.
          const std::string csv = calc + "/" + c.File.substr(0, c.File.size() - 4) + ".csv";
          // A missing CSV ends the whole test here, including the cases that would follow.
          ASSERT_TRUE(std::filesystem::exists(csv)) << csv;
          const auto memos = c.MemoLimitations.find(pLibreOffice);
          const bool withMemo = memos == c.MemoLimitations.end();
          if (!withMemo) std::printf("%s: LibreOffice %s\n", c.File.c_str(), memos->second.c_str());
          // Skips the header row and pairs values with kinds by position. The day helper turns
          // "05/17/2014 13:45:10" into "2014-05-17 13:45:10" and passes empty values through. The
          // last argument, 1 or 0, decides whether memo columns are kept, matching the flag given
          // to Expected.
          EXPECT_EQ(Python("import csv\nenc='utf-8'\n"
                           "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8')))[1:]\n"
                           "def day(v):\n"
                           "  if not v: return v\n"
                           "  d,_,t=v.partition(' ')\n"
                           "  m,dd,y=d.split('/')\n"
                           "  return '%s-%s-%s'%(y,m,dd)+(' '+t if t else '')\n"
                           "for r in rows:\n"
                           "  kv=[(k,v) for k,v in zip(sys.argv[2],r) if k!='M' or sys.argv[3]=='1']\n"
                           "  fmt([k for k,_ in kv],[day(v) if k in 'DT' else v for k,v in kv])\n",
                           csv + " " + Kinds(c) + (withMemo ? " 1" : " 0")),
                    Expected(c, withMemo));
          break;
        }
        case kPeerCount: break;
      }
    }
  }
}
