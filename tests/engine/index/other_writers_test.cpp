// Index files as other dBase programs write and change them: full branch nodes, the dBase III NDX
// header, numbers encoded by other rules, another language driver in the MDX header, tags whose
// expression this engine cannot compute, date tags, and tags built anew over an existing one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "engine/index/cdx_layout.h"
#include "engine/index/index_check.h"
#include "engine/index/index_cursor.h"
#include "engine/index/index_file.h"
#include "engine/index/index_layout.h"
#include "engine/index/table_indexes.h"
#include "engine/index/table_restructure.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/byte_order.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/index/many_times_linked_ndx.h"
#include "tests/engine/table/table_test_support.h"

namespace {

// The library's listed faults (see the fixture README).
bool KnownWriterFault(const std::string& Problem) {
  // Faults are recognised by the wording of the check's messages, and tag and kind must both fit:
  // a BETRAG key that differs, or a FIRMA entry out of order, still counts as unknown. A change of
  // those messages has to be followed here.
  return (Problem.find("BETRAG: ") != std::string::npos && Problem.find("out of order") != std::string::npos) ||
         (Problem.find("FIRMA: record ") != std::string::npos && Problem.find("key differs") != std::string::npos);
}

std::vector<std::string> UnknownProblems(TDbfFile& Table) {
  std::vector<std::string> unknown;
  for (const std::string& problem : CheckIndexes(Table))
    if (!KnownWriterFault(problem)) unknown.push_back(problem);
  return unknown;
}

// The key of the current entry, as bytes.
std::string CurrentKeyBytes(TIndexFile& File) {
  // Taken by KeyLen and not up to a zero byte, because numeric keys are binary and may contain
  // zeros.
  return std::string(reinterpret_cast<const char*>(File.CurrentKey()), static_cast<std::size_t>(File.KeyLen()));
}

// A dBase IV table NAME C12, NUM N8, DAY D8 in its own folder, with the index engine's opener.
struct TSmallTable {
  // The order of declaration matters: Name is built from Folder, and Table is destroyed before the
  // folder that holds its files.
  TTempFolder Folder;
  TDbfFile Table;
  std::string Name;
  explicit TSmallTable(std::uint8_t Language = 0x57) : Name(Folder.File("T.DBF")) {
    WriteFileBytes(Name, TableBytes(0x03, Language, {{"NAME", 'C', 12}, {"NUM", 'N', 8}, {"DAY", 'D', 8}}, {}));
    Reopen();
  }
  // The constructor calls this too, when no table is open yet. The opener is set before every
  // opening, so that the table's MDX is opened along with it.
  void Reopen() {
    Table.Close();
    Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(Table, Name, pfExclusiveOpen);
  }
  // Byte 0 is the deletion flag, NAME fills bytes 1 to 12, NUM 13 to 20 right-aligned, DAY 21 to
  // 28. Longer text is cut to its field, and an empty Day leaves the date blank. The size comes
  // from Table, which tests also ask after closing it, so RecordSize has to outlast Close.
  std::vector<std::uint8_t> Record(const std::string& Text, int Number, const std::string& Day = "") {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()), ' ');
    std::memcpy(record.data() + 1, Text.data(), std::min<std::size_t>(Text.size(), 12));
    char digits[16];
    std::snprintf(digits, sizeof digits, "%8d", Number);
    std::memcpy(record.data() + 13, digits, 8);
    std::memcpy(record.data() + 21, Day.data(), std::min<std::size_t>(Day.size(), 8));
    return record;
  }
  std::int32_t Append(const std::string& Text, int Number, const std::string& Day = "") {
    std::vector<std::uint8_t> record = Record(Text, Number, Day);
    return Table.Insert(record.data());
  }
};

}  // namespace

