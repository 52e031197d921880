/*
 * Keeps a place (before, on or after the entries) beside the file's own position, which counts
 * only while the place is pOn. Next and Prev enter the range from its ends or step the file, then
 * test the bound they are moving towards. Sequential numbers come from a list that is built by
 * walking the whole range and kept until the file's change count differs or the range is set or
 * cancelled. Whatever moves the file for another purpose has to find the cursor's record again.
 */
#include "engine/index/ntx_cursor.h"

#include <cstring>
#include <sstream>
#include <variant>

#include "engine/index/index_cursor.h"
#include "engine/index/index_key.h"
#include "engine/index/ntx_index_file.h"
#include "engine/table/table_file.h"
#include "platform/db/date_time.h"

TNtxCursor::TNtxCursor(TNtxIndexFile& File, TDbfFile& Table) : TVirtualCursor(&Table), FFile(File), FTable(Table) {}

bool TNtxCursor::AboveLow() {
  return !FRangeActive || FFile.CompareKeys(FFile.Key(), FLow.data(), FFile.KeyLen()) >= 0;
}

bool TNtxCursor::BelowHigh() {
  return !FRangeActive || FFile.CompareKeys(FFile.Key(), FHigh.data(), FFile.KeyLen()) <= 0;
}

// Seek may land beyond the high bound when no key lies in the range, so that bound is tested at
// once.
bool TNtxCursor::EnterFront() {
  const bool on = FRangeActive ? FFile.Seek(FLow.data(), FFile.KeyLen()) : FFile.First();
  return on && BelowHigh();
}

bool TNtxCursor::EnterBack() {
  bool on;
  if (!FRangeActive)
    on = FFile.Last();
  else
    on = FFile.Seek(FHigh.data(), FFile.KeyLen(), true) ? FFile.Prev() : FFile.Last();
  return on && AboveLow();
}

bool TNtxCursor::Next() {
  bool on = false;
  if (FPlace == pBefore)
    on = EnterFront();
  else if (FPlace == pOn)
    on = FFile.Next() && BelowHigh();
  // Once past the end, further calls stay there and return false; Prev then enters from the back.
  FPlace = on ? pOn : pAfter;
  return on;
}

bool TNtxCursor::Prev() {
  bool on = false;
  if (FPlace == pAfter)
    on = EnterBack();
  else if (FPlace == pOn)
    on = FFile.Prev() && AboveLow();
  FPlace = on ? pOn : pBefore;
  return on;
}

// Only the place changes; the file moves at the following Next or Prev.
void TNtxCursor::First() { FPlace = pBefore; }
void TNtxCursor::Last() { FPlace = pAfter; }

std::int32_t TNtxCursor::GetPhysicalRecno() { return FPlace == pOn ? FFile.RecNo() : -1; }

// The record's contents are needed to find its entry. A record that is unreadable, not in the
// order or outside the range leaves the cursor before the first entry.
void TNtxCursor::SetPhysicalRecno(std::int32_t RecNo) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(FTable.RecordSize()));
  const bool read = RecNo >= 1 && RecNo <= FTable.RecordCount() && FTable.ReadRecord(RecNo, record.data()) == FTable.RecordSize();
  FPlace = read && FFile.FindRecord(record.data(), RecNo) && AboveLow() && BelowHigh() ? pOn : pBefore;
}

void TNtxCursor::ListOrder() {
  if (FListedAt == FFile.ChangeCount()) return;
  // Listing moves the file's position: the cursor's record is found again afterwards.
  const std::int32_t current = GetPhysicalRecno();
  const TPlace place = FPlace;
  FOrder.clear();
  // Record numbers start at 1, so element 0 stays unused.
  FPositions.assign(static_cast<std::size_t>(FTable.RecordCount()) + 1, 0);
  FPlace = pBefore;
  while (Next()) {
    const std::int32_t recNo = FFile.RecNo();
    FOrder.push_back(recNo);
    if (recNo > 0 && static_cast<std::size_t>(recNo) < FPositions.size())
      FPositions[static_cast<std::size_t>(recNo)] = static_cast<std::int32_t>(FOrder.size());
  }
  FListedAt = FFile.ChangeCount();
  FPlace = place;
  // This sets the place anew: if the record is no longer found, the cursor goes before the first
  // entry.
  if (current > 0) SetPhysicalRecno(current);
}

