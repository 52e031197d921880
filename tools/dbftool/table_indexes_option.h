#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/table/paged_file_mode.h"

class TDbfFile;

// The table a command works on, opened with its production index, plus the NDX files named by
// "--ndx FILE" options (which are taken out of Args): the table keeps all of them current.
std::vector<std::string> TakeNdxOptions(std::vector<std::string>& Args);
std::unique_ptr<TDbfFile> OpenTableWithIndexes(const std::string& FileName, TPagedFileMode Mode,
                                               const std::vector<std::string>& NdxFiles);
// Opens the NDX files on an open table.
void OpenNdxFiles(TDbfFile& Table, const std::vector<std::string>& NdxFiles);
// The table opened for a rebuild: shared at first, then switched to exclusive use, so that a
// table another program has open is refused with the engine's own message.
std::unique_ptr<TDbfFile> OpenTableForRebuild(const std::string& FileName, const std::vector<std::string>& NdxFiles);