TEST(OtherWriters, FullBranchesWalkSearchAndRangeAsTheirWriterOrdersThem) {
  TFixtureCopy files({"CUST.DBF", "CUST.MDX", "CUST3.DBF", "NAME.NDX", "BETRAG.NDX"}, "CUST.DBF");
  TIndexFile* mdx = GetIndexFile(files.Table, "FIRMA");
  ASSERT_NE(mdx, nullptr);
  TDbfFile ndxTable;
  OpenTable(ndxTable, files.Folder.File("CUST3.DBF"), pfExclusiveOpen);
  TIndexFile* ndx = OpenIndex(ndxTable, "NAME.NDX", "", {}, false);
  ASSERT_NE(ndx, nullptr);
  // FIRMA's root and a branch of NAME.NDX are full; the others lead to them through search too.
  for (auto [file, tag, walk] : {std::tuple{mdx, "FIRMA", "walk-CUST.MDX-FIRMA.txt"}, {mdx, "PLZ", "walk-CUST.MDX-PLZ.txt"},
                                 {ndx, "NAME", "walk-NAME.NDX.txt"}}) {
    file->SetIndexName(tag);
    const std::vector<std::int32_t> expected = WalkFile(walk);
    // Has to hold before going on: the steps below pair the i-th key with the i-th expected
    // record.
    ASSERT_EQ(WalkTag(*file), expected) << tag;
    EXPECT_EQ(WalkTagBackwards(*file), Reversed(expected)) << tag;
    std::vector<std::string> keys;
    // First stands before the first entry here, and the first Next reaches it. Reading a key ahead
    // of that Next would shift all keys against the expected records.
    file->First();
    while (file->Next()) keys.push_back(CurrentKeyBytes(*file));
    // Every key is found at its first entry.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      // A search lands on the first of equal keys, so only that entry has a record number to
      // compare with.
      if (i > 0 && keys[i] == keys[i - 1]) continue;
      ASSERT_TRUE(file->SearchKey(reinterpret_cast<const std::uint8_t*>(keys[i].data()), stEqual)) << tag << " " << i;
      EXPECT_EQ(file->PhysicalRecNo(), expected[i]) << tag << " " << i;
    }
    // A range from the 100th key to the 250th reaches exactly the entries between them.
    std::size_t from = 100, to = 250;
    while (from > 0 && keys[from - 1] == keys[from]) --from;
    while (to + 1 < keys.size() && keys[to + 1] == keys[to]) ++to;
    // The bounds are keys and not positions, so every equal of either bound belongs to the range.
    // Were entries 99 and 100 equal, from would be 99 and the expected walk would begin there.
    file->SetRange(reinterpret_cast<const std::uint8_t*>(keys[100].data()),
                   reinterpret_cast<const std::uint8_t*>(keys[250].data()));
    EXPECT_EQ(WalkTag(*file), std::vector<std::int32_t>(expected.begin() + static_cast<std::ptrdiff_t>(from),
                                                         expected.begin() + static_cast<std::ptrdiff_t>(to) + 1))
        << tag;
    // FIRMA and PLZ are walked through the same file object, so the range must be gone before the
    // next tag.
    file->CancelRange();
  }
}

TEST(OtherWriters, ChangesOfFullBranchTreesKeepThemSoundForPerlAndInRecordOrder) {
  TFixtureCopy files({"CUST.DBF", "CUST.MDX"}, "CUST.DBF");
  TIndexFile* mdx = GetIndexFile(files.Table, "FIRMA");
  ASSERT_NE(mdx, nullptr);
  TDbfFile& table = files.Table;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  // Appends with every key again, so that the full root splits; then edits onto existing keys
  // (an older record joins equal keys of later ones) and deletions.
  for (std::int32_t source = 1; source <= 350; source += 2) {
    table.ReadRecord(source, record.data());
    // A copy of a deleted record would otherwise be appended as deleted.
    record[0] = ' ';
    table.Insert(record.data());
  }
  std::vector<std::uint8_t> other(record.size());
  for (std::int32_t recNo = 3; recNo <= 500; recNo += 7) {
    table.ReadRecord(recNo + 1, other.data());
    EditRecord(table, recNo, other);
  }
  for (std::int32_t recNo = 5; recNo <= 525; recNo += 11) SetRecordDeleted(table, recNo, true);
  EXPECT_EQ(UnknownProblems(table), std::vector<std::string>{});
  table.Close();
  // Walking a table opened anew shows what was really stored and not what the first one still held
  // in memory. The index pointer belonged to the closed table, so it is fetched again.
  TDbfFile reopened;
  reopened.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(reopened, files.Folder.File("CUST.DBF"), pfExclusiveOpen);
  mdx = GetIndexFile(reopened, "FIRMA");
  for (const std::string tag : {"KUNDENNR", "NAME", "FIRMA", "PLZ", "BETRAG", "DATUM"}) {
    mdx->SetIndexName(tag);
    const std::vector<std::int32_t> ours = WalkTag(*mdx);
    // 350 records and the 175 copies of the odd ones. The deletions only set flags, so deleted
    // records keep their entries.
    EXPECT_EQ(ours.size(), 525u) << tag;
    EXPECT_EQ(PerlWalk(files.Folder.File("CUST.MDX"), tag), ours) << tag;
    // Equal keys stand in record order, as dBase programs look them up.
    mdx->First();
    // The empty start matches no key, since CurrentKeyBytes returns KeyLen bytes; the first entry
    // is therefore not compared.
    std::string previousKey;
    std::int32_t previousRecNo = 0;
    while (mdx->Next()) {
      const std::string key = CurrentKeyBytes(*mdx);
      if (key == previousKey) {
        EXPECT_LT(previousRecNo, mdx->PhysicalRecNo()) << tag;
      }
      previousKey = key;
      previousRecNo = mdx->PhysicalRecNo();
    }
  }
}

