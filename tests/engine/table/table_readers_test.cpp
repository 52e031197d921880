#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/table/memo_file.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// Right and Left pad to a field width in bytes. Text must not be longer than Width, since the
// unsigned difference would wrap.
std::string Right(const std::string& Text, std::size_t Width) { return std::string(Width - Text.size(), ' ') + Text; }
std::string Left(const std::string& Text, std::size_t Width) { return Text + std::string(Width - Text.size(), ' '); }

// Each independent reader prints every record as "deleted|NAME|VAL|OK|BORN|AMT|NOTE" with the
// numbers to two decimals, the date as YYYY-MM-DD (empty for none), the logical as T/F/?.
const char* const kPythonFormat =
    "def fmt(deleted,name,val,ok,born,amt,note):\n"
    "  num=lambda v: '' if v is None else '%.2f'%v\n"
    "  print('%s|%s|%s|%s|%s|%s|%s'%('*' if deleted else ' ',name.strip(),num(val),{True:'T',False:'F',None:'?'}[ok],"
    "born.isoformat() if born else '',num(amt),(note or '').rstrip()))\n";

// Dbfread keeps live and deleted records in separate lists, so printing one after the other sets
// the order the other helpers follow: all live records first. Error output is merged in, so a
// script that fails shows its message in the comparison.
std::string Dbfread(const std::string& Name) {
  const std::string script = std::string("import dbfread,sys\n") + kPythonFormat +
                             "t=dbfread.DBF(sys.argv[1],encoding='cp1252',load=True)\n"
                             "for d,rs in ((False,t.records),(True,t.deleted)):\n"
                             "  for r in rs: fmt(d,r['NAME'],r['VAL'],r['OK'],r['BORN'],r['AMT'],r['NOTE'])\n";
  return RunProcess(OraclePython() + " -c " + ShellQuoted(script) + " " + Name + " 2>&1").Out;
}

// This reader returns live and deleted records mixed, so the list is walked twice, once for each
// state, to get the same order as Dbfread.
std::string PythonDbf(const std::string& Name) {
  const std::string script = std::string("import dbf,sys\n") + kPythonFormat +
                             "t=dbf.Table(sys.argv[1],codepage='cp1252')\n"
                             "t.open(dbf.READ_ONLY)\n"
                             "rs=list(t)\n"
                             "for d in (False,True):\n"
                             "  for r in rs:\n"
                             "    if dbf.is_deleted(r)==d: fmt(d,r.name,r.val,r.ok,r.born,r.amt,r.note)\n";
  return RunProcess(OraclePython() + " -c " + ShellQuoted(script) + " " + Name + " 2>&1").Out;
}

// Two passes over the record numbers, which start at 0 here, print live records before deleted
// ones. The date arrives as eight digits and is cut into 2014-05-17 form. Names are printed as the
// raw bytes of the table, without conversion to UTF-8, so the result has to be compared with code
// page 1252 text.
std::string PerlXBase(const std::string& Name) {
  const std::string script =
      "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;"
      "for my $d (0, 1) { for my $i (0 .. $t->last_record) {"
      " my ($del, $name, $val, $ok, $born, $amt, $note) = $t->get_record($i, qw(NAME VAL OK BORN AMT NOTE));"
      " next unless ($del ? 1 : 0) == $d;"
      " $born = defined $born && $born ne '' ? substr($born,0,4).'-'.substr($born,4,2).'-'.substr($born,6,2) : '';"
      " $note = defined $note ? $note : ''; $note =~ s/\\s+$//;"
      " printf(\"%s|%s|%s|%s|%s|%s|%s\\n\", $del ? '*' : ' ', $name, defined $val ? sprintf('%.2f',$val) : '',"
      " !defined $ok ? '?' : $ok ? 'T' : 'F', $born, defined $amt ? sprintf('%.2f',$amt) : '', $note);"
      "}}";
  return RunProcess("perl -e " + ShellQuoted(script) + " " + Name + " 2>&1").Out;
}

