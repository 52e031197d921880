#pragma once

#include "engine/table/memo_file.h"

// A ".dbt" memo file (levels 3, 4 and 7): next free block little-endian at 0, block size at 20
// (always 512 at level 3). Level-4/7 memos start with FF FF 08 00 and their total length;
// level-3 memos end with two 0x1A bytes. A block that starts FF FF 08 00 is read as a level-4
// block whatever the table's level.
class TDbaseMemoFile : public TMemoFile {
 public:
  using TMemoFile::TMemoFile;

 protected:
  std::int32_t GetBlockLength() override;
  std::int64_t GetMemoLength() override;
  std::int32_t GetNextFreeBlock() override;
  void SetNextFreeBlock(std::int32_t Value) override;
  void SetBlockLength(std::int32_t Value) override;
  void WriteFirstBlockHeader(std::uint8_t* Block, std::int32_t DataLength) override;
  std::int32_t FirstBlockHeaderSize() const override;
};