TEST(OtherWriters, ChangesOfAThreeLevelNdxWithAFullBranchKeepItSound) {
  TFixtureCopy files({"CUST3.DBF", "NAME.NDX", "BETRAG.NDX"}, "CUST3.DBF");
  for (const std::string name : {"NAME.NDX", "BETRAG.NDX"}) ASSERT_NE(OpenIndex(files.Table, name, "", {}, false), nullptr);
  TDbfFile& table = files.Table;
  std::vector<std::uint8_t> record(static_cast<std::size_t>(table.RecordSize()));
  // Copies run from the last record to the first, so the new, higher record numbers meet the keys
  // in the reverse order of their originals. 350, 347 and so on down to 2 are 117 copies, which
  // makes the 467 entries expected below.
  for (std::int32_t source = 350; source >= 1; source -= 3) {
    table.ReadRecord(source, record.data());
    table.Insert(record.data());
  }
  for (std::int32_t recNo = 2; recNo <= 450; recNo += 5) {
    table.ReadRecord(recNo + 2, record.data());
    EditRecord(table, recNo, record);
  }
  EXPECT_EQ(UnknownProblems(table), std::vector<std::string>{});
  for (const std::string name : {"NAME.NDX", "BETRAG.NDX"}) {
    TIndexFile* ndx = GetIndexFile(table, name);
    EXPECT_EQ(WalkTag(*ndx).size(), 467u) << name;
    // PerlWalk reads the file itself while the table is still open, so table and index have to be
    // written out first.
    table.Flush();
    ndx->Flush();
    EXPECT_EQ(PerlWalk(files.Folder.File(name), ""), WalkTag(*ndx)) << name;
  }
}

TEST(OtherWriters, NdxOrdersAreFoundByTheNameTheyAreListedUnder) {
  TFixtureCopy files({"CUST3.DBF", "NAME.NDX"}, "CUST3.DBF");
  TIndexFile* ndx = OpenIndex(files.Table, files.Folder.File("NAME.NDX"), "", {}, false);
  ASSERT_NE(ndx, nullptr);
  EXPECT_EQ(ndx->TagName(0), "NAME");
  // Upper and lower case do not matter and the extension may be left out, but the start of a name,
  // such as NAM, is not enough.
  for (const std::string name : {"NAME", "name", "NAME.NDX", "Name.ndx"}) EXPECT_EQ(GetIndexFile(files.Table, name), ndx) << name;
  EXPECT_EQ(GetIndexFile(files.Table, "NAM"), nullptr);
}

TEST(OtherWriters, TheDbaseThreeNdxHeaderIsReadAndOurHeadersServeBothKindsOfReader) {
  TSmallTable t;
  // 37 and 120 have no common factor, so the 120 names are all different and the unique order
  // holds every record at first.
  for (int i = 0; i < 120; ++i) t.Append(Key((i * 37) % 120), (i * 53) % 97 - 40, "2001010" + std::to_string(i % 9 + 1));
  struct TCase {
    const char* File;
    const char* Expression;
    char Letter;
    std::uint16_t Word;
    bool Unique;
  };
  const std::vector<TCase> cases = {{"C.NDX", "NAME", 'C', 0, false},
                                    {"N.NDX", "NUM", 'F', 1, false},
                                    {"D.NDX", "DAY", 'D', 1, false},
                                    {"U.NDX", "NAME", 'C', 0, true}};
  std::vector<std::vector<std::int32_t>> walks;
  for (const TCase& c : cases) {
    TIndexOptions options;
    if (c.Unique) options.Include(ixUnique);
    TIndexFile* file = OpenIndex(t.Table, c.File, c.Expression, options, true);
    ASSERT_NE(file, nullptr) << c.File;
    // Kept from before the headers are altered; the files read with the dBase III header must walk
    // the same.
    walks.push_back(WalkTag(*file));
  }
  // Closed before the files are patched, so that no later write of the open indexes can cover the
  // patched headers.
  t.Table.Close();
  for (const TCase& c : cases) {
    std::vector<std::uint8_t> bytes = ReadFileBytes(t.Folder.File(c.File));
    // Xbase64 reads byte 9, dBase III the word at 16.
    EXPECT_EQ(bytes[tag_header::kKeyType], static_cast<std::uint8_t>(c.Letter)) << c.File;
    EXPECT_EQ(ReadLE16(bytes.data() + tag_header::kNumeric), c.Word) << c.File;
    // Now as dBase III writes it: no letter, no flags, a unique order marked in byte 23 alone.
    std::memset(bytes.data() + tag_header::kFlags, 0, 4);
    WriteFileBytes(t.Folder.File(c.File), bytes);
  }
  // Shared, as dbftool appends: every change reads the header again.
  TDbfFile table;
  OpenTable(table, t.Name, pfReadWriteOpen);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    TIndexFile* file = OpenIndex(table, cases[i].File, "", {}, false);
    ASSERT_NE(file, nullptr) << cases[i].File;
    EXPECT_EQ(file->KeyType(), cases[i].Letter) << cases[i].File;
    EXPECT_EQ(file->UniqueMode(), cases[i].Unique ? iuUnique : iuNormal) << cases[i].File;
    EXPECT_EQ(WalkTag(*file), walks[i]) << cases[i].File;
  }
  // The names are Key(0), Key(3) and so on up to Key(177). Those below 120 are the 40 repeats; the
  // other 20 bring the unique order from 120 to 140 entries.
  for (int i = 0; i < 60; ++i) {
    std::vector<std::uint8_t> record = t.Record(Key(i * 3), i - 30, "1999123" + std::to_string(i % 2));
    table.Insert(record.data());
  }
  EXPECT_EQ(CheckIndexes(table), std::vector<std::string>{});
  table.Flush();
  for (const TCase& c : cases) {
    TIndexFile* file = GetIndexFile(table, c.File);
    // The first change wrote the letter for readers of byte 9.
    EXPECT_EQ(ReadFileBytes(t.Folder.File(c.File))[tag_header::kKeyType], static_cast<std::uint8_t>(c.Letter)) << c.File;
    // 60 more records, of whose keys 40 a unique order holds already.
    EXPECT_EQ(WalkTag(*file).size(), c.Unique ? 140u : 180u) << c.File;
    file->Flush();
    EXPECT_EQ(PerlWalk(t.Folder.File(c.File), ""), WalkTag(*file)) << c.File;
  }
  table.Close();
  // A byte 9 that is no key type, with the word beyond 0 and 1, is damage.
  std::vector<std::uint8_t> bytes = ReadFileBytes(t.Folder.File("C.NDX"));
  // A zero letter was accepted above because the word was 0 or 1 and still told the key's type.
  // With 7 in the word neither place tells it.
  WriteLE16(bytes.data() + tag_header::kNumeric, 7);
  bytes[tag_header::kKeyType] = 0;
  WriteFileBytes(t.Folder.File("C.NDX"), bytes);
  TDbfFile damaged;
  OpenTable(damaged, t.Name, pfExclusiveOpen);
  EXPECT_THROW(OpenIndex(damaged, "C.NDX", "", {}, false), EDbfError);
}