// GDAL shows no memos and no deleted records; its CSV goes through the same formatting.
std::string Ogr2ogr(const std::string& Name, const std::string& Csv) {
  // The target comes before the source on this command line. The table is converted to a CSV file
  // first, which the Python script then reads; if the conversion fails, its message is returned in
  // place of the records.
  const TProcessResult run = RunProcess("ogr2ogr --config SHAPE_ENCODING CP1252 -f CSV " + Csv + " " + Name + " 2>&1");
  if (run.Status != 0) return run.Out;
  const std::string script = std::string("import csv,sys,datetime\n") + kPythonFormat +
                             "for r in csv.DictReader(open(sys.argv[1],encoding='utf-8')):\n"
                             "  f=lambda k: float(r[k]) if r[k] else None\n"
                             "  b=datetime.date.fromisoformat(r['BORN'].replace('/','-')) if r['BORN'] else None\n"
                             "  ok={'T':True,'Y':True,'F':False,'N':False}.get(r['OK'].upper())\n"
                             "  fmt(False,r['NAME'],f('VAL'),ok,b,f('AMT'),'')\n";
  return RunProcess(OraclePython() + " -c " + ShellQuoted(script) + " " + Csv + " 2>&1").Out;
}

}  // namespace

// A table with the field widths GDAL and shapelib write, values other programs write for
// "none", and records the engine appended, edited and deleted (with memos), reads the same in
// every independent reader.
TEST(TableReaders, ForeignAndEngineRecordsReadAlike) {
  if (OraclePython().empty()) GTEST_SKIP() << "no system Python";
  TTempFolder folder;
  const std::string name = folder.File("mixed.dbf");
  // Level 3: the level every one of the readers knows with memos.
  CreateTable(name, xBaseIII,
              {{"NAME", {ftString, 10}}, {"VAL", {ftFloat, 20}}, {"OK", {ftBoolean, 0}}, {"BORN", {ftDate, 0}},
               {"AMT", {ftFloat, 20}}, {"NOTE", {ftMemo, 0}}},
              0);
  // Widen the two numbers as GDAL (24,15) and shapelib (30,10) have them, as a foreign table.
  std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  // VAL is field 1 and AMT field 4, counted from 0; bytes 16 and 17 of a descriptor are size and
  // decimals. Changing them alone would leave the record size wrong, so it is recomputed below: 1
  // + 10 + 24 + 1 + 8 + 30 + 10 = 84.
  bytes[32 + 32 * 1 + 16] = 24;
  bytes[32 + 32 * 1 + 17] = 15;
  bytes[32 + 32 * 4 + 16] = 30;
  bytes[32 + 32 * 4 + 17] = 10;
  const std::size_t recordSize = 1 + 10 + 24 + 1 + 8 + 30 + 10;
  bytes[10] = static_cast<std::uint8_t>(recordSize);
  bytes.pop_back();  // the end byte
  const std::string foreign = " " + Left("M\xFCller", 10) + Right("1.500000000000000", 24) + "Y" + std::string(8, ' ') +
                              std::string(30, '*') + std::string(10, ' ');
  // The foreign record goes straight after the header, which is why the end byte had to go first.
  // It has Y for true, a blank date, a number of 30 asterisks and a blank memo reference; the last
  // three must all read as empty.
  bytes.insert(bytes.end(), foreign.begin(), foreign.end());
  bytes[4] = 1;
  WriteFileBytes(name, bytes);
  {
    TDbfFile table;
    OpenTable(table, name, pfReadWriteOpen);
    std::vector<std::uint8_t> record(recordSize);
    auto put = [&](const char* Who, double Val, std::int16_t Ok, double Amt, const std::string& Note) {
      // The same buffer serves every record, so it is reset first to keep values of the previous
      // one out.
      table.InitRecord(record.data());
      table.SetFieldData(0, ftString, Who, record.data(), true);
      table.SetFieldData(1, ftFloat, &Val, record.data(), true);
      table.SetFieldData(2, ftBoolean, &Ok, record.data(), true);
      const double born = 41776;  // 17 May 2014
      // The date is passed as a day number with the last argument false, while the other fields
      // here pass true with their own plain representations.
      table.SetFieldData(3, ftDate, &born, record.data(), false);
      table.SetFieldData(4, ftFloat, &Amt, record.data(), true);
      os::TMemoryStream source(std::vector<std::uint8_t>(Note.begin(), Note.end()));
      std::int32_t block = 0;
      // The memo is written before the record because WriteMemo puts the number of its first block
      // into block, and the record has to store that number.
      table.MemoFile()->WriteMemo(block, 0, source);
      table.SetFieldData(5, ftInteger, &block, record.data(), true);
      return table.Insert(record.data());
    };
    // With 700 characters the note is longer than one 512-byte memo block, so the readers must
    // follow it into the next.
    put("Neu", -2.25, 1, 12345.5, std::string(700, 'n'));
    const std::int32_t gone = put("Weg", 3, 0, 7, "short");
    // Insert's result serves as the record number. The record is locked, its first byte set to the
    // deletion mark, and UnlockRecord writes the buffer back.
    table.LockRecord(gone, record.data());
    record[0] = '*';
    table.UnlockRecord(gone, record.data());
  }
  const std::string engine =
      " |M\xFCller|1.50|T|||\n"
      " |Neu|-2.25|T|2014-05-17|12345.50|" + std::string(700, 'n') + "\n"
      "*|Weg|3.00|F|2014-05-17|7.00|short\n";
  // The readers print text as UTF-8.
  const std::string expected = " |Müller|1.50|T|||\n" + engine.substr(engine.find('\n') + 1);
  EXPECT_EQ(Dbfread(name), expected);
  EXPECT_EQ(PythonDbf(name), expected);
  // Perl passes the table's bytes through, so it is compared with engine, where the umlaut is one
  // byte. The Python readers are compared with expected, which differs only in that first line.
  EXPECT_EQ(PerlXBase(name), engine);
  const std::string live = expected.substr(0, expected.find("*|"));
  std::string withoutMemo;
  // Cuts each live line after its last bar, which empties the memo column but keeps the bar. Each
  // line ends in a newline, so the search for the line end succeeds.
  for (std::size_t at = 0; at < live.size();) {
    const std::size_t end = live.find('\n', at);
    const std::string line = live.substr(at, end - at);
    withoutMemo += line.substr(0, line.rfind('|') + 1) + "\n";
    at = end + 1;
  }
  EXPECT_EQ(Ogr2ogr(name, folder.File("mixed.csv")), withoutMemo);
}

