#pragma once

#include "engine/table/memo_file.h"

// Stands in for a memo file that is missing: never opens, grants every lock, reads every memo
// as empty and refuses to write one.
class TNullMemoFile : public TMemoFile {
 public:
  using TMemoFile::TMemoFile;

  void Open() override {}
  void Close() override {}
  void OpenFile() override {}
  void CloseFile() override {}
  std::int32_t ReadRecord(std::int32_t, void*) override { return 0; }
  void WriteRecord(std::int32_t, const void*) override {}
  void WriteHeader() override {}
  void SetHeaderOffset(std::int32_t) override {}
  void SetHeaderSize(std::int32_t) override {}
  void SetRecordSize(std::int32_t) override {}

 protected:
  os::TLockResult LockRange(std::uint64_t, std::uint64_t, bool) override { return os::lrLocked; }
  bool UnlockRange(std::uint64_t, std::uint64_t) override { return true; }
  std::int32_t GetBlockLength() override { return 0; }
  std::int64_t GetMemoLength() override { return 0; }
  std::int32_t GetNextFreeBlock() override { return 0; }
  void SetNextFreeBlock(std::int32_t) override {}
  void SetBlockLength(std::int32_t) override {}
  void WriteFirstBlockHeader(std::uint8_t*, std::int32_t) override {}
  std::int32_t FirstBlockHeaderSize() const override { return 0; }
};
