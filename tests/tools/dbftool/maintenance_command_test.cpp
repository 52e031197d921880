/*
 * Runs the built dbftool executable as a separate process and judges it by exit status, printed
 * text and the files it leaves on disk. Dbftool() goes through a shell and merges the error stream
 * into the output, so expected texts cover both. Three tests start from TMemoTable, which creates,
 * fills and indexes a table in its constructor; the others build their own tables. Steps depend on
 * order: snapshots of bytes, folder listings or dumps are taken just before the command under test
 * and compared afterwards. The kill test starts the tool without a shell, because it needs the
 * tool's own process id.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "engine/table/table_file.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"
#include "tests/platform/os/temp_folder.h"

namespace {

// Arguments reaches the shell as it stands, so callers must pass paths through ShellQuoted first.
// Status is the tool's exit status, and Out holds its error messages as well as its normal output.
TProcessResult Dbftool(const std::string& Arguments) {
  return RunProcess(ShellQuoted(BuiltTool("dbftool")) + " " + Arguments + " 2>&1");
}

// Returns names without contents. Being a set, the result doesn't depend on the order in which the
// directory is listed, so two snapshots can be compared directly to find files left behind or
// lost.
std::set<std::string> FilesIn(const std::string& Folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Folder)) names.insert(entry.path().filename().string());
  return names;
}

// A table with memos (one longer than a block), an NDX file and, at level 4, a production tag.
struct TMemoTable {
  // Members are initialised in declaration order: Table and Ndx need Folder, and Q needs Table.
  // Moving Folder below them would use it before it is constructed.
  TTempFolder Folder;
  std::string Table = Folder.File("cust.dbf");
  std::string Ndx = Folder.File("qty.ndx");
  std::string Q = ShellQuoted(Table);
  // Uses EXPECT rather than ASSERT, since the fatal form returns from the function and can't be
  // used in a constructor. A failed setup step is therefore recorded and the test still goes on.
  explicit TMemoTable(int Level = 4) {
    EXPECT_EQ(Dbftool("create " + Q + " --level " + std::to_string(Level) + " NAME:C:10 AMT:N:8:2 QTY:N:5 NOTE:M CITY:C:8")
                  .Status,
              0);
    // The stream below is a temporary that is destroyed at the end of its statement, so the file
    // is flushed and closed before append reads it. The rows include a missing memo (Zander) and a
    // missing number (Berg).
    const std::string csv = Folder.File("rows.csv");
    std::ofstream(csv) << "NAME,AMT,QTY,NOTE,CITY\n"
                       << "Müller,12.5,123,erste Notiz,Berlin\n"
                       << "Adler,-3,99999,\"" << std::string(900, 'a') << "\",Köln\n"
                       << "Zander,100,7,,Hamburg\n"
                       << "Berg,0.25,,dritte,Bonn\n";
    EXPECT_EQ(Dbftool("append " + Q + " " + ShellQuoted(csv)).Status, 0);
    // The tag decides the counts check reports later: a level 4 table has two index orders, NAME
    // and the NDX, while a level 3 table has the NDX alone.
    if (Level == 4) {
      EXPECT_EQ(Dbftool("index create " + Q + " NAME NAME").Status, 0);
    }
    EXPECT_EQ(Dbftool("index create " + Q + " " + ShellQuoted(Ndx) + " QTY").Status, 0);
  }
  std::string WithNdx() const { return Q + " --ndx " + ShellQuoted(Ndx); }
  // Sets the deletion flag of record RecNo in the file.
  void Delete(int RecNo) {
    // Patches the file directly, leaving the header and the indexes alone. The header length is
    // the little-endian word at byte 8 and the record length the one at byte 10; the flag is a
    // record's first byte. RecNo counts from 1, so record 2 is marked at header + 1 * record. It
    // must lie between 1 and the record count, as nothing here checks it.
    std::vector<std::uint8_t> bytes = ReadFileBytes(Table);
    const std::size_t header = bytes[8] | (bytes[9] << 8);
    const std::size_t record = bytes[10] | (bytes[11] << 8);
    bytes[header + static_cast<std::size_t>(RecNo - 1) * record] = '*';
    WriteFileBytes(Table, bytes);
  }
};

}  // namespace

TEST(DbftoolMaintenance, PackAndZapKeepTheTableSound) {
  TMemoTable t;
  t.Delete(2);
  // Taken after the deletion and before the pack, so that a temporary or backup file left by the
  // pack would show up as a difference.
  const std::set<std::string> files = FilesIn(t.Folder.Path());
  const TProcessResult packed = Dbftool("pack " + t.WithNdx());
  EXPECT_EQ(packed.Status, 0) << packed.Out;
  EXPECT_NE(packed.Out.find("3 records kept, 1 removed"), std::string::npos) << packed.Out;
  EXPECT_EQ(Dbftool("dump " + t.Q).Out,
            "NAME,AMT,QTY,NOTE,CITY\r\nMüller,12.50,123,erste Notiz,Berlin\r\nZander,100.00,7,,Hamburg\r\n"
            "Berg,0.25,,dritte,Bonn\r\n");
  // Four records less the deleted Adler leave three; the two orders are the production tag NAME
  // and the NDX on QTY.
  EXPECT_EQ(Dbftool("check " + t.WithNdx()).Out, "ok: 3 records, 2 index orders\n");
  EXPECT_EQ(FilesIn(t.Folder.Path()), files);

  const std::vector<std::uint8_t> before = ReadFileBytes(t.Table);
  // Without --yes, zap must stop with status 2, name the missing option and leave the table's
  // bytes untouched.
  const TProcessResult refused = Dbftool("zap " + t.WithNdx());
  EXPECT_EQ(refused.Status, 2);
  EXPECT_NE(refused.Out.find("--yes"), std::string::npos) << refused.Out;
  EXPECT_EQ(ReadFileBytes(t.Table), before);
  EXPECT_EQ(Dbftool("zap " + t.WithNdx() + " --yes").Status, 0);
  EXPECT_EQ(Dbftool("check " + t.WithNdx()).Out, "ok: 0 records, 2 index orders\n");
}

// Widened, narrowed, more decimals, decimals gained, removed, added and two swapped: every
// independent reader finds the values that fit (level 3, the level they all read with memos;
// its text is in the ANSI code page).
TEST(DbftoolMaintenance, RestructuredTablesReadAlikeInEveryReader) {
  TMemoTable t(3);
  // The list gives the new fields in their new order. CITY is left out and so removed, NOTE
  // without a type keeps its definition, FLAG is new, and LABEL is filled from the old NAME. It
  // takes the value at its old width: NAME is cut to "Müll" while LABEL still holds "Müller". In
  // the ANSI code page ü is one byte, so four bytes hold four letters.
  const TProcessResult result =
      Dbftool("restructure " + t.WithNdx() + " AMT:N:10:3 NAME:C:4 QTY:N:8:2 NOTE LABEL:C:12=NAME FLAG:C:2");
  ASSERT_EQ(result.Status, 0) << result.Out;
  EXPECT_EQ(Dbftool("check " + t.WithNdx()).Out, "ok: 4 records, 1 index orders\n");
  // One line per record in the order amount, name, quantity, memo, label. Amounts have three
  // decimals and quantities two, matching the new fields; Berg's missing quantity must stay empty
  // and not turn into 0.00.
  const std::string expected =
      "12.500|Müll|123.00|erste Notiz|Müller\n"
      "-3.000|Adle|99999.00|" + std::string(900, 'a') + "|Adler\n"
      "100.000|Zand|7.00||Zander\n"
      "0.250|Berg||dritte|Berg\n";
  // Shared by both Python readers so that their output can be compared with the same text. It
  // prints None as an empty string and strips trailing padding, on which readers may differ.
  const std::string format =
      "def fmt(amt,name,qty,note,label):\n"
      "  num=lambda v,d: '' if v is None else '%.*f'%(d,v)\n"
      "  print('%s|%s|%s|%s|%s'%(num(amt,3),name.strip(),num(qty,2),(note or '').rstrip(),label.strip()))\n";
  // The two Python readers are skipped where no interpreter is configured; the Perl reader below
  // runs regardless.
  if (!OraclePython().empty()) {
    const std::string dbfread = "import dbfread,sys\n" + format +
                                "for r in dbfread.DBF(sys.argv[1],encoding='cp1252'):"
                                " fmt(r['AMT'],r['NAME'],r['QTY'],r['NOTE'],r['LABEL'])\n";
    EXPECT_EQ(RunProcess(OraclePython() + " -c " + ShellQuoted(dbfread) + " " + t.Q + " 2>&1").Out, expected);
    const std::string pythonDbf = "import dbf,sys\n" + format +
                                  "t=dbf.Table(sys.argv[1],codepage='cp1252')\nt.open(dbf.READ_ONLY)\n"
                                  "for r in t: fmt(r.amt,r.name,r.qty,r.note,r.label)\n";
    EXPECT_EQ(RunProcess(OraclePython() + " -c " + ShellQuoted(pythonDbf) + " " + t.Q + " 2>&1").Out, expected);
  }
  const std::string perl =
      "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;"
      "for my $i (0 .. $t->last_record) {"
      " my ($del, $amt, $name, $qty, $note, $label) = $t->get_record($i, qw(AMT NAME QTY NOTE LABEL));"
      " $note = defined $note ? $note : ''; $note =~ s/\\s+$//;"
      " printf(\"%s|%s|%s|%s|%s\\n\", defined $amt ? sprintf('%.3f',$amt) : '', $name,"
      " defined $qty ? sprintf('%.2f',$qty) : '', $note, $label); }";
  // Perl prints the bytes as they are stored, so iconv turns them into UTF-8 to match the expected
  // text. The redirection at the end belongs to iconv, not to Perl.
  const TProcessResult perlRun = RunProcess("perl -e " + ShellQuoted(perl) + " " + t.Q + " | iconv -f cp1252 -t utf-8 2>&1");
  EXPECT_EQ(perlRun.Out, expected);
  // The old table stays beside the new one.
  EXPECT_NE(result.Out.find("cust_2.dbf"), std::string::npos) << result.Out;
  // 25 bytes are the 22 of the header line, its CR and LF, and the "M" of Müller, which stops
  // short of the two-byte ü. CITY in the header shows that this is the table from before the
  // restructuring.
  EXPECT_EQ(Dbftool("dump " + ShellQuoted(t.Folder.File("cust_2.dbf"))).Out.substr(0, 25), "NAME,AMT,QTY,NOTE,CITY\r\nM");
}

TEST(DbftoolMaintenance, ATableAnotherProgramHasOpenIsNotRebuilt) {
  TMemoTable t;
  // Two pipes order the processes: the child reports on ready that the table is open, then blocks
  // on release until the parent has tried its commands.
  int ready[2];
  int release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    // The child holds the table open through the engine itself, in read-write mode, while the
    // parent runs dbftool against it.
    TDbfFile table;
    OpenTable(table, t.Table, pfReadWriteOpen);
    char byte = 1;
    (void)!write(ready[1], &byte, 1);
    (void)!read(release[0], &byte, 1);
    // _exit skips the exit handlers and the flushing of stdio buffers the child inherited from the
    // test process.
    _exit(0);
  }
  char byte = 0;
  // Blocks until the child has opened the table; without this the commands could run first and
  // succeed.
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  // Snapshots are taken with the table already open, so they show what the refused commands alone
  // change.
  const std::vector<std::uint8_t> before = ReadFileBytes(t.Table);
  const std::set<std::string> files = FilesIn(t.Folder.Path());
  for (const std::string& command : {"restructure " + t.Q + " NAME:C:20", "pack " + t.Q, "zap " + t.Q + " --yes"}) {
    const TProcessResult result = Dbftool(command);
    EXPECT_EQ(result.Status, 1) << command;
    // Compares the whole output, so a refused command may print nothing besides this message.
    EXPECT_EQ(result.Out, "dbftool: Exclusive access is required for this operation.\n") << command;
  }
  (void)!write(release[1], &byte, 1);
  int status = 0;
  // Once the child has ended, its handle on the table is closed, before the final comparison and
  // the removal of the folder.
  waitpid(holder, &status, 0);
  EXPECT_EQ(ReadFileBytes(t.Table), before);
  EXPECT_EQ(FilesIn(t.Folder.Path()), files);
}

TEST(DbftoolMaintenance, CopyMakesATableAtAnotherLevelWithDateTimesAsText) {
  TTempFolder folder;
  const std::string source = ShellQuoted(folder.File("src.dbf"));
  ASSERT_EQ(Dbftool("create " + source + " --level 7 NAME:string:8 SEEN:datetime NOTE:memo").Status, 0);
  const std::string csv = folder.File("rows.csv");
  std::ofstream(csv) << "NAME,SEEN,NOTE\nAnna,2024-02-29 13:45:10,hallo\nBert,,\n";
  ASSERT_EQ(Dbftool("append " + source + " " + ShellQuoted(csv)).Status, 0);
  const std::string copy = ShellQuoted(folder.File("copy.dbf"));
  const TProcessResult copied = Dbftool("copy " + source + " " + copy + " --level 4 --datetime-as-text");
  ASSERT_EQ(copied.Status, 0) << copied.Out;
  EXPECT_EQ(copied.Out, "copied 2 records to " + folder.File("copy.dbf") + "\n");
  const std::string info = Dbftool("info " + copy).Out;
  EXPECT_NE(info.find("level: 4"), std::string::npos) << info;
  EXPECT_NE(info.find("SEEN"), std::string::npos) << info;
  // Equal dumps mean that the date and time became text in the form dump prints, and that Bert's
  // empty SEEN stayed empty.
  EXPECT_EQ(Dbftool("dump " + copy).Out, Dbftool("dump " + source).Out);
  // The target exists by now, and copying onto it again must fail.
  EXPECT_EQ(Dbftool("copy " + source + " " + copy).Status, 1);
}

// Numbers other programs store wider than the engine's own fields (GDAL's N(24,15), shapelib's
// N(30,10), an F(50,3)) are shown, copied and restructured as wide as stored, and a copy keeps
// digits beyond a double's precision.
TEST(DbftoolMaintenance, WideNumbersKeepTheirWidthAndDigits) {
  TTempFolder folder;
  const std::string source = folder.File("wide.dbf");
  // Pads with blanks on the left, as numbers are stored: "-7.000" in width 50 gets 44 blanks. Text
  // must not be longer than Width, because the unsigned subtraction would wrap around to a huge
  // length.
  auto right = [](const std::string& Text, std::size_t Width) { return std::string(Width - Text.size(), ' ') + Text; };
  // Written byte by byte so that the fields get widths as other programs store them. Each value is
  // padded to its full field width, since the fields follow one another without separators; the
  // blank AMT in the second record stands for no value.
  WriteFileBytes(source, TableBytes(0x03, 0x57, {{"VAL", 'N', 24, 15}, {"AMT", 'N', 30, 10}, {"F50", 'F', 50, 3}, {"NAME", 'C', 5}},
                                    {right("1.500000000000000", 24) + right("123456789012345.1234567890", 30) +
                                         right("12.345", 50) + "abc",
                                     right("-0.000000000000001", 24) + std::string(30, ' ') + right("-7.000", 50) + "def"}));
  // Holds just the two N fields. F50 is checked separately because the copy is held to its width
  // and decimals, not to its type letter, whereas a restructured table must still say F.
  const std::string widths = "VAL N 24 15\nAMT N 30 10\n";
  const std::string values =
      "VAL,AMT,F50,NAME\r\n1.500000000000000,123456789012345.1234567890,12.345,abc\r\n"
      "-0.000000000000001,,-7.000,def\r\n";
  const std::string info = Dbftool("info " + ShellQuoted(source)).Out;
  EXPECT_NE(info.find(widths + "F50 F 50 3\n"), std::string::npos) << info;
  EXPECT_EQ(Dbftool("dump " + ShellQuoted(source)).Out, values);

  const std::string copy = folder.File("copy.dbf");
  ASSERT_EQ(Dbftool("copy " + ShellQuoted(source) + " " + ShellQuoted(copy)).Status, 0);
  const std::string copyInfo = Dbftool("info " + ShellQuoted(copy)).Out;
  EXPECT_NE(copyInfo.find(widths), std::string::npos) << copyInfo;
  EXPECT_NE(copyInfo.find(" 50 3\n"), std::string::npos) << copyInfo;
  EXPECT_EQ(Dbftool("dump " + ShellQuoted(copy)).Out, values);
  // dbfread reads the copy's numbers as the source's, as far as its doubles go.
  if (!OraclePython().empty()) {
    const std::string dbfread = "import dbfread,sys\nfor r in dbfread.DBF(sys.argv[1]): print(list(r.values()))\n";
    const std::string sourceRead = RunProcess(OraclePython() + " -c " + ShellQuoted(dbfread) + " " + ShellQuoted(source)).Out;
    // Guards the comparison below: if the reader failed on both files, two empty outputs would be
    // equal and prove nothing.
    EXPECT_NE(sourceRead.find("12.345"), std::string::npos) << sourceRead;
    EXPECT_EQ(RunProcess(OraclePython() + " -c " + ShellQuoted(dbfread) + " " + ShellQuoted(copy)).Out, sourceRead);
  }

  // Fields named without a type keep their definition; adding EXTRA forces the records to be
  // rewritten, which is where width or digits could be lost.
  const TProcessResult restructured = Dbftool("restructure " + ShellQuoted(source) + " VAL AMT F50 NAME EXTRA:C:2");
  ASSERT_EQ(restructured.Status, 0) << restructured.Out;
  EXPECT_NE(Dbftool("info " + ShellQuoted(source)).Out.find(widths + "F50 F 50 3\n"), std::string::npos);
  EXPECT_EQ(Dbftool("dump " + ShellQuoted(source) + " ").Out,
            "VAL,AMT,F50,NAME,EXTRA\r\n1.500000000000000,123456789012345.1234567890,12.345,abc,\r\n"
            "-0.000000000000001,,-7.000,def,\r\n");
}

// dbftool pack killed with SIGKILL at moments spread over its run (scripts/kill-packs: forty at
// random): the next check finds the old table or the packed one whole, the live records and
// their order as they were, and one more append keeps it so.
TEST(DbftoolMaintenance, APackKilledAtAnyMomentLeavesTheOldOrThePackedTable) {
  TTempFolder folder;
  const std::string table = folder.File("kunden.dbf");
  const std::string ndx = folder.File("plz.ndx");
  const std::string withNdx = ShellQuoted(table) + " --ndx " + ShellQuoted(ndx);
  const std::string csv = folder.File("many.csv");
  {
    std::ofstream out(csv);
    out << "NR,NAME,PLZ,NOTIZ\n";
    // The multipliers scatter names and codes, so index order differs from record order. Record 1
    // gets "Name 7919", code 10031 and a memo of 21 characters; codes stay within five digits, and
    // memos run from 20 to 719 characters.
    for (int i = 0; i < 6000; ++i)
      out << i << ",Name " << (i * 7919) % 100003 << "," << 10000 + (i * 31) % 89999 << "," << std::string(20 + i % 700, 'n') << "\n";
  }
  const std::string one = folder.File("one.csv");
  std::ofstream(one) << "NR,NAME,PLZ,NOTIZ\n999999,Danach,12345,nach dem Abbruch\n";
  ASSERT_EQ(Dbftool("create " + ShellQuoted(table) + " NR:integer NAME:string:30 PLZ:string:5 NOTIZ:memo").Status, 0);
  ASSERT_EQ(Dbftool("append " + ShellQuoted(table) + " " + ShellQuoted(csv)).Status, 0);
  // Four tags in the production index and the NDX below make the five index orders expected from
  // check.
  for (const std::string tag : {"NR NR", "NAME NAME", "PLZ PLZ", "NAMEPLZ NAME+PLZ"})
    ASSERT_EQ(Dbftool("index create " + ShellQuoted(table) + " " + tag).Status, 0) << tag;
  ASSERT_EQ(Dbftool("index create " + ShellQuoted(table) + " " + ShellQuoted(ndx) + " PLZ").Status, 0);
  {
    // Every third record deleted by its flag alone, as another program marks it.
    std::vector<std::uint8_t> bytes = ReadFileBytes(table);
    const std::size_t header = bytes[8] | (bytes[9] << 8);
    const std::size_t record = bytes[10] | (bytes[11] << 8);
    // Here i counts from 0, so records 0, 3, up to 5997 are marked: 2000 of 6000, leaving 4000.
    for (std::size_t i = 0; i < 6000; i += 3) bytes[header + i * record] = '*';
    WriteFileBytes(table, bytes);
  }
  // Both dumps must come out the same whether the old or the packed table survives. The first
  // follows record order, the second walks the NAMEPLZ tag and so tests the index too.
  const std::string live = Dbftool("dump " + ShellQuoted(table)).Out;
  const std::string byName = Dbftool("dump " + ShellQuoted(table) + " --order NAMEPLZ").Out;
  // An untouched copy of all files, from which each round starts again.
  const TTempFolder pristine;
  std::filesystem::copy(folder.Path(), pristine.Path(), std::filesystem::copy_options::recursive);

  // Forks and executes the tool directly, so the returned id is the tool's own and SIGKILL hits it
  // instead of a shell around it. The paths need no quoting here. If the tool can't be started,
  // the child ends with 127.
  const auto runPack = [&] {
    const pid_t child = fork();
    if (child == 0) {
      const std::string tool = BuiltTool("dbftool");
      execl(tool.c_str(), tool.c_str(), "pack", table.c_str(), "--ndx", ndx.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return child;
  };
  // The length of an uninterrupted pack sets the moments.
  const auto start = std::chrono::steady_clock::now();
  const pid_t whole = runPack();
  ASSERT_GT(whole, 0);
  int status = 0;
  ASSERT_EQ(waitpid(whole, &status, 0), whole);
  // A failed pack would give a meaningless length, so the test stops here unless it ended normally
  // with status 0.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto length = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(Dbftool("check " + withNdx).Out, "ok: 4000 records, 5 index orders\n");

  for (int moment = 1; moment <= 5; ++moment) {
    const std::string context = "killed at " + std::to_string(moment) + "/6 of a pack's length";
    // Clears whatever the previous round left, including remains of a killed pack. The copy that
    // follows has no overwrite option and would fail on files that already exist.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) std::filesystem::remove(entry.path());
    std::filesystem::copy(pristine.Path(), folder.Path(), std::filesystem::copy_options::recursive);
    const pid_t child = runPack();
    ASSERT_GT(child, 0);
    // For a pack of 600 ms the kills fall at 100, 200, 300, 400 and 500 ms. A pack that finishes
    // sooner does no harm: its id stays reserved until waitpid, and the packed table is an
    // accepted result.
    std::this_thread::sleep_for(length * moment / 6);
    ::kill(child, SIGKILL);
    // Waits until the killed process is really gone, so that it no longer holds the files when
    // check opens them.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string found = Dbftool("check " + withNdx).Out;
    // 6000 is the old table with its marked records, 4000 the packed one. A count in between or a
    // reported fault would mean that the pack left a half-finished state.
    EXPECT_TRUE(found == "ok: 6000 records, 5 index orders\n" || found == "ok: 4000 records, 5 index orders\n")
        << context << ": " << found.substr(0, 300);
    EXPECT_EQ(Dbftool("dump " + ShellQuoted(table)).Out, live) << context;
    EXPECT_EQ(Dbftool("dump " + ShellQuoted(table) + " --order NAMEPLZ").Out, byName) << context;
    // Names the NDX as well, so that the new record goes into all five orders.
    EXPECT_EQ(Dbftool("append " + ShellQuoted(table) + " " + ShellQuoted(one) + " --ndx " + ShellQuoted(ndx)).Status, 0)
        << context;
    // Compares just the beginning, because the count is 6001 or 4001 depending on which table
    // survived.
    EXPECT_EQ(Dbftool("check " + withNdx).Out.substr(0, 3), "ok:") << context;
  }
}