// A Clipper-style table (a 300-character field whose size's high byte sits in the decimals byte)
// with a record of the writing program and records the engine appended and edited: dbfread and
// Perl XBase see the same fields. (python-dbf and GDAL count only the low byte in a table marked
// as dBase III: the one refuses the table, the other reads 44 characters.)
TEST(TableReaders, ClipperLongFieldReadsAlike) {
  if (OraclePython().empty()) GTEST_SKIP() << "no system Python";
  TTempFolder folder;
  const std::string name = folder.File("clipper.dbf");
  const std::string theirs = std::string(290, 'c') + "ende";
  // The 300 is stored as 44 in the size byte and 1 in the decimals byte: 44 + 256 * 1. The text is
  // 294 characters long and padded, while the engine's own text below fills all 300.
  WriteFileBytes(name, TableBytes(0x03, 0x57, {{"NAME", 'C', 10}, {"LONG", 'C', 300, 1}, {"TAIL", 'C', 3}},
                                  {Left("Clipper", 10) + Left(theirs, 300) + "abc"}));
  const std::string ours = std::string(299, 'o') + "!";
  {
    TDbfFile table;
    OpenTable(table, name, pfReadWriteOpen);
    ASSERT_EQ(table.RecordSize(), 1 + 10 + 300 + 3);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    table.InitRecord(record.data());
    table.SetFieldData(0, ftString, "Neu", record.data(), true);
    table.SetFieldData(1, ftString, ours.c_str(), record.data(), true);
    table.SetFieldData(2, ftString, "xyz", record.data(), true);
    table.Insert(record.data());
    // Locking record 1 loads it into the buffer, which still held the new record. That is why only
    // TAIL has to be set and the result keeps the foreign name and long text. TAIL starts at 1 +
    // 10 + 300 = 311, so a wrongly read field length would put "def" in the wrong place.
    table.LockRecord(1, record.data());
    table.SetFieldData(2, ftString, "def", record.data(), true);
    table.UnlockRecord(1, record.data());
  }
  const std::string expected = "Clipper|" + theirs + "|def\nNeu|" + ours + "|xyz\n";
  const std::string python = "import sys\n"
                             "def fmt(name,long,tail): print('%s|%s|%s'%(name.strip(),long.rstrip(),tail.strip()))\n";
  const std::string dbfread = python + "import dbfread\n"
                              "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'): fmt(r['NAME'],r['LONG'],r['TAIL'])\n";
  // Both readers strip trailing blanks, so the padding of the 294-character text does not count in
  // the comparison.
  EXPECT_EQ(RunProcess(OraclePython() + " -c " + ShellQuoted(dbfread) + " " + name + " 2>&1").Out, expected);
  const std::string perl =
      "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;"
      "for my $i (0 .. $t->last_record) { my ($d, @f) = $t->get_record($i, qw(NAME LONG TAIL));"
      " s/\\s+$// for @f; print join('|', @f), \"\\n\"; }";
  EXPECT_EQ(RunProcess("perl -e " + ShellQuoted(perl) + " " + name + " 2>&1").Out, expected);
}

