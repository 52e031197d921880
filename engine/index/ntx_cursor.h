#pragma once

#include <cstdint>
#include <vector>

#include "engine/index/cursor.h"

class TDbfFile;
class TNtxIndexFile;

// Walks a table in the order of an NTX file. Sequential numbers are exact: the order's record
// numbers are listed once and listed again after the file changed.
class TNtxCursor : public TVirtualCursor {
 public:
  TNtxCursor(TNtxIndexFile& File, TDbfFile& Table);

  bool Next() override;
  bool Prev() override;
  void First() override;
  void Last() override;
  // -1 before the first and after the last entry.
  std::int32_t GetPhysicalRecno() override;
  void SetPhysicalRecno(std::int32_t RecNo) override;
  std::int32_t GetSequentialRecordCount() override;
  std::int32_t GetSequentialRecno() override;
  void SetSequentialRecno(std::int32_t RecNo) override;
  bool WalksPhysicalOrder() const override { return false; }

  TNtxIndexFile& File() const { return FFile; }

 private:
  enum TPlace { pBefore, pOn, pAfter };
  void ListOrder();

  TNtxIndexFile& FFile;
  TDbfFile& FTable;
  TPlace FPlace = pBefore;
  std::vector<std::int32_t> FOrder;      // record numbers in order
  std::vector<std::int32_t> FPositions;  // 1-based place of each record, 0 for none
  std::uint64_t FListedAt = ~0ull;
};
