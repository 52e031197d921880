#include "tests/engine/index/index_test_support.h"

#include <algorithm>
#include <sstream>

#include "engine/index/index_file.h"
#include "tests/engine/table/process_runner.h"

std::string FixtureFolder() { return PELMARIN_SHARED_DIR "/fixtures/xbase64/"; }

std::vector<std::int32_t> WalkTag(TIndexFile& IndexFile) {
  std::vector<std::int32_t> records;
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
  const TProcessResult result = RunProcess(command);
  std::vector<std::int32_t> records;
  std::istringstream lines(result.Out);
  std::string line;
  while (std::getline(lines, line))
    if (!line.empty()) records.push_back(std::stoi(line));
  return records;
}
