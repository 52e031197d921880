#pragma once

#include <string>
#include <vector>

#include "engine/table/production_index_opener.h"
#include "platform/db/index_options.h"

class TDbfFile;
class TIndexFile;
class TNtxIndexFile;

// The table file's index operations: they live with the index engine, which the table layer
// cannot depend on, and work on the table through its index-file list.

// The opener a table needs to open its production MDX with the index engine.
TProductionIndexOpener IndexEngineOpener();

// The index file that holds the name (a tag of the production MDX or an NDX file name), or null.
TIndexFile* GetIndexFile(const TDbfFile& Table, const std::string& AIndexName);
// The open NTX file of that name (as opened, or its file name without folder), or null.
TNtxIndexFile* GetNtxIndexFile(const TDbfFile& Table, const std::string& AIndexName);
// A new NTX file of the same key, condition and options as Like, filled from the table's records.
TNtxIndexFile* CreateNtxIndexLike(TDbfFile& Table, const std::string& FileName, const TNtxIndexFile& Like);
// Every open NTX file of the table.
std::vector<TNtxIndexFile*> OpenNtxFiles(const TDbfFile& Table);
// Every open index file of the table.
std::vector<TIndexFile*> OpenIndexFiles(const TDbfFile& Table);

// Opens the index of that name, creating it from IndexField when asked or when it is missing
// and IndexField is given: a name with an extension is an index file of its own (".mdx",
// ".ndx", ".cdx"), a bare name a tag of the production index (the MDX; a FoxPro table's
// structural CDX). A new index is filled from every record; only records for which Condition
// holds get an entry (formats that keep conditions: CDX, NTX).
TIndexFile* OpenIndex(TDbfFile& Table, const std::string& IndexName, const std::string& IndexField,
                      TIndexOptions Options, bool CreateIndex, const std::string& Condition = {});
// Refills one tag (or, with an empty name, every tag) of the file from every record.
void PackIndex(TDbfFile& Table, TIndexFile& IndexFile, const std::string& AIndexName);
// Closes an NDX file the table keeps current; tags of the production MDX stay.
void CloseIndex(TDbfFile& Table, const std::string& AIndexName);
// Deletes an NDX file or a tag of the production MDX (the MDX goes with its last tag); false
// when the name is unknown.
bool DeleteIndex(TDbfFile& Table, const std::string& AIndexName);
// Repage / compact the named index file; an empty name means the production MDX.
void RepageIndex(TDbfFile& Table, const std::string& AIndexFile);
void CompactIndex(TDbfFile& Table, const std::string& AIndexFile);
