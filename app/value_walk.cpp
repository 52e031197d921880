#include "app/value_walk.h"

#include <algorithm>
#include <string>

#include "engine/dataset/dbf_dataset.h"
#include "engine/index/cursor.h"
#include "platform/db/field.h"

namespace {

// Reads the fields of the record the table stands on into the lists; `taken(i, entry)` hears
// which entry of list i the value is.
template <typename TTaken>
void AddRecordValues(const std::vector<TField*>& fields, std::vector<TValueList>& lists, std::vector<std::string>& texts,
                     std::vector<std::uint64_t>& hashes, TTaken&& taken) {
  // The look-ups of one record's values go to memory together.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    fields[i]->AsStringTo(texts[i]);
    hashes[i] = TValueList::Hash(texts[i]);
    lists[i].Prefetch(hashes[i]);
  }
  for (std::size_t i = 0; i < fields.size(); ++i) taken(i, lists[i].Add(texts[i], hashes[i]));
}

void WalkInOrderShown(TDbfDataSet& table, const std::vector<TField*>& fields, bool collectValues, TValueWalk& walk) {
  std::vector<std::string> texts(fields.size());
  std::vector<std::uint64_t> hashes(fields.size());
  table.First();
  while (!table.Eof()) {
    walk.RecNos.push_back(table.PhysicalRecNo());
    if (collectValues) AddRecordValues(fields, walk.Lists, texts, hashes, [](std::size_t, std::size_t) {});
    table.Next();
  }
}

// In an index order the records lie scattered over the file, and fetching each in turn reads
// the file record by record. Instead the order's record numbers come from the index alone and
// the values from one walk in file order (which also leaves out what the table does not show);
// each value then takes the place of its first record in the order.
void WalkIndexOrder(TDbfDataSet& table, const std::vector<TField*>& fields, bool collectValues, TValueWalk& walk) {
  constexpr std::int32_t kNone = -1;
  const std::int32_t recordCount = table.PhysicalRecordCount();
  if (recordCount <= 0) return WalkInOrderShown(table, fields, collectValues, walk);
  // Per record its place in the order (kNone: not in it); an index may hold a record twice
  // only when damaged, and then its first place counts.
  std::vector<std::int32_t> place(static_cast<std::size_t>(recordCount) + 1, kNone);
  std::vector<std::int32_t> ordered;
  TVirtualCursor& cursor = *table.Cursor();
  cursor.First();
  while (cursor.Next()) {
    const std::int32_t recNo = cursor.GetPhysicalRecno();
    if (recNo < 1 || recNo > recordCount || place[static_cast<std::size_t>(recNo)] != kNone) continue;
    place[static_cast<std::size_t>(recNo)] = static_cast<std::int32_t>(ordered.size());
    ordered.push_back(recNo);
  }
  // Per list and entry the first place of a record holding the value.
  std::vector<std::vector<std::int32_t>> firstPlace(fields.size());
  std::vector<bool> shown(ordered.size(), false);
  std::vector<std::string> texts(fields.size());
  std::vector<std::uint64_t> hashes(fields.size());
  const std::string order = table.IndexName();
  table.SetIndexName(std::string());
  try {
    table.First();
    while (!table.Eof()) {
      const std::int32_t recNo = table.PhysicalRecNo();
      const std::int32_t at = recNo >= 1 && recNo <= recordCount ? place[static_cast<std::size_t>(recNo)] : kNone;
      if (at != kNone) {
        shown[static_cast<std::size_t>(at)] = true;
        if (collectValues) {
          AddRecordValues(fields, walk.Lists, texts, hashes, [&firstPlace, at](std::size_t i, std::size_t entry) {
            if (entry == TValueList::kNotTaken) return;
            std::vector<std::int32_t>& places = firstPlace[i];
            if (entry == places.size()) places.push_back(at);
            else if (at < places[entry]) places[entry] = at;
          });
        }
      }
      table.Next();
    }
  } catch (...) {
    table.SetIndexName(order);
    throw;
  }
  table.SetIndexName(order);
  for (std::size_t at = 0; at < ordered.size(); ++at) {
    if (shown[at]) walk.RecNos.push_back(ordered[at]);
  }
  // Each entry holds a place of its own (a place is one record, whose value is one entry), so
  // the entries fall into the order by their places without sorting.
  std::vector<std::uint32_t> byPlace(ordered.size());
  std::vector<std::uint32_t> entries;
  for (std::size_t i = 0; i < fields.size() && collectValues; ++i) {
    constexpr std::uint32_t kFree = static_cast<std::uint32_t>(-1);
    std::fill(byPlace.begin(), byPlace.end(), kFree);
    const std::vector<std::int32_t>& places = firstPlace[i];
    for (std::size_t entry = 0; entry < places.size(); ++entry)
      byPlace[static_cast<std::size_t>(places[entry])] = static_cast<std::uint32_t>(entry);
    entries.clear();
    for (const std::uint32_t entry : byPlace) {
      if (entry != kFree) entries.push_back(entry);
    }
    std::vector<std::int32_t>().swap(firstPlace[i]);
    walk.Lists[i] = walk.Lists[i].Reordered(entries);
  }
  // Where the walk in the order shown would have left the table.
  table.Last();
  table.Next();
}

}  // namespace

TValueWalk WalkValues(TDbfDataSet& table, const std::vector<TField*>& fields, bool collectValues) {
  TValueWalk walk;
  walk.Lists.resize(fields.size());
  // A search decides on each record as it is fetched: it keeps the walk in the order shown.
  if (!table.IndexName().empty() && table.Cursor() != nullptr && !table.Filtered())
    WalkIndexOrder(table, fields, collectValues, walk);
  else
    WalkInOrderShown(table, fields, collectValues, walk);
  return walk;
}
