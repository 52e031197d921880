/*
 * Walks an NTX order from either end until the file reports no further entry, collecting record
 * numbers or keys at their full length; this moves the file's current entry, and an empty order
 * gives an empty list.
 */
#include "tests/engine/index/ntx_test_support.h"

#include "engine/index/ntx_index_file.h"

std::vector<std::int32_t> NtxWalk(TNtxIndexFile& File) {
  std::vector<std::int32_t> records;
  for (bool more = File.First(); more; more = File.Next()) records.push_back(File.RecNo());
  return records;
}

std::vector<std::int32_t> NtxWalkBack(TNtxIndexFile& File) {
  std::vector<std::int32_t> records;
  for (bool more = File.Last(); more; more = File.Prev()) records.push_back(File.RecNo());
  return records;
}

std::vector<std::string> NtxKeys(TNtxIndexFile& File) {
  std::vector<std::string> keys;
  for (bool more = File.First(); more; more = File.Next())
    keys.emplace_back(reinterpret_cast<const char*>(File.Key()), static_cast<std::size_t>(File.KeyLen()));
  return keys;
}
