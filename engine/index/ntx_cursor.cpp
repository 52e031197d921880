#include "engine/index/ntx_cursor.h"

#include "engine/index/ntx_index_file.h"
#include "engine/table/table_file.h"

TNtxCursor::TNtxCursor(TNtxIndexFile& File, TDbfFile& Table) : TVirtualCursor(&Table), FFile(File), FTable(Table) {}

bool TNtxCursor::Next() {
  bool on = false;
  if (FPlace == pBefore)
    on = FFile.First();
  else if (FPlace == pOn)
    on = FFile.Next();
  FPlace = on ? pOn : pAfter;
  return on;
}

bool TNtxCursor::Prev() {
  bool on = false;
  if (FPlace == pAfter)
    on = FFile.Last();
  else if (FPlace == pOn)
    on = FFile.Prev();
  FPlace = on ? pOn : pBefore;
  return on;
}

void TNtxCursor::First() { FPlace = pBefore; }
void TNtxCursor::Last() { FPlace = pAfter; }

std::int32_t TNtxCursor::GetPhysicalRecno() { return FPlace == pOn ? FFile.RecNo() : -1; }

void TNtxCursor::SetPhysicalRecno(std::int32_t RecNo) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(FTable.RecordSize()));
  const bool read = RecNo >= 1 && RecNo <= FTable.RecordCount() && FTable.ReadRecord(RecNo, record.data()) == FTable.RecordSize();
  FPlace = read && FFile.FindRecord(record.data(), RecNo) ? pOn : pBefore;
}

void TNtxCursor::ListOrder() {
  if (FListedAt == FFile.ChangeCount()) return;
  // Listing moves the file's position: the cursor's record is found again afterwards.
  const std::int32_t current = GetPhysicalRecno();
  FOrder.clear();
  FPositions.assign(static_cast<std::size_t>(FTable.RecordCount()) + 1, 0);
  for (bool more = FFile.First(); more; more = FFile.Next()) {
    const std::int32_t recNo = FFile.RecNo();
    FOrder.push_back(recNo);
    if (recNo > 0 && static_cast<std::size_t>(recNo) < FPositions.size())
      FPositions[static_cast<std::size_t>(recNo)] = static_cast<std::int32_t>(FOrder.size());
  }
  FListedAt = FFile.ChangeCount();
  if (current > 0) SetPhysicalRecno(current);
}

std::int32_t TNtxCursor::GetSequentialRecordCount() {
  ListOrder();
  return static_cast<std::int32_t>(FOrder.size());
}

std::int32_t TNtxCursor::GetSequentialRecno() {
  if (FPlace == pBefore) return 0;
  ListOrder();
  if (FPlace == pAfter) return static_cast<std::int32_t>(FOrder.size()) + 1;
  const std::int32_t recNo = FFile.RecNo();
  return recNo > 0 && static_cast<std::size_t>(recNo) < FPositions.size() ? FPositions[static_cast<std::size_t>(recNo)] : 0;
}

void TNtxCursor::SetSequentialRecno(std::int32_t RecNo) {
  ListOrder();
  if (RecNo < 1) {
    FPlace = pBefore;
  } else if (static_cast<std::size_t>(RecNo) > FOrder.size()) {
    FPlace = pAfter;
  } else {
    SetPhysicalRecno(FOrder[static_cast<std::size_t>(RecNo) - 1]);
  }
}