TEST(OtherWriters, CheckComparesNumbersByValueNotByTheirDigitCountByte) {
  TSmallTable t;
  for (int i = 0; i < 50; ++i) t.Append(Key(i), i * 100 - 2000);
  ASSERT_NE(OpenIndex(t.Table, "NUM", "NUM", {}, true), nullptr);
  t.Table.Close();
  // Another writer's byte 1 (digits x 4 + 1, trailing zeros counted) in every leaf entry.
  std::vector<std::uint8_t> bytes = ReadFileBytes(t.Folder.File("T.MDX"));
  const std::int32_t entrySize = 16;
  // Walks the 1024-byte blocks and treats each as a node: a count, then from byte 8 entries of a
  // 4-byte record number and a 12-byte key. 63 entries are the most that fit, (1024 - 8) / 16, so
  // a block with a greater count is left alone. A key starting with 0x37 stands for 3 digits and
  // gets 3 * 4 + 1 = 13 in its second byte, whose top bit stays as it was.
  for (std::size_t block = 2048; block + 1024 <= bytes.size(); block += 1024) {
    const std::int32_t count = ReadLE16(bytes.data() + block);
    for (std::int32_t i = 0; i < count && count <= 63; ++i) {
      std::uint8_t* key = bytes.data() + block + 8 + i * entrySize + 4;
      if (key[0] >= 0x34 && key[0] < 0x40) key[1] = static_cast<std::uint8_t>(((key[0] - 0x34) * 4 + 1) | (key[1] & 0x80));
    }
  }
  WriteFileBytes(t.Folder.File("T.MDX"), bytes);
  t.Reopen();
  EXPECT_EQ(CheckIndexes(t.Table), std::vector<std::string>{});
  // Such keys are found and moved; a key that differs in value is reported.
  EditRecord(t.Table, 7, t.Record(Key(7), 123456));
  EXPECT_EQ(CheckIndexes(t.Table), std::vector<std::string>{});
  std::vector<std::uint8_t> record = t.Record(Key(8), 0);
  // WriteRecord leaves the indexes alone, unlike EditRecord. The entry of record 8 still holds 7 *
  // 100 - 2000 = -1300 while the record now says 0.
  t.Table.WriteRecord(8, record.data());
  const std::vector<std::string> problems = CheckIndexes(t.Table);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("record 8: key differs"), std::string::npos) << problems[0];
}

