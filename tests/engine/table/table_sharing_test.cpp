#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/table/byte_order.h"
#include "engine/table/memo_file.h"
#include "engine/table/table_check.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"
#include "platform/os/sleep.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// WHO C(1), SEQ I, VER N(4), ID '+', NOTE M: a level-7 table whose every record carries who
// wrote it, its number in that writer's sequence, how often it was edited, an auto-increment
// value and a memo that repeats WHO, SEQ and VER. At level 3 (which the independent readers
// read) ID is a plain number that stays empty.
enum TColumnNo { kWho, kSeq, kVer, kId, kNote };

void CreateSharedTable(const std::string& Name, TXBaseVersion Level) {
  CreateTable(Name, Level,
              {{"WHO", {ftString, 1}}, {"SEQ", {ftInteger, 0}}, {"VER", {ftSmallint, 4}},
               {"ID", {Level == xBaseVII ? ftAutoInc : ftInteger, 0}}, {"NOTE", {ftMemo, 0}}});
}

// Every record as "deleted|WHO|SEQ|VER|NOTE", sorted.
std::string SortedLines(const std::string& Text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < Text.size();) {
    const std::size_t end = std::min(Text.find('\n', at), Text.size());
    lines.push_back(Text.substr(at, end - at));
    at = end + 1;
  }
  std::sort(lines.begin(), lines.end());
  std::string sorted;
  for (const std::string& line : lines) sorted += line + "\n";
  return sorted;
}

// Text without the lines of the records named "WHO|SEQ|VER|" in Records.
std::string WithoutRecords(const std::string& Text, const std::set<std::string>& Records) {
  std::string kept;
  for (std::size_t at = 0; at < Text.size();) {
    const std::size_t end = std::min(Text.find('\n', at), Text.size());
    const std::string line = Text.substr(at, end - at);
    const std::size_t afterVer = line.find('|', line.find('|', line.find('|', 2) + 1) + 1);
    if (line.size() < 2 || afterVer == std::string::npos || Records.count(line.substr(2, afterVer - 1)) == 0)
      kept += line + "\n";
    at = end + 1;
  }
  return kept;
}

struct TIndependentReadings {
  std::string Dbfread;
  std::string PythonDbf;
  std::string PerlXBase;
};

// The records of the table as dbfread, python-dbf and Perl XBase read them.
TIndependentReadings IndependentReadings(const std::string& Name) {
  const std::string line = "print('%s|%s|%d|%d|%s'%('*' if d else ' ',who,seq,ver,note))\n";
  const std::string dbfread = "import dbfread,sys\nt=dbfread.DBF(sys.argv[1],encoding='cp1252',load=True)\n"
                              "for d,rs in ((False,t.records),(True,t.deleted)):\n"
                              "  for r in rs:\n"
                              "    who,seq,ver,note=r['WHO'],r['SEQ'],r['VER'],r['NOTE']\n"
                              "    " + line;
  const std::string pythonDbf = "import dbf,sys\nt=dbf.Table(sys.argv[1],codepage='cp1252')\nt.open(dbf.READ_ONLY)\n"
                                "for r in t:\n"
                                "  d,who,seq,ver,note=dbf.is_deleted(r),r.who,r.seq,r.ver,r.note\n"
                                "  " + line;
  const std::string perl =
      "use XBase; my $t = XBase->new($ARGV[0]) or die XBase->errstr;"
      "for my $i (0 .. $t->last_record) { my ($d, $who, $seq, $ver, $note) = $t->get_record($i, qw(WHO SEQ VER NOTE));"
      " printf(\"%s|%s|%d|%d|%s\\n\", $d ? '*' : ' ', $who, $seq, $ver, $note); }";
  return {SortedLines(RunProcess(OraclePython() + " -c " + ShellQuoted(dbfread) + " " + Name + " 2>&1").Out),
          SortedLines(RunProcess(OraclePython() + " -c " + ShellQuoted(pythonDbf) + " " + Name + " 2>&1").Out),
          SortedLines(RunProcess("perl -e " + ShellQuoted(perl) + " " + Name + " 2>&1").Out)};
}

std::string MemoText(char Who, std::int32_t Seq, std::int32_t Ver) {
  std::string text = std::string(1, Who) + "-" + std::to_string(Seq) + "-" + std::to_string(Ver) + ":";
  // Lengths from one to several blocks, so that chains of every length meet.
  const std::size_t length = 40 + static_cast<std::size_t>((Seq * 131 + Ver * 977) % 1400);
  while (text.size() < length) text += static_cast<char>('a' + (text.size() + static_cast<std::size_t>(Seq)) % 26);
  return text;
}

