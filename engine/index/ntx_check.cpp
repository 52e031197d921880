/*
 * Checks an order in two passes and collects the faults as text. The first pass checks the pages,
 * then walks the entries in key order and compares each with its neighbour and its table record,
 * noting the records and keys it meets. The second goes through the table and uses those notes to
 * find records the order lacks.
 */
#include "engine/index/ntx_check.h"

#include <cstring>
#include <set>

#include "engine/index/ntx_index_file.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"

std::vector<std::string> CheckNtxIndex(TDbfFile& Table, TNtxIndexFile& File) {
  std::vector<std::string> problems;
  const std::int32_t records = Table.RecordCount();
  const auto keyLen = static_cast<std::size_t>(File.KeyLen());
  const bool computable = File.ExpressionError().empty();
  // Page, order, range and duplicate checks still run without a computable expression.
  if (!computable) problems.push_back("the expression cannot be computed (" + File.ExpressionError() + "): keys not compared");
  std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(Table.RecordSize(), 1)));
  std::vector<std::uint8_t> previous;
  std::set<std::int32_t> seen;
  std::set<std::string> keys;
  try {
    File.CheckPages(problems);
    for (bool more = File.First(); more; more = File.Next()) {
      const std::int32_t recNo = File.RecNo();
      const std::uint8_t* key = File.Key();
      if (!previous.empty() && File.CompareKeys(previous.data(), key, File.KeyLen()) > 0)
        problems.push_back("record " + std::to_string(recNo) + ": key out of order");
      // Copied before the record number is checked, so the next entry is compared with this one
      // even if its number is bad.
      previous.assign(key, key + keyLen);
      keys.insert(std::string(reinterpret_cast<const char*>(key), keyLen));
      if (recNo < 1 || recNo > records) {
        problems.push_back("entry of record " + std::to_string(recNo) + ", which the table does not hold");
        continue;
      }
      if (!seen.insert(recNo).second) problems.push_back("record " + std::to_string(recNo) + " is held twice");
      // A record that cannot be read in full is passed over, as there is nothing to compute a key
      // from.
      if (!computable || Table.ReadRecord(recNo, record.data()) != Table.RecordSize()) continue;
      if (!File.RecordBelongs(record.data(), recNo))
        problems.push_back("record " + std::to_string(recNo) + " is held, but its condition leaves it out");
      else if (std::memcmp(File.RecordKey(record.data(), recNo), previous.data(), keyLen) != 0)
        problems.push_back("record " + std::to_string(recNo) + ": key differs from its record's");
    }
  } catch (const EDbfError& e) {
    // The walk broke off, so records it did not reach would wrongly be reported as missing.
    problems.push_back(e.what());
    return problems;
  }
  // A temporary index was made over a scope of records that its header does not keep.
  if (!computable || (File.NtxHeader().Signature & ntx_layout::kTemporary) != 0) return problems;
  for (std::int32_t recNo = 1; recNo <= records; ++recNo) {
    if (seen.count(recNo) != 0 || Table.ReadRecord(recNo, record.data()) != Table.RecordSize()) continue;
    if (!File.RecordBelongs(record.data(), recNo)) continue;
    // If records 2 and 5 share a key and the order holds 2, record 5 is not missing.
    const std::uint8_t* key = File.RecordKey(record.data(), recNo);
    // A unique order holds a key once, for the first record that had it.
    if (File.NtxHeader().Unique && keys.count(std::string(reinterpret_cast<const char*>(key), keyLen)) != 0) continue;
    problems.push_back("record " + std::to_string(recNo) + " is missing");
  }
  return problems;
}
