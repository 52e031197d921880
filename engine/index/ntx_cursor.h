#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/expression_type.h"
#include "engine/index/cursor.h"
#include "engine/index/key_value.h"
#include "engine/index/search_key_type.h"

class TDbfFile;
class TNtxIndexFile;

// Walks a table in the order of an NTX file, within a range of keys when one is set, and finds
// keys in it. Sequential numbers are exact: the order's record numbers are listed once and
// listed again after the file or the range changed.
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

  // Only the entries with keys from Low to High (KeyLen bytes each, in walking order) are
  // walked, counted and found; the cursor goes before the first.
  void SetRange(const std::uint8_t* Low, const std::uint8_t* High);
  void CancelRange();
  // Positions on the first entry that SearchType asks for: the key itself, the first key not
  // below it, the first key above it (in walking order), within the range; the position stays
  // when there is none.
  bool SearchKey(const std::uint8_t* Key, TSearchKeyType SearchType);
  // Key against the position: 1 before the first entry, -1 after the last, else the comparison
  // with the entry's key in walking order.
  int MatchKey(const std::uint8_t* Key);
  // Key bytes for Key in Buffer (zeroed by the caller, at least 101 bytes): a number for a
  // numeric order, a date (a date-time value or text in one of the date forms) for a date
  // order, else text cut or padded with blanks (etString; the caller translates it towards the
  // table when it is ANSI).
  TExpressionType VariantToBuffer(const TKeyValue& Key, char* Buffer);
  // A zero-terminated key completed to the key length with blanks (StringBuf: at least 101 bytes).
  const char* CheckUserKey(const char* Key, char* StringBuf);
  // A number (etInteger, etLargeInt or etFloat at Buffer) as a key of a numeric order, a date-time
  // value as one of a date order, in the cursor's own buffer; anything else comes back as it is.
  const std::uint8_t* PrepareKey(const std::uint8_t* Buffer, TExpressionType Type);

 private:
  enum TPlace { pBefore, pOn, pAfter };
  void ListOrder();
  // The file stands on an entry inside the range (Low: not below it; High: not above it).
  bool AboveLow();
  bool BelowHigh();
  bool EnterFront();
  bool EnterBack();

  TNtxIndexFile& FFile;
  TDbfFile& FTable;
  TPlace FPlace = pBefore;
  std::vector<std::int32_t> FOrder;      // record numbers in order
  std::vector<std::int32_t> FPositions;  // 1-based place of each record, 0 for none
  std::uint64_t FListedAt = ~0ull;
  bool FRangeActive = false;
  std::vector<std::uint8_t> FLow, FHigh, FPrepared;
};
