// A small table with memos (some over two blocks), two tags in its production index and an NDX
// file, made through the dbftool commands in-process, for tests that damage and mend its files.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tests/platform/os/temp_folder.h"

// A command's exit status and what it printed; an exception is a refusal with its message, as
// dbftool's main() reports it.
struct TRun {
  int Status = 0;
  std::string Out, Err;
};
TRun RunCommand(int (*Command)(const std::vector<std::string>&, std::ostream&, std::ostream&),
                const std::vector<std::string>& Args);

enum TPart { paTable, paMemo, paMdx, paNdx };
inline constexpr const char* kFileNames[] = {"t.dbf", "t.dbt", "t.mdx", "n.ndx"};

// The files as made: t.dbf (NAME C20, N N8.2, D, M memo; 24 records), t.dbt, t.mdx (tags NAME
// and NUM on N), n.ndx (UPPER(NAME)).
struct TFixture {
  TTempFolder Folder;
  std::string Files[4];
  std::int32_t HeaderSize = 0, RecordSize = 0, Records = 0;
  std::vector<std::int64_t> MemoBlocks;  // first block of every memo
};

std::string Dir(const TTempFolder& Folder, std::size_t N);

void BuildFixture(TFixture& F);
