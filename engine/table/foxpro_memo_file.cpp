/*
 * Gives TMemoFile the FoxPro byte layout by reading and writing big-endian numbers straight in the
 * Header() and Buffer() bytes, keeping no copy of its own.
 */
#include "engine/table/foxpro_memo_file.h"

#include "engine/table/byte_order.h"

namespace {
constexpr std::uint32_t kTextBlockType = 1;
}

std::int32_t TFoxProMemoFile::GetBlockLength() { return ReadBE16(Header() + 6); }

std::int64_t TFoxProMemoFile::GetMemoLength() { return ReadBE32(Buffer() + 4); }

std::int32_t TFoxProMemoFile::GetNextFreeBlock() {
  return static_cast<std::int32_t>(ReadBE32(Header()));
}

void TFoxProMemoFile::SetNextFreeBlock(std::int32_t Value) {
  WriteBE32(Header(), static_cast<std::uint32_t>(Value));
}

// The field holds 16 bits: a Value of 65536 would be stored as 0.
void TFoxProMemoFile::SetBlockLength(std::int32_t Value) {
  WriteBE16(Header() + 6, static_cast<std::uint16_t>(Value));
}

void TFoxProMemoFile::WriteFirstBlockHeader(std::uint8_t* Block, std::int32_t DataLength) {
  WriteBE32(Block, kTextBlockType);
  WriteBE32(Block + 4, static_cast<std::uint32_t>(DataLength));
}