std::int32_t IntField(const TDbfFile& Table, int Column, const std::vector<std::uint8_t>& Record) {
  std::int32_t value = 0;
  Table.GetFieldData(Column, ftInteger, Record.data(), &value, true);
  return value;
}

void PutMemo(TDbfFile& Table, std::vector<std::uint8_t>& Record, const std::string& Text) {
  os::TMemoryStream source(std::vector<std::uint8_t>(Text.begin(), Text.end()));
  std::int32_t block = 0;
  Table.MemoFile()->WriteMemo(block, 0, source);
  Table.SetFieldData(kNote, ftInteger, &block, Record.data(), true);
}

std::string ReadMemo(TDbfFile& Table, const std::vector<std::uint8_t>& Record) {
  const std::int32_t block = IntField(Table, kNote, Record);
  os::TMemoryStream text;
  Table.MemoFile()->ReadMemo(block, text);
  return std::string(text.Bytes().begin(), text.Bytes().end());
}

// One writer's work: appends Count records, edits, deletes and recalls its own ones.
int RunWriter(const std::string& Name, char Who, int Count) {
  try {
    TDbfFile table;
    OpenTable(table, Name, pfReadWriteOpen);
    std::vector<std::int32_t> mine;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (int seq = 0; seq < Count; ++seq) {
      table.InitRecord(record.data());
      const char who[2] = {Who, 0};
      const std::int16_t version = 0;
      table.SetFieldData(kWho, ftString, who, record.data(), true);
      table.SetFieldData(kSeq, ftInteger, &seq, record.data(), true);
      table.SetFieldData(kVer, ftSmallint, &version, record.data(), true);
      PutMemo(table, record, MemoText(Who, seq, 0));
      mine.push_back(table.Insert(record.data()));
      if (seq % 3 != 2) continue;
      // Edit, delete or recall one of the earlier records of this writer.
      const std::int32_t recNo = mine[static_cast<std::size_t>(seq * 7) % mine.size()];
      table.LockRecord(recNo, record.data());
      const std::int32_t mineSeq = IntField(table, kSeq, record);
      const auto ver = static_cast<std::int16_t>(IntField(table, kVer, record) + 1);
      table.SetFieldData(kVer, ftSmallint, &ver, record.data(), true);
      PutMemo(table, record, MemoText(Who, mineSeq, ver));
      if (seq % 5 == 0) record[0] = record[0] == '*' ? ' ' : '*';
      table.UnlockRecord(recNo, record.data());
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "writer %c: %s\n", Who, error.what());
    return 1;
  }
}

int StressCount() {
  const char* value = std::getenv("PELMARIN_STRESS_RECORDS");
  const int count = value != nullptr ? std::atoi(value) : 0;
  return count > 0 ? count : 120;
}

}  // namespace

// Four processes append, edit, delete and recall records with memos on one shared table: a
// level-7 one with an auto-increment field, and a level-3 one that the independent readers then
// read as the engine does.
TEST(TableSharing, FourWritersLoseNothing) {
  for (const TXBaseVersion level : {xBaseVII, xBaseIII}) {
    SCOPED_TRACE(level == xBaseVII ? "level 7" : "level 3");
    TTempFolder folder;
    const std::string name = folder.File("shared.dbf");
    CreateSharedTable(name, level);
    constexpr int kWriters = 4;
    const int count = StressCount();
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) _exit(RunWriter(name, static_cast<char>('A' + w), count));
      children.push_back(pid);
    }
    for (const pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    std::vector<std::string> damage;
    CheckTableFiles(name, damage);
    EXPECT_TRUE(damage.empty()) << damage.front();

    TDbfFile table;
    OpenTable(table, name, pfReadOnly);
    ASSERT_EQ(table.RecordCount(), kWriters * count);
    const std::vector<std::uint8_t> file = ReadFileBytes(name);
    EXPECT_EQ(file[4] | (file[5] << 8) | (file[6] << 16), kWriters * count);
    std::set<std::int32_t> ids;
    std::map<char, std::set<std::int32_t>> seen;
    std::string lines;
    std::set<std::string> endPairSplit;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (std::int32_t recNo = 1; recNo <= table.RecordCount(); ++recNo) {
      ASSERT_EQ(table.ReadRecord(recNo, record.data()), table.RecordSize());
      ASSERT_TRUE(record[0] == ' ' || record[0] == '*') << recNo;
      char who[2] = {};
      table.GetFieldData(kWho, ftString, record.data(), who, true);
      const std::int32_t seq = IntField(table, kSeq, record);
      const std::int32_t ver = IntField(table, kVer, record);
      EXPECT_TRUE(seen[who[0]].insert(seq).second) << "record " << recNo << " repeats " << who << seq;
      if (level == xBaseVII) {
        EXPECT_TRUE(ids.insert(IntField(table, kId, record)).second) << "record " << recNo << " repeats its ID";
      }
      EXPECT_EQ(ReadMemo(table, record), MemoText(who[0], seq, ver)) << "record " << recNo;
      const std::string name = std::string(who) + "|" + std::to_string(seq) + "|" + std::to_string(ver) + "|";
      lines += std::string(record[0] == '*' ? "*" : " ") + "|" + name + MemoText(who[0], seq, ver) + "\n";
      if (MemoText(who[0], seq, ver).size() % 512 == 511) endPairSplit.insert(name);
    }
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[static_cast<char>('A' + w)].size(), static_cast<std::size_t>(count));
    // None of the independent readers reads level 7 (dbfread and python-dbf refuse the header,
    // Perl XBase and GDAL misread the 48-byte field descriptors).
    if (level == xBaseIII && !OraclePython().empty()) {
      const TIndependentReadings readings = IndependentReadings(name);
      const std::string expected = SortedLines(lines);
      EXPECT_EQ(readings.Dbfread, expected);
      EXPECT_EQ(readings.PythonDbf, expected);
      // Perl XBase reads a level-3 memo whose two end bytes fall into two blocks (a length of
      // 511 modulo 512) on into the following blocks: a fault of that reader.
      ASSERT_FALSE(endPairSplit.empty());
      EXPECT_EQ(WithoutRecords(readings.PerlXBase, endPairSplit), WithoutRecords(expected, endPairSplit));
    }
  }
}

