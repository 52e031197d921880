/*
 * Holds each tag's tree against the records of its table and collects what disagrees as lines of
 * text. CheckIndexFile looks at the file as a whole first, then selects one tag after another and
 * hands it to CheckTag, which works on whichever tag is selected. There the tree is walked into a
 * list of record numbers and keys; one pass goes from entries to records, a second from records to
 * entries. The two passes share a mark per record and, for tags that are not plain, the set of
 * keys found.
 */
#include "engine/index/index_check.h"

#include <cstring>
#include <set>

#include "engine/index/index_file.h"
#include "engine/messages/dbf_error.h"
#include "engine/table/table_file.h"

namespace {

void CheckTag(TDbfFile& Table, TIndexFile& IndexFile, std::vector<std::string>& Problems) {
  const std::string tag = IndexFile.TagName(IndexFile.SelectedIndex());
  std::vector<std::pair<std::int32_t, std::string>> entries;
  std::vector<std::string> found;
  if (const std::string problem = IndexFile.LayoutProblem(); !problem.empty()) found.push_back(problem);
  try {
    // A throw ends the walk but not the check: entries already gathered are still compared, so
    // records the walk never reached may be listed as missing too.
    IndexFile.CheckTree(entries, found);
  } catch (const EDbfError& error) {
    found.emplace_back(error.what());
  }
  if (!IndexFile.ExpressionComputable()) {
    // The tree is judged as it stands; its keys cannot be held against the records.
    found.push_back("its expression \"" + IndexFile.Expression() + "\" cannot be computed (" +
                    IndexFile.ExpressionError() + "): the tag is read but not kept current");
    for (std::string& text : found) Problems.push_back(tag + ": " + text);
    return;
  }
  std::int32_t recordCount = Table.RecordCount();
  const std::size_t keyLen = static_cast<std::size_t>(IndexFile.KeyLen());
  const TIndexUniqueType unique = IndexFile.UniqueMode();
  std::vector<std::uint8_t> record(static_cast<std::size_t>(std::max(Table.RecordSize(), 1)));
  // Indexed by record number, so slot 0 stays unused: 3 records take 4 slots.
  std::vector<char> seen(static_cast<std::size_t>(recordCount) + 1, 0);
  const std::int32_t tableRecords = recordCount;
  // Keys are equal as the tag compares them: numbers by value (writers encode a number's digit
  // count differently), text by the collation.
  auto keyLess = [&IndexFile](const std::string& a, const std::string& b) {
    return IndexFile.CompareKeys(reinterpret_cast<const std::uint8_t*>(a.data()),
                                 reinterpret_cast<const std::uint8_t*>(b.data())) < 0;
  };
  // Ordered by the tag's own comparison, so a lookup finds an equal key even where its bytes
  // differ.
  std::set<std::string, decltype(keyLess)> keys(keyLess);
  const bool textKeys = IndexFile.KeyType() == 'C';
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [recNo, key] = entries[i];
    const std::string where = "record " + std::to_string(recNo);
    if (recNo < 1 || recNo > tableRecords) {
      found.push_back(where + " is not in the table");
      // Going on would index past the marks; the key of such an entry is not put in the set
      // either.
      continue;
    }
    // The mark is set before the record is read, so a record that cannot be read in full is not
    // called missing later.
    if (seen[static_cast<std::size_t>(recNo)]++ != 0) found.push_back(where + " appears twice");
    if (unique != iuNormal) keys.insert(key);
    if (Table.ReadRecord(recNo, record.data()) != Table.RecordSize()) continue;
    const std::uint8_t* expected = IndexFile.ExtractKeyFromBuffer(record.data());
    const std::uint8_t* stored = reinterpret_cast<const std::uint8_t*>(key.data());
    if (textKeys ? std::memcmp(expected, stored, keyLen) != 0 : IndexFile.CompareKeys(expected, stored) != 0)
      found.push_back(where + ": key differs from its expression");
    if (!IndexFile.HasEntry(record.data()))
      found.push_back(where + (record[0] == '*' && unique == iuDistinct ? " is deleted but in a distinct tag"
                                                                        : " does not meet the tag's FOR condition"));
    // Looks only at the entry just before, which relies on equal keys being neighbours in the
    // walk.
    if (unique != iuNormal && i > 0 &&
        IndexFile.CompareKeys(reinterpret_cast<const std::uint8_t*>(entries[i - 1].second.data()),
                              reinterpret_cast<const std::uint8_t*>(key.data())) == 0)
      found.push_back(where + ": key held twice");
  }
  // A distinct tag leaves out a record whose key another record holds. A unique tag keeps the
  // first record of a key only while that record keeps it, so it is not checked for
  // completeness.
  if (unique == iuUnique) recordCount = 0;
  for (std::int32_t recNo = 1; recNo <= recordCount; ++recNo) {
    if (seen[static_cast<std::size_t>(recNo)] != 0) continue;
    if (Table.ReadRecord(recNo, record.data()) != Table.RecordSize()) continue;
    if (!IndexFile.HasEntry(record.data())) continue;
    // If records 2 and 5 share a key and only 2 has an entry, 5 is passed over here; in a plain
    // tag it is reported.
    if (unique != iuNormal &&
        keys.count(std::string(reinterpret_cast<const char*>(IndexFile.ExtractKeyFromBuffer(record.data())), keyLen)) != 0)
      continue;
    found.push_back("record " + std::to_string(recNo) + " is missing");
  }
  for (std::string& text : found) Problems.push_back(tag + ": " + text);
}

}  // namespace

std::vector<std::string> CheckIndexFile(TDbfFile& Table, TIndexFile& IndexFile) {
  std::vector<std::string> problems;
  // The caller's selection is put back at the end, since the loop moves it.
  const std::int32_t previous = IndexFile.SelectedIndex();
  if (IndexFile.TagCount() > 0) {
    IndexFile.SelectTag(0);
    if (const std::string problem = IndexFile.FreePageProblem(); !problem.empty()) problems.push_back(problem);
  }
  if (const std::string problem = IndexFile.TagTableProblem(); !problem.empty()) problems.push_back(problem);
  for (std::int32_t i = 0; i < IndexFile.TagCount(); ++i) {
    IndexFile.SelectTag(i);
    if (IndexFile.KeyLen() > 0) CheckTag(Table, IndexFile, problems);
  }
  IndexFile.SelectTag(previous);
  return problems;
}
