#pragma once

#include "engine/table/memo_file.h"

// A ".fpt" memo file (level 25): next free block big-endian at 0, block size big-endian at 6;
// every memo starts with its block type 1 and data length, both big-endian. Blocks may be as
// small as one byte.
class TFoxProMemoFile : public TMemoFile {
 public:
  using TMemoFile::TMemoFile;

 protected:
  std::int32_t GetBlockLength() override;
  std::int64_t GetMemoLength() override;
  std::int32_t GetNextFreeBlock() override;
  void SetNextFreeBlock(std::int32_t Value) override;
  void SetBlockLength(std::int32_t Value) override;
  void WriteFirstBlockHeader(std::uint8_t* Block, std::int32_t DataLength) override;
  std::int32_t FirstBlockHeaderSize() const override { return 8; }
  // FoxPro files may use blocks of any size down to one byte: a memo then spans many of them.
  std::int32_t MinimumBlockSize() const override { return 1; }
};