TEST(OtherWriters, AnMdxOfAnotherLanguageDriverIsReadAndKeptInItsOwnOrder) {
  // Built under the West-European table (a before A before b), then the table's byte names plain
  // byte order: the file's trees stay in the order the file names.
  TSmallTable t(0x58);
  for (const char* name : {"b", "A", "a", "B", "c"}) t.Append(name, 1);
  ASSERT_NE(OpenIndex(t.Table, "NAME", "NAME", {}, true), nullptr);
  t.Table.Close();
  std::vector<std::uint8_t> table = ReadFileBytes(t.Name);
  // Byte 29 of the table header names the language driver. Only the table is changed; the MDX
  // still names the driver it was built under.
  table[29] = 0x57;
  WriteFileBytes(t.Name, table);
  t.Reopen();
  TIndexFile* mdx = GetIndexFile(t.Table, "NAME");
  ASSERT_NE(mdx, nullptr);
  mdx->SetIndexName("NAME");
  // Records in the order a, A, b, B, c. Plain byte order would put both capitals first and give 2,
  // 4, 3, 1, 5.
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{3, 2, 1, 4, 5}));
  t.Append("Ab", 2);
  t.Append("C", 3);
  EXPECT_EQ(WalkTag(*mdx), (std::vector<std::int32_t>{3, 2, 6, 1, 4, 5, 7}));
  EXPECT_EQ(CheckIndexes(t.Table), std::vector<std::string>{});

  // A program that asks for reading only is refused every change, before anything changes.
  t.Table.Close();
  // Set while the table is closed, because the question of the differing language comes up during
  // the opening. The answer lets the MDX open for reading only.
  t.Table.SetOnLocaleError([](TLocaleError, TLocaleSolution& Solution) { Solution = lsNoEdit; });
  OpenTable(t.Table, t.Name, pfExclusiveOpen);
  mdx = GetIndexFile(t.Table, "NAME");
  ASSERT_NE(mdx, nullptr);
  mdx->SetIndexName("NAME");
  std::vector<std::uint8_t> record = t.Record("d", 4);
  try {
    t.Table.Insert(record.data());
    FAIL() << "an append into a read-only index";
  } catch (const EDbfError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot be kept current"), std::string::npos) << error.what();
  }
  // The append was refused before the table grew: five records from the start and the two added
  // above.
  EXPECT_EQ(t.Table.RecordCount(), 7);
  EXPECT_THROW(EditRecord(t.Table, 1, t.Record("z", 1)), EDbfError);
  t.Table.ReadRecord(1, record.data());
  EXPECT_EQ(record[1], 'b');
  EXPECT_EQ(WalkTag(*mdx).size(), 7u);
}

TEST(OtherWriters, ATagWhoseExpressionCannotBeComputedIsReadAndRefusesChangesThatNeedIt) {
  TSmallTable t;
  for (int i = 0; i < 40; ++i) t.Append(Key((i * 7) % 40), i);
  ASSERT_NE(OpenIndex(t.Table, "NUM", "NUM", {}, true), nullptr);
  ASSERT_NE(OpenIndex(t.Table, "ODD", "NAME", {}, true), nullptr);
  const std::vector<std::int32_t> walk = [&] {
    TIndexFile* mdx = GetIndexFile(t.Table, "ODD");
    mdx->SetIndexName("ODD");
    return WalkTag(*mdx);
  }();
  t.Table.Close();
  // ODD's expression becomes a function no dBase engine of ours knows.
  std::vector<std::uint8_t> bytes = ReadFileBytes(t.Folder.File("T.MDX"));
  // ODD was added second, so its entry in the tag table is the second one, at 544 + 32. The entry
  // begins with the number of the tag's header page, counted in units of 512 bytes.
  const std::int32_t headerPage = static_cast<std::int32_t>(ReadLE32(bytes.data() + 544 + 32));
  const char expression[] = "QZXNOPE(NAME)";
  // sizeof takes the closing zero along, so nothing of the old expression can remain behind the
  // new one.
  std::memcpy(bytes.data() + headerPage * 512 + tag_header::kExpression, expression, sizeof expression);
  WriteFileBytes(t.Folder.File("T.MDX"), bytes);
  t.Reopen();
  TIndexFile* mdx = GetIndexFile(t.Table, "ODD");
  ASSERT_NE(mdx, nullptr);
  mdx->SetIndexName("ODD");
  EXPECT_FALSE(mdx->ExpressionComputable());
  EXPECT_EQ(mdx->Expression(), "QZXNOPE(NAME)");
  // Walking needs only the stored keys, so the tag still reads as it did before its expression was
  // changed.
  EXPECT_EQ(WalkTag(*mdx), walk);
  // The record's key cannot be computed, so its entry has to be found without one.
  EXPECT_TRUE(mdx->SetPhysicalRecNo(17));
  EXPECT_EQ(mdx->PhysicalRecNo(), 17);

  const std::vector<std::uint8_t> before = ReadFileBytes(t.Folder.File("T.MDX"));
  // Runs a change that must fail with a message naming both the tag and its expression, so the
  // user can tell which index stands in the way. A change that goes through is recorded as a
  // failure, and the remaining ones are still tried.
  auto refused = [&](const std::function<void()>& Change) {
    try {
      Change();
      ADD_FAILURE() << "a change that needs the key went through";
    } catch (const EDbfError& error) {
      EXPECT_NE(std::string(error.what()).find("\"ODD\""), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find("QZXNOPE(NAME)"), std::string::npos) << error.what();
    }
  };
  refused([&] { t.Append("NEW", 1); });
  refused([&] { EditRecord(t.Table, 3, t.Record("OTHER", 3)); });
  refused([&] { t.Table.RegenerateIndexes(); });
  refused([&] { t.Table.Zap(); });
  refused([&] { RestructureTable(t.Table, nullptr, true, {}); });
  // Neither the append nor the emptying left a trace. Record 3 still has its first name, Key(14)
  // from i = 2, so the edit did not reach the table either.
  EXPECT_EQ(t.Table.RecordCount(), 40);
  std::vector<std::uint8_t> record(static_cast<std::size_t>(t.Table.RecordSize()));
  t.Table.ReadRecord(3, record.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data()) + 1, 6), Key(14));
  // A deletion flag changes no key of a tag that is not distinct.
  SetRecordDeleted(t.Table, 5, true);
  t.Table.Flush();
  // The bytes were taken before the refused changes, so this shows that none of them, nor the
  // deletion flag, altered the MDX.
  EXPECT_EQ(ReadFileBytes(t.Folder.File("T.MDX")), before);
  const std::vector<std::string> problems = CheckIndexes(t.Table);
  // The other tag, NUM, is sound; the one problem is that ODD cannot be checked.
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("ODD"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find("QZXNOPE(NAME)"), std::string::npos) << problems[0];
}

