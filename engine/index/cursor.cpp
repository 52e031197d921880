/*
 * TDbfCursor keeps no more than a record number and asks the file whether that record is present.
 */
#include "engine/index/cursor.h"

#include "engine/table/paged_file.h"
#include "engine/table/table_file.h"

std::int32_t TVirtualCursor::RecordSize() const { return FFile != nullptr ? FFile->RecordSize() : 0; }

TDbfCursor::TDbfCursor(TDbfFile* DbfFile) : TVirtualCursor(DbfFile) {}

bool TDbfCursor::Next() {
  if (!FFile->IsRecordPresent(FPhysicalRecNo)) {
    // Past the end the position is pinned here, so repeated calls do not count further up.
    FPhysicalRecNo = FFile->CachedRecordCount() + 1;
    return false;
  }
  ++FPhysicalRecNo;
  return FFile->IsRecordPresent(FPhysicalRecNo);
}

bool TDbfCursor::Prev() {
  if (FPhysicalRecNo <= 0) {
    FPhysicalRecNo = 0;
    return false;
  }
  --FPhysicalRecNo;
  return FPhysicalRecNo > 0;
}

void TDbfCursor::First() { FPhysicalRecNo = 0; }

void TDbfCursor::Last() {
  const std::int32_t count = FFile->RecordCount();
  // An empty table ends at 0, the same position First gives, not at 1.
  FPhysicalRecNo = count == 0 ? 0 : count + 1;
}

std::int32_t TDbfCursor::GetSequentialRecordCount() { return FFile->RecordCount(); }
