// A small table with memos (some over two blocks), two tags in its production index and, for a
// dBase table, an NDX file, made through the dbftool commands in-process, for tests that damage
// and mend its files.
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

// paMdx is the production index of either kind: the MDX, or a FoxPro table's structural CDX.
enum TPart { paTable, paMemo, paMdx, paNdx };
inline constexpr const char* kFileNames[] = {"t.dbf", "t.dbt", "t.mdx", "n.ndx"};

// The files as made: t.dbf (NAME C20, N N8.2, D, M memo; 24 records), t.dbt, t.mdx (tags NAME
// and NUM on N), n.ndx (UPPER(NAME)); for FoxPro t.dbf, t.fpt and t.cdx with the same tags.
struct TFixture {
  TTempFolder Folder;
  bool FoxPro = false;
  std::vector<std::string> Names;  // the file of every part the table has
  std::string Files[4];
  std::int32_t HeaderSize = 0, RecordSize = 0, Records = 0;
  std::int32_t MemoBlockSize = 512;
  std::vector<std::int64_t> MemoBlocks;  // first block of every memo
};

std::string Dir(const TTempFolder& Folder, std::size_t N);

void BuildFixture(TFixture& F);

// The little-endian integer of Width bytes at At.
std::size_t ReadLE(const std::string& Bytes, std::size_t At, std::size_t Width);
// Where a CDX keeps its tag directory's page, and the header of its first tag, as the
// directory's first entry gives it (its record number is the header's place).
struct TCdxPlaces {
  std::size_t Directory, FirstTag;
};
TCdxPlaces CdxPlaces(const std::string& Cdx);
// The FoxPro table's memo file is laid out again in the 64-byte blocks FoxPro writes by default
// (the engine makes 512-byte ones), the records pointing at the new blocks.
void BuildFoxProFixture(TFixture& F);