TEST(OtherWriters, DateTagsAreCreatedWalkedAndKeptInBothFormats) {
  TSmallTable t;
  const std::vector<std::string> days = {"20010102", "", "19991231", "20240229", "19000101", "20010101"};
  for (std::size_t i = 0; i < days.size(); ++i) t.Append(Key(static_cast<int>(i)), 1, days[i]);
  TIndexFile* mdx = OpenIndex(t.Table, "DAY", "DAY", {}, true);
  TIndexFile* ndx = OpenIndex(t.Table, "DAY.NDX", "DAY", {}, true);
  ASSERT_NE(mdx, nullptr);
  ASSERT_NE(ndx, nullptr);
  mdx->SetIndexName("DAY");
  for (TIndexFile* file : {mdx, ndx}) {
    EXPECT_EQ(file->KeyType(), 'D');
    EXPECT_EQ(file->KeyLen(), 8);
    // Blank dates sort after every date, as other writers keep them.
    EXPECT_EQ(WalkTag(*file), (std::vector<std::int32_t>{5, 3, 6, 1, 4, 2}));
  }
  // A date given as text or as a date-time value finds its record through either file.
  for (TIndexFile* file : {mdx, ndx}) {
    TIndexCursor cursor(file);
    char key[kKeyBufferSize + 1] = {};
    for (const TKeyValue& value : {TKeyValue(std::string("2001-01-01")), TKeyValue(std::string("20010101"))}) {
      // Date keys are eight-byte numbers in both formats, which is why text comes back as etFloat.
      // The buffer then holds the binary key that SearchKey expects.
      EXPECT_EQ(cursor.VariantToBuffer(value, key), etFloat);
      ASSERT_TRUE(file->SearchKey(reinterpret_cast<const std::uint8_t*>(key), stEqual));
      EXPECT_EQ(file->PhysicalRecNo(), 6);
    }
    cursor.VariantToBuffer(TKeyValue(*TextToDateTime("1999-12-31", false)), key);
    ASSERT_TRUE(file->SearchKey(reinterpret_cast<const std::uint8_t*>(key), stEqual));
    EXPECT_EQ(file->PhysicalRecNo(), 3);
  }
  // Record 7 comes between 1999 and 2001. Record 5 moves from the first place to the last date,
  // yet stays ahead of the blank one.
  t.Append(Key(9), 1, "20000101");
  EditRecord(t.Table, 5, t.Record(Key(5), 1, "20300101"));
  for (TIndexFile* file : {mdx, ndx}) EXPECT_EQ(WalkTag(*file), (std::vector<std::int32_t>{3, 7, 6, 1, 4, 5, 2}));
  EXPECT_EQ(CheckIndexes(t.Table), std::vector<std::string>{});
  t.Table.Flush();
  for (TIndexFile* file : {mdx, ndx}) file->Flush();
  EXPECT_EQ(PerlWalk(t.Folder.File("T.MDX"), "DAY"), WalkTag(*mdx));
  EXPECT_EQ(PerlWalk(t.Folder.File("DAY.NDX"), ""), WalkTag(*ndx));
}

