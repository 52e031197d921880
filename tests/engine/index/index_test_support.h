#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/table/table_file.h"
#include "tests/platform/os/temp_folder.h"

class TIndexFile;

// The folder of the index files an independent library wrote (tests/engine/index/fixtures/xbidx/).
std::string FixtureFolder();

// Record numbers of a walk file of that folder (one a line, before any tab), in its order.
std::vector<std::int32_t> WalkFile(const std::string& Name);

// A copy of some of those files in a folder of its own, the table open (exclusively) with its
// production index.
struct TFixtureCopy {
  TTempFolder Folder;
  TDbfFile Table;
  TFixtureCopy(const std::vector<std::string>& Files, const std::string& TableName);
};

// "K00042" for 42: keys that sort as their numbers.
std::string Key(int n);

// Record numbers of the current tag from first to last, and from last to first.
std::vector<std::int32_t> WalkTag(TIndexFile& IndexFile);
std::vector<std::int32_t> WalkTagBackwards(TIndexFile& IndexFile);
std::vector<std::int32_t> Reversed(std::vector<std::int32_t> Values);

// Record numbers of a tag (or of an NDX file, Tag empty) as Perl's XBase::Index walks them.
std::vector<std::int32_t> PerlWalk(const std::string& IndexFileName, const std::string& Tag);

// Record changes as the dataset makes them, every index kept current by the table: an edit of
// record RecNo to Image (its deletion flag kept), and a deletion or recall.
void EditRecord(TDbfFile& Table, std::int32_t RecNo, std::vector<std::uint8_t> Image);
void SetRecordDeleted(TDbfFile& Table, std::int32_t RecNo, bool Deleted);
// Gives the FoxPro table its structural CDX with the tag NAME (key NAME) and marks that tag as
// ordered by the collation sequence Sequence (its name in the tag header's zero area, where a
// writer names it). Answers the CDX file's name.
std::string MakeCdxOrderedBy(const std::string& TableName, const std::string& Sequence);
// Every fault that the index check finds in the table's open index files.
std::vector<std::string> CheckIndexes(TDbfFile& Table);
