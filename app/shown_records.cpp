/*
 * Tells how many records are shown and where one stands, from one of two pictures. Physical mode
 * keeps the record count and a sorted list of deleted numbers, so a place follows from a binary
 * search; ordered mode keeps a table indexed by record number that holds the place itself. Filling
 * one picture frees the storage of the other. Deleted and Recalled then adjust it, and after
 * Invalidate both Count and Position give 0 until the next fill.
 */
#include "app/shown_records.h"

#include <algorithm>
#include <utility>

void TShownRecords::SetPhysical(std::int32_t physicalCount, std::vector<std::int32_t> deleted) {
  std::sort(deleted.begin(), deleted.end());
  deleted.erase(std::unique(deleted.begin(), deleted.end()), deleted.end());
  // Count subtracts the size of this list, so duplicates and numbers outside 1 to physicalCount
  // must not stay in it.
  std::erase_if(deleted, [physicalCount](std::int32_t recNo) { return recNo < 1 || recNo > physicalCount; });
  FMode = mPhysical;
  FPhysicalCount = std::max<std::int32_t>(physicalCount, 0);
  FDeleted = std::move(deleted);
  std::vector<std::int32_t>().swap(FPositions);
  FOrderedCount = 0;
}

void TShownRecords::SetPhysicalFromWalk(std::int32_t physicalCount, const std::vector<std::int32_t>& recNosMet) {
  std::vector<std::int32_t> met(recNosMet);
  std::sort(met.begin(), met.end());
  std::vector<std::int32_t> deleted;
  std::size_t next = 0;
  // With physicalCount 5 and records 4, 1 and 2 met, the gaps 3 and 5 are noted as deleted.
  for (std::int32_t recNo = 1; recNo <= physicalCount; ++recNo) {
    while (next < met.size() && met[next] < recNo) ++next;
    if (next == met.size() || met[next] != recNo) deleted.push_back(recNo);
  }
  SetPhysical(physicalCount, std::move(deleted));
}

void TShownRecords::SetOrdered(std::vector<std::int32_t> recNosInOrder) {
  FMode = mOrdered;
  std::vector<std::int32_t>().swap(FDeleted);
  std::int32_t highest = 0;
  for (std::int32_t recNo : recNosInOrder) highest = std::max(highest, recNo);
  // Slot 0 stays unused so that a record number is its own index. For {7, 3, 7} there are eight
  // slots: record 7 gets place 1, record 3 place 2, and the count is 2.
  FPositions.assign(static_cast<std::size_t>(highest) + 1, 0);
  FOrderedCount = 0;
  for (std::int32_t recNo : recNosInOrder) {
    // A record met twice (a damaged index) counts once, at its first place.
    if (recNo < 1 || FPositions[static_cast<std::size_t>(recNo)] != 0) continue;
    FPositions[static_cast<std::size_t>(recNo)] = ++FOrderedCount;
  }
}

void TShownRecords::Invalidate() {
  FMode = mNone;
  std::vector<std::int32_t>().swap(FDeleted);
  std::vector<std::int32_t>().swap(FPositions);
  FOrderedCount = 0;
}

void TShownRecords::SetPhysicalCount(std::int32_t physicalCount) {
  if (FMode == mPhysical) FPhysicalCount = std::max<std::int32_t>(physicalCount, 0);
}

std::int32_t TShownRecords::Count() const {
  switch (FMode) {
    case mPhysical: return FPhysicalCount - static_cast<std::int32_t>(FDeleted.size());
    case mOrdered: return FOrderedCount;
    default: return 0;
  }
}

std::int32_t TShownRecords::Position(std::int32_t recNo) const {
  if (FMode == mPhysical) {
    if (recNo < 1 || recNo > FPhysicalCount) return 0;
    const auto at = std::lower_bound(FDeleted.begin(), FDeleted.end(), recNo);
    if (at != FDeleted.end() && *at == recNo) return 0;
    // The index found is the number of deleted records before this one: with 3 and 5 deleted,
    // record 4 stands at 4 - 1 = 3.
    return recNo - static_cast<std::int32_t>(at - FDeleted.begin());
  }
  if (FMode == mOrdered && recNo >= 1 && static_cast<std::size_t>(recNo) < FPositions.size())
    return FPositions[static_cast<std::size_t>(recNo)];
  return 0;
}

void TShownRecords::Deleted(std::int32_t recNo) {
  if (FMode == mOrdered) {
    const std::int32_t gone = Position(recNo);
    if (gone == 0) return;
    FPositions[static_cast<std::size_t>(recNo)] = 0;
    // Records behind the gap move up by one. Entries of 0 stay as they are, since `gone` is at
    // least 1 here.
    for (std::int32_t& position : FPositions) {
      if (position > gone) --position;
    }
    --FOrderedCount;
    return;
  }
  if (FMode != mPhysical || recNo < 1 || recNo > FPhysicalCount) return;
  const auto at = std::lower_bound(FDeleted.begin(), FDeleted.end(), recNo);
  if (at == FDeleted.end() || *at != recNo) FDeleted.insert(at, recNo);
}

void TShownRecords::Recalled(std::int32_t recNo) {
  if (FMode == mOrdered) {
    Invalidate();
    return;
  }
  const auto at = std::lower_bound(FDeleted.begin(), FDeleted.end(), recNo);
  if (at != FDeleted.end() && *at == recNo) FDeleted.erase(at);
}
