/*
 * Opens copies of fixture tables with their MDX and NDX indexes and compares the engine's walks
 * with record orders stored in walk files. Listed faults of the program that wrote the fixtures
 * are filtered by message text, so any other problem fails a test. The append test goes further:
 * it changes a copy, closes and reopens it, then compares each tag's walk with what Perl reads
 * from the same MDX.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "tests/engine/index/index_test_support.h"
#include "tests/engine/table/table_test_support.h"

namespace {


// The writer's listed faults: it misorders some amounts, and its UPPER leaves umlauts in lower
// case. Its amounts' keys differ from ours in their digit count byte alone, which is no fault.
bool KnownWriterFault(const std::string& Problem) {
  // A find position of 0 means the message starts with that text, so each tag is excused for its
  // own kind of fault alone: "out of order" under FIRMA still fails.
  return (Problem.rfind("BETRAG: ", 0) == 0 && Problem.find("out of order") != std::string::npos) ||
         (Problem.rfind("FIRMA: record ", 0) == 0 && Problem.find("key differs") != std::string::npos);
}

}  // namespace

TEST(IndexFixtures, EveryMdxTagWalksInTheOtherLibrariesOrder) {
  TFixtureCopy copy({"CUST.DBF", "CUST.MDX"}, "CUST.DBF");
  TIndexFile* mdx = GetIndexFile(copy.Table, "kundennr");
  ASSERT_NE(mdx, nullptr);
  ASSERT_EQ(mdx->TagCount(), 7);
  for (const std::string tag : {"KUNDENNR", "NAME", "FIRMA", "PLZ", "BETRAG", "DATUM", "NAME_U"}) {
    // Any tag name must lead to the same file object; SetIndexName then picks the tag the walks
    // follow.
    EXPECT_EQ(GetIndexFile(copy.Table, tag), mdx);
    mdx->SetIndexName(tag);
    EXPECT_EQ(WalkTag(*mdx), WalkFile("walk-CUST.MDX-" + tag + ".txt")) << tag;
    EXPECT_EQ(WalkTagBackwards(*mdx), Reversed(WalkFile("walk-CUST.MDX-" + tag + ".txt"))) << tag;
  }
}

TEST(IndexFixtures, NdxFilesWalkInTheOtherLibrariesOrder) {
  TFixtureCopy copy({"CUST3.DBF", "NAME.NDX", "BETRAG.NDX"}, "CUST3.DBF");
  for (const std::string name : {"NAME.NDX", "BETRAG.NDX"}) {
    // With an empty expression and false as the last argument, the existing NDX is opened, not
    // created.
    TIndexFile* ndx = OpenIndex(copy.Table, name, "", {}, false);
    ASSERT_NE(ndx, nullptr) << name;
    EXPECT_EQ(WalkTag(*ndx), WalkFile("walk-" + name + ".txt")) << name;
  }
}

TEST(IndexFixtures, CheckFindsOnlyTheWritersKnownFaults) {
  TFixtureCopy copy({"CUST.DBF", "CUST.MDX"}, "CUST.DBF");
  const std::vector<std::string> problems = CheckIndexFile(copy.Table, *GetIndexFile(copy.Table, "NAME"));
  // The writing library sorts the zero amount among the small positive ones.
  for (const std::string& problem : problems) EXPECT_TRUE(KnownWriterFault(problem)) << problem;
  // The loop above passes on an empty list, so this catches a check that has stopped finding
  // anything.
  EXPECT_FALSE(problems.empty());
}

TEST(IndexFixtures, AppendedRecordsKeepEveryTagInOrderForPerl) {
  TFixtureCopy copy({"CUST.DBF", "CUST.MDX"}, "CUST.DBF");
  std::vector<std::uint8_t> record(static_cast<std::size_t>(copy.Table.RecordSize()));
  for (std::int32_t source : {5, 17, 44, 97, 150, 275}) {
    copy.Table.ReadRecord(source, record.data());
    // Byte 0 is the deletion mark; a blank makes the copy a live record even if its source was
    // deleted.
    record[0] = ' ';
    copy.Table.Insert(record.data());
  }
  copy.Table.Close();
  TDbfFile reopened;
  reopened.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(reopened, copy.Folder.File("CUST.DBF"), pfExclusiveOpen);
  TIndexFile* mdx = GetIndexFile(reopened, "NAME");
  for (const std::string& problem : CheckIndexFile(reopened, *mdx)) EXPECT_TRUE(KnownWriterFault(problem)) << problem;
  for (const std::string tag : {"KUNDENNR", "NAME", "FIRMA", "PLZ", "BETRAG", "DATUM", "NAME_U"}) {
    mdx->SetIndexName(tag);
    const std::vector<std::int32_t> ours = WalkTag(*mdx);
    // Six copies bring the other tags from 350 entries to 356, while NAME_U must keep its stored
    // count.
    EXPECT_EQ(ours.size(), tag == std::string("NAME_U") ? WalkFile("walk-CUST.MDX-NAME_U.txt").size() : 356u) << tag;
    EXPECT_EQ(PerlWalk(copy.Folder.File("CUST.MDX"), tag), ours) << tag;
  }
}