TEST(OtherWriters, ATagBuiltAnewOverAnExistingOneReplacesItOnlyOnceBuilt) {
  TSmallTable t;
  // Names fall while numbers rise: record 1 has Key(30) and record 30 has Key(1). Which record a
  // walk begins with therefore tells whether T2 is ordered by NAME or by NUM.
  for (int i = 0; i < 30; ++i) t.Append(Key(30 - i), i);
  ASSERT_NE(OpenIndex(t.Table, "T1", "NAME", {}, true), nullptr);
  ASSERT_NE(OpenIndex(t.Table, "T2", "NUM", {}, true), nullptr);
  std::vector<std::uint8_t> logical;
  // A logical key is refused: the old tag stays, with its entries and the table's flag.
  EXPECT_THROW(OpenIndex(t.Table, "T2", "NUM > 3", {}, true), EDbfError);
  // An expression that does not compile is refused in the same way, before T2 is touched.
  EXPECT_THROW(OpenIndex(t.Table, "T2", "NOSUCHFIELD", {}, true), EDbfError);
  // Opened again so that the checks read the tags from the file and not the state left in memory.
  t.Reopen();
  TIndexFile* mdx = GetIndexFile(t.Table, "T2");
  ASSERT_NE(mdx, nullptr);
  EXPECT_EQ(mdx->TagCount(), 2);
  mdx->SetIndexName("T2");
  EXPECT_EQ(mdx->Expression(), "NUM");
  EXPECT_EQ(WalkTag(*mdx).size(), 30u);
  EXPECT_TRUE(t.Table.MdxFlag());
  // A sound expression replaces it under the same name.
  ASSERT_NE(OpenIndex(t.Table, "t2", "NAME", {}, true), nullptr);
  t.Reopen();
  mdx = GetIndexFile(t.Table, "T2");
  ASSERT_NE(mdx, nullptr);
  // Still two: t2 names the existing T2 whatever the case of its letters, so the tag is replaced
  // and no third one is added.
  EXPECT_EQ(mdx->TagCount(), 2);
  EXPECT_EQ(mdx->IndexOf("T2") >= 0, true);
  mdx->SetIndexName("T2");
  EXPECT_EQ(mdx->Expression(), "NAME");
  EXPECT_EQ(WalkTag(*mdx).front(), 30);
  EXPECT_EQ(CheckIndexes(t.Table), std::vector<std::string>{});
}

// A FoxPro table never opens an MDX: a tag goes into its structural CDX, an MDX is refused.
TEST(OtherWriters, AFoxProTableGetsNoMdxTag) {
  TTempFolder folder;
  const std::string name = folder.File("F.DBF");
  WriteFileBytes(name, TableBytes(0x02, 0x03, {{"NAME", 'C', 12}}, {"A", "B"}));
  TDbfFile table;
  table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(table, name, pfExclusiveOpen);
  ASSERT_EQ(table.DbfVersion(), xFoxPro);
  EXPECT_THROW(OpenIndex(table, "F.mdx", "NAME", {}, true), EDbfError);
  // Byte 28 of the table header flags an index that belongs to the table. The refused MDX must
  // leave it at 0; the CDX created below sets it to 1.
  EXPECT_EQ(ReadFileBytes(name)[28], 0);
  TIndexFile* cdx = OpenIndex(table, "NAME", "NAME", {}, true);
  ASSERT_NE(cdx, nullptr);
  EXPECT_TRUE(IsCdxFileName(cdx->FileName()));
  EXPECT_EQ(cdx, table.MdxFile());
  table.Close();
  // Both spellings are tried, since they are different files where the file system tells upper
  // from lower case.
  EXPECT_FALSE(std::filesystem::exists(folder.File("F.mdx")) || std::filesystem::exists(folder.File("F.MDX")));
  EXPECT_EQ(ReadFileBytes(name)[28], 1);
}

TEST(OtherWriters, AWritersTreeOfTagNamesStaysTrueWhenTagsComeAndGo) {
  TFixtureCopy files({"CUST.DBF", "CUST.MDX"}, "CUST.DBF");
  ASSERT_NE(OpenIndex(files.Table, "AAA", "PLZ+NAME", {}, true), nullptr);
  ASSERT_NE(OpenIndex(files.Table, "ZZZ", "PLZ", {}, true), nullptr);
  ASSERT_TRUE(DeleteIndex(files.Table, "NAME"));
  // PLZ exists already, so this builds it anew under its name and the count stays. Seven tags, two
  // more and one deleted give the eight expected at the end.
  ASSERT_NE(OpenIndex(files.Table, "PLZ", "NAME", {}, true), nullptr);
  files.Table.Close();
  // The library's layout: left and right child at entry bytes 16 and 17, parent at 18, slots
  // counted from 1; walked in order, the tree gives every tag once, by name.
  const std::vector<std::uint8_t> bytes = ReadFileBytes(files.Folder.File("CUST.MDX"));
  const int count = ReadLE16(bytes.data() + 28);
  auto entry = [&](int slot) { return bytes.data() + 544 + 32 * (slot - 1); };
  auto name = [&](int slot) { return std::string(reinterpret_cast<const char*>(entry(slot) + 4)); };
  std::vector<std::string> inOrder;
  // Visits the left child, the tag itself, then the right child, and checks on the way that each
  // entry names the slot it was reached from. A child of 0 is none; the root is slot 1 with parent
  // 0. The limit of 50 names stops a walk that keeps collecting them.
  std::function<void(int, int)> walk = [&](int slot, int parent) {
    if (slot == 0 || inOrder.size() > 50) return;
    EXPECT_EQ(entry(slot)[18], parent) << name(slot);
    walk(entry(slot)[16], slot);
    inOrder.push_back(name(slot));
    walk(entry(slot)[17], slot);
  };
  walk(1, 0);
  EXPECT_EQ(inOrder, (std::vector<std::string>{"AAA", "BETRAG", "DATUM", "FIRMA", "KUNDENNR", "NAME_U", "PLZ", "ZZZ"}));
  EXPECT_EQ(count, 8);
}

