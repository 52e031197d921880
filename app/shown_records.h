#pragma once

#include <cstdint>
#include <vector>

// How many records the window shows and where a record stands among them, exactly, without
// walking the table on every move. In physical order without a search the picture follows from
// the table's record count and the set of deleted records; in an index order or under a search
// it is the sequence of record numbers one walk met, which a change of the view makes stale.
class TShownRecords {
 public:
  // Physical order, no search: records 1 to `physicalCount` less those in `deleted`.
  void SetPhysical(std::int32_t physicalCount, std::vector<std::int32_t> deleted);
  // An index order or a search in force: the record numbers in the order shown.
  void SetOrdered(std::vector<std::int32_t> recNosInOrder);
  // The record numbers one walk in physical order met; the gaps are the deleted records.
  void SetPhysicalFromWalk(std::int32_t physicalCount, const std::vector<std::int32_t>& recNosMet);
  void Invalidate();
  bool Valid() const { return FMode != mNone; }
  bool Ordered() const { return FMode == mOrdered; }

  // In physical order the table may have grown since (new records, or another program's).
  void SetPhysicalCount(std::int32_t physicalCount);
  std::int32_t Count() const;
  // The 1-based position of record `recNo`; 0 when it is not among the records shown.
  std::int32_t Position(std::int32_t recNo) const;

  // A record was deleted or its deletion taken back. In an index order or under a search a
  // recalled record's place is unknown: the picture goes stale.
  void Deleted(std::int32_t recNo);
  void Recalled(std::int32_t recNo);

 private:
  enum TMode { mNone, mPhysical, mOrdered };
  TMode FMode = mNone;
  std::int32_t FPhysicalCount = 0;
  std::vector<std::int32_t> FDeleted;    // ascending (physical mode)
  std::vector<std::int32_t> FPositions;  // FPositions[recNo] = position (ordered mode), 0 = not shown
  std::int32_t FOrderedCount = 0;
};
