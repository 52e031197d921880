/*
 * Runs dbftool as a separate process on small tables and compares its exit status and printed text
 * for the index, append, check, dump and locate commands. Each test starts from a TCustomerTable
 * in a temporary folder of its own, adds index orders by command and reads them back by listing,
 * walking or checking them. The record numbers in the expected texts follow from the rows its
 * constructor appends: Müller 1, Adler 2, Zander 3, Müller 4. Later steps of a test build on
 * earlier ones, so their order matters. Two helpers supply four tags and sixty further rows for
 * the tests of shared and exclusive appends.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/file_stream.h"
#include "tests/engine/index/many_times_linked_ndx.h"
#include "tests/engine/table/process_runner.h"
#include "tests/platform/os/temp_folder.h"

namespace {

// The arguments reach the shell as they are, so paths need quoting by the caller. Standard error
// goes into Out with the rest, where the tests look for messages.
TProcessResult Dbftool(const std::string& Arguments) {
  return RunProcess(ShellQuoted(BuiltTool("dbftool")) + " " + Arguments + " 2>&1");
}

// A level-4 table of customers with umlauts, numbers and a repeated name.
struct TCustomerTable {
  // Folder has to stay declared before Table: members are initialized in order of declaration, and
  // the path is asked of the folder.
  TTempFolder Folder;
  std::string Table = Folder.File("cust.dbf");
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow. A failed setup is therefore reported and the test still runs on.
  TCustomerTable() {
    EXPECT_EQ(Dbftool("create " + ShellQuoted(Table) + " --level 4 NAME:string:20 PLZ:string:5 BETRAG:float:10:2")
                  .Status,
              0);
    const std::string csv = Folder.File("rows.csv");
    // The stream is a temporary and is closed at the end of the statement, so the file is complete
    // when append reads it. Müller appears twice to give equal keys, and the amounts include a
    // negative one and zero.
    std::ofstream(csv) << "NAME,PLZ,BETRAG\nMüller,10115,12.5\nAdler,80331,-3\nZander,20095,100\nMüller,50667,0\n";
    EXPECT_EQ(Dbftool("append " + ShellQuoted(Table) + " " + ShellQuoted(csv)).Status, 0);
  }
  // Adds nothing to the arguments: the table's path must be among them, quoted.
  TProcessResult Run(const std::string& Arguments) { return Dbftool(Arguments); }
};

}  // namespace

// Follows one table through the life of its indexes: create, list, walk, append, check, reorganize
// and delete. Two orders are tags of cust.mdx; the third is a file of its own.
TEST(DbftoolIndex, CreateListKeysAndCheck) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  ASSERT_EQ(t.Run("index create " + table + " byname NAME").Status, 0);
  ASSERT_EQ(t.Run("index create " + table + " amount BETRAG --descending").Status, 0);
  // The extension decides: a name with .ndx makes a separate file beside the table, where a bare
  // name makes a tag in the production index.
  ASSERT_EQ(t.Run("index create " + table + " plz.ndx PLZ --distinct").Status, 0);
  const TProcessResult list = t.Run("index list " + table + " --ndx " + ShellQuoted(t.Folder.File("plz.ndx")));
  EXPECT_EQ(list.Status, 0);
  // The columns are name, file, key type, key length, flags, expression and number of keys. The
  // tag was created as "byname" and is listed in capitals.
  EXPECT_NE(list.Out.find("BYNAME\tcust.mdx\tC\t20\t-\tNAME\t4\n"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("AMOUNT\tcust.mdx\tN\t12\tdescending\tBETRAG\t4\n"), std::string::npos) << list.Out;
  EXPECT_NE(list.Out.find("plz\tplz.ndx\tC\t5\tdistinct\tPLZ\t4\n"), std::string::npos) << list.Out;
  // Equal keys come in record order, so 1 stands before 4. The keys are shown at their full length
  // of 20, padded with spaces.
  EXPECT_EQ(t.Run("index keys " + table + " BYNAME").Out,
            "2\tAdler               \n1\tMüller              \n4\tMüller              \n3\tZander              \n");
  // Sorted as numbers from the greatest down. As text, 12.5 would not stand between 100 and 0 in
  // this way, and -3 would not be last by its value.
  EXPECT_EQ(t.Run("index keys " + table + " amount").Out, "3\t100\n1\t12.5\n4\t0\n2\t-3\n");
  // The range takes in keys from B up to N: Adler lies before it and Zander after it. The tag is
  // found whatever the case of its name.
  EXPECT_EQ(t.Run("index keys " + table + " byname --from B --to N").Out,
            "1\tMüller              \n4\tMüller              \n");
  // Appends through dbftool keep the production index and a named NDX file current.
  const std::string csv = t.Folder.File("more.csv");
  std::ofstream(csv) << "NAME,PLZ,BETRAG\nBecker,01067,7\n";
  // The table does not record which NDX files belong to it, so the file is named here and again
  // for the check below.
  EXPECT_EQ(t.Run("append " + table + " " + ShellQuoted(csv) + " --ndx " + ShellQuoted(t.Folder.File("plz.ndx"))).Status,
            0);
  const TProcessResult check = t.Run("check " + table + " --ndx " + ShellQuoted(t.Folder.File("plz.ndx")));
  EXPECT_EQ(check.Status, 0) << check.Out;
  // Four records and the new one make 5; two tags and the NDX file make 3 orders.
  EXPECT_EQ(check.Out, "ok: 5 records, 3 index orders\n");
  EXPECT_EQ(t.Run("index keys " + table + " BYNAME").Out.substr(0, 2), "2\t");
  EXPECT_NE(t.Run("index keys " + table + " BYNAME").Out.find("5\tBecker"), std::string::npos);
  // Repage, compact and rebuild all rewrite the index without changing what it says, so one check
  // after the three is enough to show the tree still matches the table.
  EXPECT_EQ(t.Run("index repage " + table).Status, 0);
  EXPECT_EQ(t.Run("index compact " + table).Status, 0);
  EXPECT_EQ(t.Run("index rebuild " + table).Status, 0);
  EXPECT_EQ(t.Run("check " + table).Status, 0);
  EXPECT_EQ(t.Run("index delete " + table + " amount").Status, 0);
  EXPECT_EQ(t.Run("index list " + table).Out.find("AMOUNT"), std::string::npos);
}

// Damages one key on disk and expects the check to notice it in two ways: against the record, and
// against its neighbour in the tree.
TEST(DbftoolIndex, CheckReportsADamagedTree) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  ASSERT_EQ(t.Run("index create " + table + " byname NAME").Status, 0);
  // Swap two keys of the root leaf (page 6, entries of 24 bytes after an 8-byte node header).
  std::fstream file(t.Folder.File("cust.mdx"), std::ios::in | std::ios::out | std::ios::binary);
  // 6 * 512 = 3072 is the start of the page, 8 skips the node header and 4 the record number that
  // precedes the key, so writing begins at 3084, on the first letter of the first key.
  file.seekp(6 * 512 + 8 + 4);
  file.write("ZZZZ", 4);
  // Closed before the check runs, so the changed bytes are in the file when the other process
  // opens it.
  file.close();
  const TProcessResult check = t.Run("check " + table);
  EXPECT_EQ(check.Status, 1);
  // The first key in order is Adler, record 2, which now begins "ZZZZr". It no longer agrees with
  // the NAME in the record, and it is greater than the Müller after it, hence the second message.
  EXPECT_NE(check.Out.find("cust.mdx: BYNAME: record 2: key differs from its expression"), std::string::npos)
      << check.Out;
  EXPECT_NE(check.Out.find("out of order"), std::string::npos) << check.Out;
}

namespace {

// Each text holds a tag name and its expression, which the shell splits at the space. They cover
// plain text, a number and a joined key. A failed ASSERT ends only this helper, not the calling
// test.
void CreateFourTags(TCustomerTable& t) {
  for (const char* tag : {"byname NAME", "byplz PLZ", "amount BETRAG", "both NAME+PLZ"})
    ASSERT_EQ(t.Run("index create " + ShellQuoted(t.Table) + " " + tag).Status, 0);
}

// Sixty rows with repeated names, written for the numbered process; returns the file.
std::string WriteSixtyRows(TCustomerTable& t, int Process) {
  // The process number is part of the file name, so the four appends each read their own rows.
  const std::string csv = t.Folder.File("rows" + std::to_string(Process) + ".csv");
  std::ofstream out(csv);
  out << "NAME,PLZ,BETRAG\n";
  // 7 and 50 have no common factor, so the first 50 rows get 50 different names and the last ten
  // repeat the first ten: with Process 0, rows 0 and 50 are both N0. Different processes use the
  // same names too, which puts equal keys from several writers into one tag.
  for (int i = 0; i < 60; ++i) out << "N" << (i * 7 + Process) % 50 << "," << 10000 + i << "," << Process * i << "\n";
  return csv;
}

}  // namespace

TEST(DbftoolIndex, SharedAppendsFromFourProcessesKeepEveryTagComplete) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  CreateFourTags(t);
  // All four CSV files are written while the command is put together, before any append starts.
  // Each append ends with "&" and so runs in the background beside the others.
  std::string command;
  for (int process = 0; process < 4; ++process)
    command += ShellQuoted(BuiltTool("dbftool")) + " append " + table + " " + ShellQuoted(WriteSixtyRows(t, process)) +
               " > /dev/null & ";
  // Held open here as well, the table is never one append's alone: all four write record by
  // record under the sharing locks, at the same time.
  os::TFileStream other(t.Table, os::faReadWriteShared, os::fcOpenExisting);
  // A plain "wait" returns when all background jobs have ended, with status 0 whatever theirs was.
  // The record count below is therefore what shows that each append did its work.
  ASSERT_EQ(RunProcess(command + "wait").Status, 0);
  const TProcessResult check = t.Run("check " + table);
  // 4 records from the fixture and 4 * 60 appended ones make 244. A lost record changes the count,
  // and a key missing from a tag would keep the check from saying ok.
  EXPECT_EQ(check.Out, "ok: 244 records, 4 index orders\n");
}

TEST(DbftoolIndex, AnExclusiveAppendIsRefusedWhileTheTableIsInUseAndOtherwiseKeepsEveryTag) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  CreateFourTags(t);
  // The same file serves the refused and the accepted append, so the only difference between them
  // is the other handle on the table.
  const std::string csv = ShellQuoted(WriteSixtyRows(t, 1));
  {
    // Another program has the table open: exclusive use is refused and nothing is added.
    os::TFileStream other(t.Table, os::faReadWriteShared, os::fcOpenExisting);
    const TProcessResult refused = t.Run("append " + table + " " + csv + " --exclusive");
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Out.find("in use by another program"), std::string::npos) << refused.Out;
  }
  // The other handle was closed at the end of the block. The count is still 4, so the refusal came
  // before the first record was added.
  EXPECT_EQ(t.Run("check " + table).Out, "ok: 4 records, 4 index orders\n");
  EXPECT_EQ(t.Run("append " + table + " " + csv + " --exclusive").Out, "added 60 records\n");
  EXPECT_EQ(t.Run("check " + table).Out, "ok: 64 records, 4 index orders\n");
}

// A distinct tag leaves out the later records of a name; a rebuild must not take them out of
// the file's other tags as well.
TEST(DbftoolIndex, RebuildFillsEachTagWithEveryRecordItAccepts) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  ASSERT_EQ(t.Run("index create " + table + " byplz PLZ").Status, 0);
  // Record 4 repeats the name of record 1, so this tag holds 3 keys for 4 records while BYPLZ
  // holds all 4.
  ASSERT_EQ(t.Run("index create " + table + " names NAME --distinct").Status, 0);
  // The rebuild stands at the end of the loop: the first pass looks at the tags as created, the
  // second at the same tags after a rebuild, with identical expectations.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "created" : "rebuilt");
    EXPECT_EQ(t.Run("check " + table).Out, "ok: 4 records, 2 index orders\n");
    // Record 4 is the one to watch here, because NAMES leaves it out and BYPLZ must not.
    EXPECT_EQ(t.Run("index keys " + table + " BYPLZ").Out, "1\t10115\n3\t20095\n4\t50667\n2\t80331\n");
    EXPECT_EQ(t.Run("index keys " + table + " NAMES").Out.substr(0, 2), "2\t");
    const std::string list = t.Run("index list " + table).Out;
    EXPECT_NE(list.find("NAMES\tcust.mdx\tC\t20\tdistinct\tNAME\t3\n"), std::string::npos) << list;
    ASSERT_EQ(t.Run("index rebuild " + table).Status, 0);
  }
}

TEST(DbftoolIndex, DumpFollowsAnOrderWithinAKeyRange) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  ASSERT_EQ(t.Run("index create " + table + " byname NAME").Status, 0);
  ASSERT_EQ(t.Run("index create " + table + " plz.ndx PLZ").Status, 0);
  // dump prints fields, not keys, so the amounts show the two decimals of the field (-3.00) where
  // index keys prints -3.
  EXPECT_EQ(t.Run("dump " + table + " --order BYNAME").Out,
            "NAME,PLZ,BETRAG\r\nAdler,80331,-3.00\r\nMüller,10115,12.50\r\nMüller,50667,0.00\r\nZander,20095,100.00\r\n");
  EXPECT_EQ(t.Run("dump " + table + " --order byname --from B --to N").Out,
            "NAME,PLZ,BETRAG\r\nMüller,10115,12.50\r\nMüller,50667,0.00\r\n");
  // An NDX file by its name; one open end.
  EXPECT_EQ(t.Run("dump " + table + " --order " + ShellQuoted(t.Folder.File("plz.ndx")) + " --to 50667").Out,
            "NAME,PLZ,BETRAG\r\nMüller,10115,12.50\r\nZander,20095,100.00\r\nMüller,50667,0.00\r\n");
  const TProcessResult unknown = t.Run("dump " + table + " --order NOSUCH");
  EXPECT_EQ(unknown.Status, 1);
  EXPECT_NE(unknown.Out.find("no index order \"NOSUCH\""), std::string::npos) << unknown.Out;
  // A range without an order has nothing to apply to and is a wrong command line, status 2; the
  // unknown order above is a failure at run time, status 1.
  EXPECT_EQ(t.Run("dump " + table + " --from A").Status, 2);
}

// Clipper NTX orders are listed, their keys shown and their records dumped within key ranges,
// numbers (a negative one among them) and text, ascending and descending.
TEST(DbftoolIndex, NtxOrdersListKeysAndRanges) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  const std::string names = ShellQuoted(t.Folder.File("names.ntx"));
  const std::string amounts = ShellQuoted(t.Folder.File("amounts.ntx"));
  ASSERT_EQ(t.Run("index create " + table + " names.ntx NAME").Status, 0);
  ASSERT_EQ(t.Run("index create " + table + " amounts.ntx BETRAG --descending").Status, 0);
  // The option is repeated, once for each file.
  const TProcessResult list = t.Run("index list " + table + " --ndx " + names + " --ndx " + amounts);
  EXPECT_EQ(list.Status, 0);
  EXPECT_NE(list.Out.find("names\tnames.ntx\tC\t20\t-\tNAME\t4\n"), std::string::npos) << list.Out;
  // The numeric key is 10 long here, the width of the field, whereas the MDX tag on the same field
  // is listed with 12.
  EXPECT_NE(list.Out.find("amounts\tamounts.ntx\tN\t10\tdescending\tBETRAG\t4\n"), std::string::npos) << list.Out;
  // In a descending order --from is the greater end. From 12.5 to -1 gives 12.5 and 0 and stops
  // before -3; from -2 the next key down is -3. From 50 to -3 passes over 100 and includes -3
  // itself. The orders are named by path in most cases and once by the name "names" together with
  // --ndx.
  const struct {
    std::string Arguments;
    std::string Out;
  } cases[] = {
      {"index keys " + table + " " + amounts, "3\t100\n1\t12.5\n4\t0\n2\t-3\n"},
      // A range in walking order: from the greater amount down.
      {"index keys " + table + " " + amounts + " --from 12.5 --to -1", "1\t12.5\n4\t0\n"},
      {"index keys " + table + " " + amounts + " --from -2", "2\t-3\n"},
      {"index keys " + table + " " + names + " --from B --to N",
       "1\tMüller              \n4\tMüller              \n"},
      {"index keys " + table + " --ndx " + names + " names --to B", "2\tAdler               \n"},
      {"dump " + table + " --order " + amounts + " --from 50 --to -3",
       "NAME,PLZ,BETRAG\r\nMüller,10115,12.50\r\nMüller,50667,0.00\r\nAdler,80331,-3.00\r\n"},
  };
  for (const auto& c : cases) {
    const TProcessResult run = t.Run(c.Arguments);
    EXPECT_EQ(run.Status, 0) << c.Arguments << "\n" << run.Out;
    EXPECT_EQ(run.Out, c.Out) << c.Arguments;
  }
}

// The same keys find the same record through an index and by walking a copy without one.
TEST(DbftoolIndex, LocateFindsTheSameRecordWithAndWithoutAnIndex) {
  // Two tables with the same rows, one of which never gets an index, so the same question is
  // answered once by a tree and once by reading the records.
  TCustomerTable indexed, plain;
  ASSERT_EQ(indexed.Run("index create " + ShellQuoted(indexed.Table) + " byname NAME").Status, 0);
  ASSERT_EQ(indexed.Run("index create " + ShellQuoted(indexed.Table) + " byplz PLZ").Status, 0);
  // Müller alone finds record 1, the first of the two, and only the added PLZ leads to record 4.
  // Upper and lower case count unless the option says otherwise, so müller is not found but zander
  // with the option is. Zz lies after the last key and tests a search that runs off the end.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NAME=Müller", "_recno,NAME,PLZ,BETRAG\r\n1,Müller,10115,12.50\r\n"},
      {"NAME=Mü --partial", "_recno,NAME,PLZ,BETRAG\r\n1,Müller,10115,12.50\r\n"},
      {"NAME=Za --partial", "_recno,NAME,PLZ,BETRAG\r\n3,Zander,20095,100.00\r\n"},
      {"NAME=zander --case-insensitive", "_recno,NAME,PLZ,BETRAG\r\n3,Zander,20095,100.00\r\n"},
      {"PLZ=50667", "_recno,NAME,PLZ,BETRAG\r\n4,Müller,50667,0.00\r\n"},
      {"NAME=Müller;PLZ=50667", "_recno,NAME,PLZ,BETRAG\r\n4,Müller,50667,0.00\r\n"},
      {"NAME=Zz --partial", "not found\n"},
      {"NAME=müller", "not found\n"},
  };
  for (const auto& [keys, expected] : cases) {
    const std::size_t space = keys.find(' ');
    // The part before the first space is quoted, because the semicolon between two keys would
    // otherwise end the shell command. The options after it stay unquoted so that the shell splits
    // them.
    const std::string arguments =
        ShellQuoted(keys.substr(0, space)) + (space == std::string::npos ? "" : keys.substr(space));
    const TProcessResult viaIndex = indexed.Run("locate " + ShellQuoted(indexed.Table) + " " + arguments);
    const TProcessResult walking = plain.Run("locate " + ShellQuoted(plain.Table) + " " + arguments);
    EXPECT_EQ(expected, viaIndex.Out) << keys;
    EXPECT_EQ(viaIndex.Out, walking.Out) << keys;
    // A search without a result is told by status 1 as well as by its text, so scripts can test
    // for it.
    EXPECT_EQ(expected == "not found\n" ? 1 : 0, viaIndex.Status) << keys;
  }
  // A field without "=" and a value is a wrong command line, status 2, and not a search that found
  // nothing.
  EXPECT_EQ(indexed.Run("locate " + ShellQuoted(indexed.Table) + " NAME").Status, 2);
}

TEST(DbftoolIndex, DumpFilterKeepsTheRecordsTheExpressionAccepts) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  // The double quotes keep the shell from taking > as a redirection and * as a file pattern. Both
  // Müller records match 'M*', but record 4 has the amount 0 and drops out.
  EXPECT_EQ(t.Run("dump " + table + " --filter \"BETRAG > 0 AND NAME = 'M*'\"").Out,
            "NAME,PLZ,BETRAG\r\nMüller,10115,12.50\r\n");
  ASSERT_EQ(t.Run("index create " + table + " byname NAME").Status, 0);
  // Filter and order work together: Zander is left out and the others keep the order of their
  // names.
  EXPECT_EQ(t.Run("dump " + table + " --order BYNAME --filter \"PLZ <> '20095'\"").Out,
            "NAME,PLZ,BETRAG\r\nAdler,80331,-3.00\r\nMüller,10115,12.50\r\nMüller,50667,0.00\r\n");
  // The expression can be computed but gives a number, so it is refused rather than read as true
  // or false.
  const TProcessResult notLogical = t.Run("dump " + table + " --filter \"BETRAG + 1\"");
  EXPECT_EQ(notLogical.Status, 1);
  EXPECT_NE(notLogical.Out.find("not a logical expression"), std::string::npos) << notLogical.Out;
  EXPECT_EQ(t.Run("dump " + table + " --filter \"NOSUCH = 1\"").Status, 1);
}

TEST(DbftoolIndex, NdxOrdersDateTagsAndRefusedCreationsAsTheyAreListed) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  // Begins with a space so that it can be added to the end of a command line.
  const std::string ndx = " --ndx " + ShellQuoted(t.Folder.File("plz.ndx"));
  ASSERT_EQ(t.Run("index create " + table + " plz.ndx PLZ").Status, 0);
  // The name the list shows is the name keys takes.
  EXPECT_EQ(t.Run("index list " + table + ndx).Out, "plz\tplz.ndx\tC\t5\t-\tPLZ\t4\n");
  // Capitals, small letters and the file name with its extension all have to lead to the same
  // order.
  for (const std::string name : {"PLZ", "plz", "plz.ndx"})
    EXPECT_EQ(t.Run("index keys " + table + " " + name + ndx).Out, "1\t10115\n3\t20095\n4\t50667\n2\t80331\n") << name;

  // A refused expression over an existing tag leaves it; a date tag is made and walked.
  ASSERT_EQ(t.Run("create " + ShellQuoted(t.Folder.File("d.dbf")) + " --level 4 N:N:5 L:L DAY:D").Status, 0);
  const std::string dated = ShellQuoted(t.Folder.File("d.dbf"));
  const std::string csv = t.Folder.File("d.csv");
  // The second row has no date, to show where an empty key goes in a date tag.
  std::ofstream(csv) << "N,L,DAY\n3,T,2001-01-02\n1,F,\n2,T,1999-05-05\n";
  ASSERT_EQ(t.Run("append " + dated + " " + ShellQuoted(csv)).Status, 0);
  ASSERT_EQ(t.Run("index create " + dated + " T2 N").Status, 0);
  // T2 exists already, and a logical field cannot be a key. The list afterwards must still show
  // the old tag on N with its 3 keys, so the refusal has to come before the existing tag is
  // replaced.
  const TProcessResult refused = t.Run("index create " + dated + " T2 L");
  EXPECT_NE(refused.Status, 0);
  EXPECT_NE(refused.Out.find("Invalid index type"), std::string::npos) << refused.Out;
  EXPECT_EQ(t.Run("index list " + dated).Out, "T2\td.mdx\tN\t12\t-\tN\t3\n");
  ASSERT_EQ(t.Run("index create " + dated + " BYDAY DAY").Status, 0);
  // The record without a date comes last, after the real dates, with an empty key.
  EXPECT_EQ(t.Run("index keys " + dated + " BYDAY").Out, "3\t1999-05-05\n1\t2001-01-02\n2\t\n");
  EXPECT_EQ(t.Run("check " + dated).Out, "ok: 3 records, 2 index orders\n");

  // A FoxPro table (its memo field makes it one by its version byte) gets no MDX that nobody
  // would open again: its tags go into its structural CDX.
  const std::string fox = ShellQuoted(t.Folder.File("f.dbf"));
  ASSERT_EQ(t.Run("create " + fox + " --level 25 N:N:5 NOTE:M").Status, 0);
  const TProcessResult foxMdx = t.Run("index create " + fox + " T.mdx N");
  EXPECT_NE(foxMdx.Status, 0);
  EXPECT_NE(foxMdx.Out.find("CDX"), std::string::npos) << foxMdx.Out;
  EXPECT_EQ(t.Run("index create " + fox + " T N").Status, 0);
  // The table has no records, hence 0 keys. The numeric key in a CDX is 8 long, not 12 as in the
  // MDX above.
  EXPECT_EQ(t.Run("index list " + fox).Out, "T\tf.cdx\tN\t8\t-\tN\t0\n");
  // A CDX the engine keeps current is no reason to refuse changes.
  const TProcessResult foxInfo = t.Run("info " + fox);
  EXPECT_NE(foxInfo.Out.find("production index: yes"), std::string::npos) << foxInfo.Out;
  EXPECT_EQ(foxInfo.Out.find("changes refused"), std::string::npos) << foxInfo.Out;
  // The refused command may not leave an index file behind either.
  EXPECT_FALSE(std::filesystem::exists(t.Folder.File("f.mdx")));

  // Without memo fields FoxPro writes version byte 0x03 as dBase does: its structural CDX is
  // still the file the flag names, not a missing MDX.
  const std::string plainFox = ShellQuoted(t.Folder.File("g.dbf"));
  ASSERT_EQ(t.Run("create " + plainFox + " --level 25 N:N:5").Status, 0);
  ASSERT_EQ(t.Run("index create " + plainFox + " T N").Status, 0);
  // The check has to find the CDX through the flag in the table's header; the one order it counts
  // is the tag T.
  EXPECT_EQ(t.Run("check " + plainFox).Out, "ok: 0 records, 1 index orders\n");
}

TEST(DbftoolIndex, AnOrderThatIsNoTagOrWhoseTreeNeverEndsIsReportedNotWalked) {
  TCustomerTable t;
  const std::string table = ShellQuoted(t.Table);
  ASSERT_EQ(t.Run("index create " + table + " byname NAME").Status, 0);
  // The file of tags itself names no order.
  const TProcessResult noTag = t.Run("dump " + table + " --order " + ShellQuoted(t.Folder.File("cust.mdx")));
  EXPECT_EQ(noTag.Status, 1);
  // The message repeats the path just as it was given, so the full line can be compared.
  EXPECT_NE(noTag.Out.find("dbftool: the table has no index order \"" + t.Folder.File("cust.mdx") + "\"\n"),
            std::string::npos)
      << noTag.Out;
  const std::string loop = t.Folder.File("loop.ndx");
  const std::vector<std::uint8_t> bytes = ManyTimesLinkedNdx("Adler");
  // The vector holds unsigned bytes and the stream takes char, hence the cast. The temporary
  // stream is closed at the end of the statement, before either command opens the file.
  std::ofstream(loop, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  // The damaged file is reached in two ways, as a path given to dump and by its name with --ndx
  // for index keys, and both must report it.
  for (const std::string& command : {"dump " + table + " --order " + ShellQuoted(loop),
                                    "index keys " + table + " loop --ndx " + ShellQuoted(loop)}) {
    SCOPED_TRACE(command);
    const TProcessResult damaged = t.Run(command);
    // The command has to end by itself for this line to be reached at all.
    EXPECT_NE(damaged.Status, 0);
    EXPECT_NE(damaged.Out.find("is damaged: nodes linked in more than once."), std::string::npos) << damaged.Out;
  }
}
