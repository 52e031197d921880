#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TNtxIndexFile;

// An NTX order's record numbers from first to last and from last to first, and its keys.
std::vector<std::int32_t> NtxWalk(TNtxIndexFile& File);
std::vector<std::int32_t> NtxWalkBack(TNtxIndexFile& File);
std::vector<std::string> NtxKeys(TNtxIndexFile& File);