namespace {

// Every live record as its fields joined by "|", trailing blanks cut, as Perl XBase reads it.
std::string PerlFields(const std::string& Name) {
  const std::string script =
      "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;"
      "for my $i (0 .. $t->last_record) { my ($del, @f) = $t->get_record($i); next if $del;"
      " print join('|', map { my $v = defined $_ ? $_ : ''; $v =~ s/\\s+$//; $v } @f), \"\\n\"; }";
  return RunProcess("perl -e " + ShellQuoted(script) + " " + Name + " 2>&1").Out;
}

std::string PythonDbfFields(const std::string& Name) {
  const std::string script =
      "import dbf,sys\n"
      "t=dbf.Table(sys.argv[1]); t.open(dbf.READ_ONLY)\n"
      "for r in t:\n"
      "  if not dbf.is_deleted(r): print('|'.join(('' if v is None else str(v)).rstrip() for v in r))\n";
  return RunProcess(OraclePython() + " -c " + ShellQuoted(script) + " " + Name + " 2>&1").Out;
}

void AppendWithMemo(const std::string& Name, const std::string& Text, const std::string& Memo) {
  TDbfFile table;
  OpenTable(table, Name, pfReadWriteOpen);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  table.InitRecord(record.data());
  table.SetFieldData(0, ftString, Text.c_str(), record.data(), true);
  if (!Memo.empty()) {
    os::TMemoryStream source(std::vector<std::uint8_t>(Memo.begin(), Memo.end()));
    std::int32_t block = 0;
    table.MemoFile()->WriteMemo(block, 0, source);
    table.SetFieldData(1, ftInteger, &block, record.data(), true);
  }
  table.Insert(record.data());
}

}  // namespace

// Tables other programs wrote, after our appends, read in their writers' readers as we read
// them: bytes behind the header's count stay out, a 0x8B table without a language driver gets
// dBase IV memos, and a table named in upper case gets its memo file so that they find it.
TEST(TableReaders, OtherWritersTablesAfterOurAppends) {
  if (OraclePython().empty()) GTEST_SKIP() << "no system Python";
  TTempFolder folder;
  const std::string left = folder.File("left.dbf");
  std::vector<std::uint8_t> bytes = TableBytes(0x03, 0, {{"ST", 'C', 10}}, {"updated", "old one", "old two"});
  bytes[4] = 1;
  WriteFileBytes(left, bytes);
  AppendWithMemo(left, "new", "");
  EXPECT_EQ(PerlFields(left), "updated\nnew\n");
  EXPECT_EQ(PythonDbfFields(left), "updated\nnew\n");

  const std::string memo4 = folder.File("memo4.dbf");
  WriteFileBytes(memo4, TableBytes(0x8B, 0, {{"NAME", 'C', 5}, {"NOTE", 'M', 10}}, {"one  0000000001"}));
  std::vector<std::uint8_t> dbt(512, 0);
  dbt[0] = 2;
  dbt[21] = 2;  // 512-byte blocks
  const std::vector<std::uint8_t> block = {0xFF, 0xFF, 0x08, 0x00, 13, 0, 0, 0, 'F', 'i', 'r', 's', 't'};
  dbt.insert(dbt.end(), block.begin(), block.end());
  dbt.resize(1024, ' ');
  WriteFileBytes(folder.File("memo4.dbt"), dbt);
  AppendWithMemo(memo4, "two", "Second memo");
  EXPECT_EQ(PerlFields(memo4), "one|First\ntwo|Second memo\n");

  const std::string upper = folder.File("CUST.DBF");
  CreateTable(upper, xBaseIII, {{"NAME", {ftString, 5}}, {"NOTE", {ftMemo, 0}}});
  AppendWithMemo(upper, "anna", "a note");
  EXPECT_EQ(PerlFields(upper), "anna|a note\n");
  EXPECT_EQ(PythonDbfFields(upper), "anna|a note\n");
}
