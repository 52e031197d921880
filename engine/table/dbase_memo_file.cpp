/*
 * Gives the shared memo code the layout of this format: where the header keeps the next free block
 * and the block size, and how a memo's first block states its length. The table level decides
 * between blocks with a signature and length and blocks that hold text from their first byte.
 * Reads and writes go to the bytes behind Header() and Buffer(), so these must be loaded
 * beforehand.
 */
#include "engine/table/dbase_memo_file.h"

#include "engine/table/byte_order.h"

namespace {
constexpr std::int32_t kLevel3BlockSize = 512;
constexpr std::uint8_t kBlockSignature[4] = {0xFF, 0xFF, 0x08, 0x00};
constexpr std::uint32_t kBlockHeaderSize = 8;
}  // namespace

std::int32_t TDbaseMemoFile::GetBlockLength() {
  if (DbfVersion() == xBaseIII) return kLevel3BlockSize;
  // dBase III programs leave the field 0 also beside tables that read as level 4 (those with a
  // language driver byte); their blocks are 512 bytes.
  const std::int32_t blockSize = ReadLE16(Header() + 20);
  return blockSize == 0 ? kLevel3BlockSize : blockSize;
}

// Answers the length of the text alone, or one of two special values: -1 when the signature is
// absent and the end must be searched for, kDamagedMemoLength when the stored total is impossible.
std::int64_t TDbaseMemoFile::GetMemoLength() {
  const std::uint8_t* block = Buffer();
  for (int i = 0; i < 4; ++i)
    if (block[i] != kBlockSignature[i]) return -1;  // a chain ended by 0x1A bytes
  const std::uint32_t total = ReadLE32(block + 4);
  // The stored total includes the 8 header bytes: 108 means 100 bytes of text, 8 an empty memo. A
  // total below 8 would wrap round in the unsigned subtraction, so it is caught first.
  return total < kBlockHeaderSize ? kDamagedMemoLength : static_cast<std::int64_t>(total - kBlockHeaderSize);
}

std::int32_t TDbaseMemoFile::GetNextFreeBlock() {
  return static_cast<std::int32_t>(ReadLE32(Header()));
}

void TDbaseMemoFile::SetNextFreeBlock(std::int32_t Value) {
  WriteLE32(Header(), static_cast<std::uint32_t>(Value));
}

void TDbaseMemoFile::SetBlockLength(std::int32_t Value) {
  // The field is 16 bits wide, so Value must stay below 65536; a stored 0 is read back as 512.
  WriteLE16(Header() + 20, static_cast<std::uint16_t>(Value));
}

void TDbaseMemoFile::WriteFirstBlockHeader(std::uint8_t* Block, std::int32_t DataLength) {
  for (int i = 0; i < 4; ++i) Block[i] = kBlockSignature[i];
  // Counts the header in, as GetMemoLength takes it off again: 100 bytes of text are stored as
  // 108.
  WriteLE32(Block + 4, kBlockHeaderSize + static_cast<std::uint32_t>(DataLength));
}

std::int32_t TDbaseMemoFile::FirstBlockHeaderSize() const {
  return DbfVersion() == xBaseIII ? 0 : static_cast<std::int32_t>(kBlockHeaderSize);
}