// A process killed in the middle of its appends leaves every earlier record as it was.
TEST(TableSharing, KilledWriterLeavesEarlierRecordsIntact) {
  TTempFolder folder;
  const std::string name = folder.File("killed.dbf");
  CreateTable(name, xBaseIV, {{"SEQ", {ftInteger, 0}}, {"TEXT", {ftString, 40}}});
  auto textFor = [](std::int32_t seq) { return "record " + std::to_string(seq) + std::string(static_cast<std::size_t>(seq % 20), '#'); };
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TDbfFile table;
    OpenTable(table, name, pfReadWriteOpen);
    std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
    for (std::int32_t seq = 1;; ++seq) {
      table.InitRecord(record.data());
      const std::string text = textFor(seq);
      table.SetFieldData(0, ftInteger, &seq, record.data(), true);
      table.SetFieldData(1, ftString, text.c_str(), record.data(), true);
      table.Insert(record.data());
    }
  }
  const std::size_t headerSize = 32 + 2 * 32 + 1;
  const std::size_t recordSize = 1 + 9 + 40;
  while (ReadFileBytes(name).size() < headerSize + 300 * recordSize) os::SleepMs(1);
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));

  TDbfFile table;
  ASSERT_NO_THROW(OpenTable(table, name, pfReadWriteOpen));
  ASSERT_GE(table.RecordCount(), 300);
  std::vector<std::uint8_t> record(recordSize);
  for (std::int32_t recNo = 1; recNo <= table.RecordCount(); ++recNo) {
    ASSERT_EQ(table.ReadRecord(recNo, record.data()), static_cast<std::int32_t>(recordSize));
    std::int32_t seq = 0;
    char text[41] = {};
    table.GetFieldData(0, ftInteger, record.data(), &seq, true);
    table.GetFieldData(1, ftString, record.data(), text, true);
    ASSERT_EQ(seq, recNo);
    ASSERT_EQ(std::string(text), textFor(recNo)) << recNo;
  }
  // The append the kill cut short may have left its record behind the counted ones, never more.
  table.Close();
  std::vector<std::string> damage;
  CheckTableFiles(name, damage);
  const std::vector<std::uint8_t> bytes = ReadFileBytes(name);
  const std::size_t counted = ReadLE32(bytes.data() + 4);
  if (!damage.empty()) {
    EXPECT_LE(bytes.size(), headerSize + (counted + 1) * recordSize) << damage.front();
  }
  // The next append goes over it, and nothing else is left.
  OpenTable(table, name, pfReadWriteOpen);
  table.InitRecord(record.data());
  const std::int32_t next = static_cast<std::int32_t>(counted) + 1;
  table.SetFieldData(0, ftInteger, &next, record.data(), true);
  table.SetFieldData(1, ftString, textFor(next).c_str(), record.data(), true);
  EXPECT_EQ(table.Insert(record.data()), next);
  table.Close();
  damage.clear();
  CheckTableFiles(name, damage);
  EXPECT_TRUE(damage.empty()) << damage.front();
}