std::int32_t TNtxCursor::GetSequentialRecordCount() {
  ListOrder();
  return static_cast<std::int32_t>(FOrder.size());
}

std::int32_t TNtxCursor::GetSequentialRecno() {
  if (FPlace == pBefore) return 0;
  ListOrder();
  // With 5 entries, the place after the last is number 6, and the place before the first is 0.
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

void TNtxCursor::SetRange(const std::uint8_t* Low, const std::uint8_t* High) {
  const auto keyLen = static_cast<std::size_t>(FFile.KeyLen());
  FLow.assign(Low, Low + keyLen);
  FHigh.assign(High, High + keyLen);
  FRangeActive = true;
  // The file's change count does not reflect a new range, so the list is marked stale here.
  FListedAt = ~0ull;
  FPlace = pBefore;
}

void TNtxCursor::CancelRange() {
  FRangeActive = false;
  FListedAt = ~0ull;
}

bool TNtxCursor::SearchKey(const std::uint8_t* Key, TSearchKeyType SearchType) {
  const TPlace place = FPlace;
  const std::int32_t recNo = GetPhysicalRecno();
  const std::int32_t keyLen = FFile.KeyLen();
  // For stGreater the seek passes over entries equal to the key; otherwise it stops at the first
  // one not below it.
  bool on = FFile.Seek(Key, keyLen, SearchType == stGreater);
  if (on && SearchType == stEqual) on = FFile.CompareKeys(FFile.Key(), Key, keyLen) == 0;
  if (on && AboveLow() && BelowHigh()) {
    FPlace = pOn;
    return true;
  }
  FPlace = place;
  // The failed seek moved the file, so the former record is looked up again.
  if (place == pOn) SetPhysicalRecno(recNo);
  return false;
}

int TNtxCursor::MatchKey(const std::uint8_t* Key) {
  if (FPlace == pBefore) return 1;
  if (FPlace == pAfter) return -1;
  return FFile.CompareKeys(Key, FFile.Key(), FFile.KeyLen());
}

TExpressionType TNtxCursor::VariantToBuffer(const TKeyValue& Key, char* Buffer) {
  const char type = FFile.KeyType();
  if (type != 'N' && type != 'D') return TextKeyToBuffer(Key, FFile.KeyLen(), Buffer);
  double value = 0;
  if (const double* number = std::get_if<double>(&Key)) {
    value = *number;
  } else if (const std::string* text = std::get_if<std::string>(&Key)) {
    if (type == 'D') {
      // Text that is no date gives the key of 0, as does text without a number in a numeric order.
      value = TextToDateTime(*text, true).value_or(0.0);
    } else {
      std::istringstream in(*text);
      in >> value;
    }
  }
  FFile.ValueKey(value, reinterpret_cast<std::uint8_t*>(Buffer));
  return type == 'D' ? etDateTime : etFloat;
}

const char* TNtxCursor::CheckUserKey(const char* Key, char* StringBuf) { return PadUserKey(Key, FFile.KeyLen(), StringBuf); }

const std::uint8_t* TNtxCursor::PrepareKey(const std::uint8_t* Buffer, TExpressionType Type) {
  const char type = FFile.KeyType();
  const bool number = type == 'N' && (Type == etInteger || Type == etLargeInt || Type == etFloat);
  // Text keys and types that do not match the order pass through unconverted.
  if (!number && !(type == 'D' && Type == etDateTime)) return Buffer;
  double value = 0;
  if (number) {
    value = NumericResult(reinterpret_cast<const char*>(Buffer), Type);
  } else {
    std::memcpy(&value, Buffer, sizeof value);
  }
  FPrepared.assign(static_cast<std::size_t>(FFile.KeyLen()) + 1, 0);
  FFile.ValueKey(value, FPrepared.data());
  // The result is overwritten by the next conversion, so a caller that needs two keys must copy
  // the first.
  return FPrepared.data();
}