TEST(OtherWriters, ASearchThroughATagWhoseNodesAreLinkedInManyTimesEndsAsDamage) {
  TSmallTable t;
  t.Append(Key(3), 1);
  // The leaf holds another key than the record's.
  WriteFileBytes(t.Folder.File("LOOP.NDX"), ManyTimesLinkedNdx(Key(1)));
  ASSERT_NE(OpenIndex(t.Table, "LOOP.NDX", "", {}, false), nullptr);
  // Opening the file raised nothing; the damage shows when the edit looks for the entry of the old
  // key, Key(3). The tree does not hold it, so the search would go on through the nodes linked in
  // again and again, and it has to end in an error instead.
  EXPECT_THROW(EditRecord(t.Table, 1, t.Record(Key(5), 1)), EDbfError);
}

TEST(OtherWriters, AWalkThroughATagWhoseNodesAreLinkedInManyTimesEndsAsDamageEitherWay) {
  TSmallTable t;
  t.Append(Key(1), 1);
  t.Append(Key(2), 2);
  WriteFileBytes(t.Folder.File("LOOP.NDX"), ManyTimesLinkedNdx(Key(1)));
  // Shared use reads the tree again between steps.
  for (const TPagedFileMode mode : {pfExclusiveOpen, pfReadWriteOpen, pfReadOnly}) {
    SCOPED_TRACE(static_cast<int>(mode));
    // Not Reopen, which always opens for exclusive use: each pass needs its own mode.
    t.Table.Close();
    t.Table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(t.Table, t.Name, mode);
    TIndexFile* ndx = OpenIndex(t.Table, "LOOP.NDX", "", {}, false);
    ASSERT_NE(ndx, nullptr);
    // The functions hold references to this pass's index, so they are run before the next pass
    // closes the table.
    const std::vector<std::pair<const char*, std::function<void()>>> walks = {
        {"forward", [&] { WalkTag(*ndx); }},
        {"back", [&] { WalkTagBackwards(*ndx); }},
        // Every entry names the same record, so one step of the cursor runs the whole way.
        {"cursor step", [&] {
           TIndexCursor cursor(ndx);
           cursor.First();
           cursor.Next();
           cursor.Next();
         }},
    };
    for (const auto& [name, walk] : walks) {
      SCOPED_TRACE(name);
      try {
        walk();
        ADD_FAILURE() << "the walk ended without an error";
      } catch (const EDbfError& error) {
        // The wording is checked so that another error, one met before the repeated nodes, does
        // not pass for this one.
        EXPECT_NE(std::string(error.what()).find("nodes linked in more than once"), std::string::npos) << error.what();
      }
    }
  }
}

TEST(OtherWriters, AnNdxOfDoublesMarkedNAsOurEarlierFilesWereGetsTheLetterXbase64Reads) {
  TSmallTable t;
  for (int i = 0; i < 20; ++i) t.Append(Key(i), 10 - i);
  ASSERT_NE(OpenIndex(t.Table, "N.NDX", "NUM", {}, true), nullptr);
  t.Table.Close();
  std::vector<std::uint8_t> bytes = ReadFileBytes(t.Folder.File("N.NDX"));
  // The letter alone is changed; the keys stay the doubles they were, and the file must still be
  // read as numbers.
  bytes[tag_header::kKeyType] = 'N';
  WriteFileBytes(t.Folder.File("N.NDX"), bytes);
  TDbfFile table;
  OpenTable(table, t.Name, pfExclusiveOpen);
  TIndexFile* ndx = OpenIndex(table, "N.NDX", "", {}, false);
  ASSERT_NE(ndx, nullptr);
  // Record 20 holds 10 - 19 = -9, the least number, so the negative keys are still sorted by
  // value.
  EXPECT_EQ(WalkTag(*ndx).front(), 20);
  std::vector<std::uint8_t> record = t.Record(Key(99), -50);
  table.Insert(record.data());
  // Closed before the header is read back, so that the letter written with the first change has
  // reached the file.
  table.Close();
  EXPECT_EQ(ReadFileBytes(t.Folder.File("N.NDX"))[tag_header::kKeyType], 'F');
}
