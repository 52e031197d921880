#pragma once

#include <string>
#include <vector>

class TDbfFile;
class TNtxIndexFile;

// Every fault of an NTX order against its table, one line each: damaged pages, keys out of
// order, entries whose key is not their record's, records missing or held twice.
std::vector<std::string> CheckNtxIndex(TDbfFile& Table, TNtxIndexFile& File);
