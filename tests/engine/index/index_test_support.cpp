/*
 * Gives the index tests their tables, index files and expected orders. Tables are opened with the
 * index engine's opener already set, so the production index comes along with the table. Orders
 * are compared as lists of record numbers, read from a fixture's walk file, from the engine's own
 * cursor or from a Perl process. The record changes go through the table's lock and unlock calls,
 * which keep its open indexes in step, and a check then gathers the faults of those indexes.
 */
#include "tests/engine/index/index_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/index/index_check.h"
#include "engine/index/index_file.h"
#include "engine/index/table_indexes.h"
#include "engine/table/table_file.h"
#include "tests/engine/table/process_runner.h"
#include "tests/engine/table/table_test_support.h"

std::string FixtureFolder() { return PELMARIN_INDEX_FIXTURES "/"; }

std::vector<std::int32_t> WalkFile(const std::string& Name) {
  std::ifstream in(FixtureFolder() + Name);
  std::vector<std::int32_t> records;
  std::string line;
  // A line without a tab is taken whole, as find then gives npos; "12\tABC" gives 12.
  while (std::getline(in, line))
    if (!line.empty()) records.push_back(std::stoi(line.substr(0, line.find('\t'))));
  return records;
}

TFixtureCopy::TFixtureCopy(const std::vector<std::string>& Files, const std::string& TableName) {
  for (const std::string& file : Files) {
    std::filesystem::copy_file(FixtureFolder() + file, Folder.File(file));
    // The copy takes over the fixture's permissions, so a read-only source would otherwise leave
    // files that cannot be opened for writing.
    std::filesystem::permissions(Folder.File(file), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  Table.SetProductionIndexOpener(IndexEngineOpener());
  OpenTable(Table, Folder.File(TableName), pfExclusiveOpen);
}

std::string Key(int n) {
  char text[16];
  // The zero padding makes text order equal number order from 0 to 99999; K100000 would sort
  // before K99999.
  std::snprintf(text, sizeof text, "K%05d", n);
  return text;
}

std::vector<std::int32_t> WalkTag(TIndexFile& IndexFile) {
  std::vector<std::int32_t> records;
  // First stands before the first entry, so the first Next reaches it and an empty order gives an
  // empty list.
  IndexFile.First();
  while (IndexFile.Next()) records.push_back(IndexFile.PhysicalRecNo());
  return records;
}

std::vector<std::int32_t> WalkTagBackwards(TIndexFile& IndexFile) {
  std::vector<std::int32_t> records;
  IndexFile.Last();
  while (IndexFile.Prev()) records.push_back(IndexFile.PhysicalRecNo());
  return records;
}

std::vector<std::int32_t> Reversed(std::vector<std::int32_t> Values) {
  std::reverse(Values.begin(), Values.end());
  return Values;
}

std::vector<std::int32_t> PerlWalk(const std::string& IndexFileName, const std::string& Tag) {
  const std::string script =
      "use XBase::Index; my $i = XBase::Index->new($ARGV[0], @ARGV > 1 ? (tag => $ARGV[1]) : ()) "
      "or die XBase::Index->errstr; $i->prepare_select; "
      "while (my ($k, $v) = $i->fetch) { print \"$v\\n\"; }";
  std::string command = "perl -e " + ShellQuoted(script) + " " + ShellQuoted(IndexFileName);
  if (!Tag.empty()) command += " " + ShellQuoted(Tag);
  // Only the output is read: a script that dies early shows up as a missing or short list.
  const TProcessResult result = RunProcess(command);
  std::vector<std::int32_t> records;
  std::istringstream lines(result.Out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) records.push_back(std::stoi(line));
  return records;
}

void EditRecord(TDbfFile& Table, std::int32_t RecNo, std::vector<std::uint8_t> Image) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  Table.LockRecord(RecNo, record.data());
  // Byte 0 is the deletion flag; the locked record's own flag replaces the one in Image.
  Image[0] = record[0];
  Table.UnlockRecord(RecNo, Image.data());
}

void SetRecordDeleted(TDbfFile& Table, std::int32_t RecNo, bool Deleted) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(Table.RecordSize()));
  Table.LockRecord(RecNo, record.data());
  record[0] = Deleted ? '*' : ' ';
  // As the dataset does: a deletion is posted, a recall written as it is.
  if (Deleted) {
    Table.RecordDeleted(RecNo, record.data());
    Table.UnlockRecord(RecNo, record.data());
    return;
  }
  try {
    // This runs before the write because a distinct tag may refuse the returning key; the lock is
    // then released and the record stays deleted on file.
    Table.RecordRecalled(RecNo, record.data());
  } catch (...) {
    Table.UnlockPage(RecNo);
    throw;
  }
  Table.WriteRecord(RecNo, record.data());
  Table.UnlockPage(RecNo);
}

std::vector<std::string> CheckIndexes(TDbfFile& Table) {
  std::vector<std::string> problems;
  for (TIndexFile* file : OpenIndexFiles(Table)) {
    const std::vector<std::string> found = CheckIndexFile(Table, *file);
    problems.insert(problems.end(), found.begin(), found.end());
  }
  return problems;
}

std::string MakeCdxOrderedBy(const std::string& TableName, const std::string& Sequence) {
  std::string cdxName;
  {
    // The inner scope closes the table before its CDX is read and patched as plain bytes.
    TDbfFile table;
    table.SetProductionIndexOpener(IndexEngineOpener());
    OpenTable(table, TableName, pfExclusiveOpen);
    TIndexFile* cdx = OpenIndex(table, "NAME", "NAME", {}, true);
    if (cdx == nullptr) {
      ADD_FAILURE() << "no CDX made for " << TableName;
      return {};
    }
    cdxName = cdx->FileName();
  }
  std::vector<std::uint8_t> bytes = ReadFileBytes(cdxName);
  // The tag's header lies 512 bytes before its expression pool, which starts a page.
  const std::string pool("NAME\0", 5);
  // Only a match on a 512-byte boundary counts: one at 1300 is passed over, one at 1536 taken. The
  // length 5 keeps the closing zero in the pattern, so a longer expression starting with NAME does
  // not match.
  auto at = bytes.begin() + 1024;
  while (at != bytes.end() && ((at - bytes.begin()) % 512 != 0 || !std::equal(pool.begin(), pool.end(), at)))
    at = std::search(at + 1, bytes.end(), pool.begin(), pool.end());
  if (at == bytes.end()) {
    ADD_FAILURE() << "no tag NAME in " << cdxName;
    return {};
  }
  // For a pool at 1536 the header starts at 1024 and the name goes to 1088.
  std::copy(Sequence.begin(), Sequence.end(), at - 512 + 64);
  WriteFileBytes(cdxName, bytes);
  return cdxName;
}
