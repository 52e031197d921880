#pragma once

#include <cstdint>

#include "engine/expr/expression_type.h"
#include "engine/index/cursor.h"
#include "engine/index/key_value.h"

class TIndexFile;

// Text key bytes for Key (a number as its shortest text) in Buffer (zeroed by the caller, at least
// 101 bytes): cut or padded with blanks to KeyLen; answers etString.
TExpressionType TextKeyToBuffer(const TKeyValue& Key, std::int32_t KeyLen, char* Buffer);
// A zero-terminated text key completed to KeyLen: a shorter one is copied into StringBuf (at
// least 101 bytes) and padded with blanks; a full one is returned as it is.
const char* PadUserKey(const char* Key, std::int32_t KeyLen, char* StringBuf);

// Walks the records of a table in the order of its index file's current tag, within the tag's
// range when one is set. Sequential numbers are estimates of the tree (they assume full nodes);
// only the physical record number identifies a position exactly.
class TIndexCursor : public TVirtualCursor {
 public:
  explicit TIndexCursor(TIndexFile* DbfIndexFile);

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

  // The index file's record-key maintenance.
  bool Insert(std::int32_t RecNo, const std::uint8_t* Buffer);
  bool Update(std::int32_t RecNo, const std::uint8_t* PrevBuffer, const std::uint8_t* NewBuffer);

  // Key bytes of the current tag for Key in ABuffer (zeroed by the caller, at least 101 bytes):
  // a number for numeric tags (etInteger), else the text cut or padded with blanks to the key
  // length (etString; the caller translates it towards the table when it is ANSI).
  TExpressionType VariantToBuffer(const TKeyValue& Key, char* ABuffer);
  // A zero-terminated key completed to the key length: a shorter text key is copied into
  // StringBuf (at least 101 bytes) and padded with blanks; other keys are returned as they are.
  const char* CheckUserKey(const char* Key, char* StringBuf);

  TIndexFile* IndexFile() const { return FIndexFile; }

 private:
  TIndexFile* FIndexFile;
};
