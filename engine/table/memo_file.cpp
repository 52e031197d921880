#include "engine/table/memo_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/messages/dbf_error.h"
#include "engine/messages/memo_messages.h"
#include "engine/messages/table_messages.h"
#include "engine/table/page_lock.h"
#include "engine/table/table_file.h"
#include "platform/os/memory_stream.h"

namespace {

constexpr std::int32_t kMemoHeaderSize = 512;
constexpr std::uint8_t kEndOfMemo = 0x1A;
// Level-3 memos end with two 0x1A bytes.
constexpr std::int32_t kTerminatorSize = 2;
constexpr std::int64_t kMaxFileSize = std::numeric_limits<std::int32_t>::max();
// A memo whose length its first block gives starts with 8 bytes of block header in both kinds
// of file (dBase IV FF FF 08 00 and length, FoxPro type and length), whatever the table's level.
constexpr std::int32_t kLengthBlockHeaderSize = 8;
// Memo bytes are read and written in pieces of about this size, whatever the block size (FoxPro
// files may have blocks of a single byte).
constexpr std::int64_t kPieceSize = 64 * 1024;

std::int64_t CeilDiv(std::int64_t value, std::int64_t divisor) { return (value + divisor - 1) / divisor; }

}  // namespace

TMemoFile::TMemoFile(TDbfFile* ADbfFile) : FDbfFile(ADbfFile) {
  if (FDbfFile != nullptr) SetTempMode(FDbfFile->TempMode());
}

TMemoFile::~TMemoFile() {
  try {
    TMemoFile::Close();
  } catch (...) {
    // Nothing can be reported from a destructor.
  }
}

void TMemoFile::Open() {
  if (FOpened) return;
  SetPageOffsetByHeader(false);
  SetVirtualLocks(false);
  OpenFile();
  SetHeaderSize(kMemoHeaderSize);
  if (FDbfVersion == xBaseIII) Header()[16] = 0x03;
  if (FileCreated()) {
    // The first free block is the first one wholly behind the header.
    const std::int32_t next = FMemoRecordSize >= 1 && FMemoRecordSize <= kMemoHeaderSize
                                  ? static_cast<std::int32_t>(CeilDiv(kMemoHeaderSize, FMemoRecordSize))
                                  : 1;
    SetNextFreeBlock(next);
    SetBlockLength(FMemoRecordSize);
    WriteHeader();
    // A new memo file's header must be in the file before a table relies on it.
    StoreHeader();
    if (WriteError()) {
      ResetError();
      throw EDbfWriteError(kMsgWriteError);
    }
  }
  FBlockSize = GetBlockLength();
  if (FBlockSize == 0 && FDbfVersion == xFoxPro) {
    FBlockSize = kMemoHeaderSize;
    SetBlockLength(FBlockSize);
    WriteHeader();
  }
  SetRecordSize(std::max<std::int32_t>(FBlockSize, 0));
  // The buffer holds at least a block header, also when blocks are smaller.
  FBuffer.assign(static_cast<std::size_t>(std::max(FBlockSize, kLengthBlockHeaderSize)) + 2, 0);
  FOpened = true;
}

void TMemoFile::Close() {
  CloseFile();
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FBlockSize = 0;
  FOpened = false;
}

bool TMemoFile::UsableBlockSize() const {
  return FOpened && FBlockSize > 0 && FBlockSize >= MinimumBlockSize();
}

std::int32_t TMemoFile::MinimumBlockSize() const {
  // A block must at least hold the block header; a header giving less cannot be trusted.
  return FirstBlockHeaderSize();
}

std::int32_t TMemoFile::ReadFirstBlock(std::int32_t BlockNo) {
  const std::int32_t span = static_cast<std::int32_t>(FBuffer.size()) - 2;
  const std::int32_t read = ReadAt(FBuffer.data(), span, static_cast<std::int64_t>(BlockNo) * FBlockSize);
  if (read > 0) std::fill(FBuffer.begin() + read, FBuffer.end(), 0);
  return read;
}

bool TMemoFile::ReadBytes(std::int64_t Position, std::int64_t Length, os::TStream& DestStream) {
  // Only what the file holds is copied: a length beyond it gives a shorter memo, never a huge
  // allocation.
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(Length, kPieceSize)));
  while (Length > 0) {
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(Length, kPieceSize));
    const std::int32_t read = ReadAt(piece.data(), wanted, Position);
    if (read > 0 && DestStream.Write(piece.data(), static_cast<std::size_t>(read)) != static_cast<std::size_t>(read))
      return false;
    if (read < wanted) return false;
    Position += read;
    Length -= read;
  }
  return true;
}

std::int32_t TMemoFile::FirstDataBlock() const {
  return static_cast<std::int32_t>(CeilDiv(kMemoHeaderSize, FBlockSize));
}

bool TMemoFile::ReadMemo(std::int32_t BlockNo, os::TStream& DestStream) {
  if (!DestStream.SetSize(0)) return false;
  DestStream.Seek(0, os::soBeginning);
  if (BlockNo == 0) return true;
  if (BlockNo < 0 || !UsableBlockSize()) return false;
  const std::int32_t first = ReadFirstBlock(BlockNo);
  if (first <= 0) return false;
  const std::int64_t length = GetMemoLength();
  // A block header cut off by the file's end reads as zeros: no length to go by.
  if (length == kDamagedMemoLength || (length >= 0 && first < kLengthBlockHeaderSize)) return false;
  // A memo within the block just read is taken from it rather than read a second time.
  if (length >= 0 && length <= first - kLengthBlockHeaderSize)
    return length == 0 ||
           DestStream.Write(FBuffer.data() + kLengthBlockHeaderSize, static_cast<std::size_t>(length)) ==
               static_cast<std::size_t>(length);
  if (length >= 0)
    return ReadBytes(static_cast<std::int64_t>(BlockNo) * FBlockSize + kLengthBlockHeaderSize, length, DestStream);
  return ReadTerminated(BlockNo, DestStream);
}

bool TMemoFile::ReadTerminated(std::int32_t BlockNo, os::TStream& DestStream) {
  std::int64_t block = BlockNo;
  std::int32_t read = ReadRecord(BlockNo, FBuffer.data());
  bool endedWithMarker = false;
  for (;;) {
    std::fill(FBuffer.begin() + read, FBuffer.end(), 0);
    if (endedWithMarker && (FBuffer[0] == kEndOfMemo || FBuffer[0] == 0)) {
      // The end pair spans two blocks: its first byte is already in the stream.
      const std::int64_t size = DestStream.Size();
      if (size > 0 && DestStream.SetSize(size - 1)) DestStream.Seek(0, os::soEnd);
      return true;
    }
    // The end is a 0x1A followed by another 0x1A (or a zero byte) within the block.
    for (std::int32_t i = 0; i + 1 < FBlockSize; ++i) {
      if (FBuffer[static_cast<std::size_t>(i)] == kEndOfMemo &&
          (FBuffer[static_cast<std::size_t>(i) + 1] == kEndOfMemo || FBuffer[static_cast<std::size_t>(i) + 1] == 0)) {
        if (i > 0) DestStream.Write(FBuffer.data(), static_cast<std::size_t>(i));
        return true;
      }
    }
    if (DestStream.Write(FBuffer.data(), static_cast<std::size_t>(read)) != static_cast<std::size_t>(read))
      return false;
    // A short block is the end of the file, reached before the end mark.
    if (read < FBlockSize || ++block > std::numeric_limits<std::int32_t>::max()) return false;
    endedWithMarker = FBuffer[static_cast<std::size_t>(FBlockSize) - 1] == kEndOfMemo;
    read = ReadRecord(static_cast<std::int32_t>(block), FBuffer.data());
    if (read <= 0) return false;
  }
}

std::int64_t TMemoFile::ChainBlocks(std::int32_t BlockNo) {
  if (BlockNo <= 0 || !UsableBlockSize()) return 0;
  if (ReadFirstBlock(BlockNo) <= 0) return 0;
  const std::int64_t length = GetMemoLength();
  if (length >= 0) return std::max<std::int64_t>(CeilDiv(kLengthBlockHeaderSize + length, FBlockSize), 1);
  os::TMemoryStream text;
  ReadTerminated(BlockNo, text);
  return CeilDiv(std::max<std::int64_t>(text.Size(), 0) + kTerminatorSize, FBlockSize);
}

std::int64_t TMemoFile::BlocksInFile() {
  if (!UsableBlockSize() || !Stream()) return 0;
  return CeilDiv(std::max<std::int64_t>(FileSize(), 0), FBlockSize);
}

std::string TMemoFile::NextFreeProblem() {
  // A file cut inside its header lost the next free block with it.
  const std::int64_t size = std::max<std::int64_t>(StreamSize(), 0);
  if (UsableBlockSize() && size < kMemoHeaderSize) return MemoHeaderCutReason(size, kMemoHeaderSize);
  const std::int64_t blocks = BlocksInFile();
  const std::int64_t next = static_cast<std::uint32_t>(GetNextFreeBlock());
  if (!UsableBlockSize() || next <= blocks) return std::string();
  return MemoFileCutReason(next, blocks);
}

std::string TMemoFile::RepairNextFree() {
  const std::string problem = NextFreeProblem();
  if (problem.empty()) return problem;
  const std::int64_t size = std::max<std::int64_t>(StreamSize(), 0);
  const auto next = static_cast<std::int32_t>(std::max<std::int64_t>(CeilDiv(size, FBlockSize), FirstDataBlock()));
  SetNextFreeBlock(next);
  if (size < kMemoHeaderSize) SetBlockLength(FBlockSize);  // the cut took it with the header
  WriteHeader();
  StoreHeader();
  if (WriteError()) {
    ResetError();
    throw EDbfWriteError(kMsgWriteError);
  }
  return problem + "; the next free block is now " + std::to_string(next);
}

std::int32_t TMemoFile::AllocateChain(std::int32_t BlocksNeeded) {
  // Another program may have appended since the header was read: read it again under the lock.
  LoadHeader();
  const std::string problem = NextFreeProblem();
  if (!problem.empty())
    throw EDbfError(TDbErrorKind::InvalidTable, DamagedMemoFileMessage(FileName(), problem), {FileName(), problem});
  // New chains start at the end of the file. In a sound file that is where the header's next
  // free block points; a damaged mark must neither send the memo over blocks the file already
  // holds (or into the header) nor far beyond its end.
  const std::int64_t size = std::max<std::int64_t>(Stream() ? FileSize() : 0, 0);
  const std::int64_t next = std::max<std::int64_t>(CeilDiv(size, FBlockSize), FirstDataBlock());
  if ((next + BlocksNeeded) * FBlockSize > kMaxFileSize) throw EDbfError(kMsgMemoFileTooLarge);
  return static_cast<std::int32_t>(next);
}

void TMemoFile::WriteMemo(std::int32_t& BlockNo, std::int32_t /*ReadSize*/, os::TStream& Src) {
  const std::int64_t length = std::max<std::int64_t>(Src.Size(), 0);
  if (length == 0) {
    BlockNo = 0;
    return;
  }
  if (!FOpened) throw EDbfError(TDbErrorKind::MemoFileMissing, MemoFileMissingMessage(FileName()));
  if (!UsableBlockSize()) throw EDbfError(InvalidMemoBlockSizeMessage(FBlockSize, FileName()));
  const bool terminated = FDbfVersion == xBaseIII;
  const std::int64_t prefixSize = FirstBlockHeaderSize();
  const std::int64_t suffixSize = terminated ? kTerminatorSize : 0;
  const std::int64_t total = prefixSize + length + suffixSize;
  if (total > kMaxFileSize) throw EDbfError(kMsgMemoFileTooLarge);
  const auto blocksNeeded = static_cast<std::int32_t>(CeilDiv(total, FBlockSize));
  // Every memo goes to a new chain, also one that would fit into the blocks the old one holds:
  // until the record points to the new chain the old memo stays whole, whether a block write
  // or the record write fails, and other programs reading it never see half of each. The old
  // blocks are reclaimed when the table is packed.
  const TPageLock headerLock(*this, 0, true);
  const std::int32_t first = AllocateChain(blocksNeeded);

  std::vector<std::uint8_t> prefix(static_cast<std::size_t>(prefixSize));
  if (prefixSize > 0) WriteFirstBlockHeader(prefix.data(), static_cast<std::int32_t>(length));
  const std::uint8_t suffix[kTerminatorSize] = {kEndOfMemo, kEndOfMemo};
  // The chain goes out in pieces of whole blocks: block header, data, end bytes, and spaces up
  // to the end of the last block.
  const std::int64_t chainSize = static_cast<std::int64_t>(blocksNeeded) * FBlockSize;
  const std::int64_t pieceSize = std::max<std::int64_t>(kPieceSize - kPieceSize % FBlockSize, FBlockSize);
  std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min(pieceSize, chainSize)));
  Src.Seek(0, os::soBeginning);
  for (std::int64_t done = 0; done < chainSize && !WriteError(); done += pieceSize) {
    const std::int64_t count = std::min(pieceSize, chainSize - done);
    std::fill(piece.begin(), piece.end(), ' ');
    for (std::int64_t at = 0; at < count;) {
      const std::int64_t position = done + at;  // within prefix + data + suffix
      std::int64_t taken;
      auto* target = piece.data() + at;
      if (position < prefixSize) {
        taken = std::min(prefixSize - position, count - at);
        std::memcpy(target, prefix.data() + position, static_cast<std::size_t>(taken));
      } else if (position < prefixSize + length) {
        taken = std::min(prefixSize + length - position, count - at);
        const std::size_t got = Src.Read(target, static_cast<std::size_t>(taken));
        // A source that delivers less than it claimed leaves blanks, never stale bytes.
        if (got < static_cast<std::size_t>(taken)) std::fill(target + got, target + taken, ' ');
      } else if (position < total) {
        taken = std::min(total - position, count - at);
        std::memcpy(target, suffix + (position - prefixSize - length), static_cast<std::size_t>(taken));
      } else {
        break;  // the spaces behind the memo
      }
      at += taken;
    }
    WriteAt(piece.data(), static_cast<std::int32_t>(count), static_cast<std::int64_t>(first) * FBlockSize + done);
  }
  if (WriteError()) {
    ResetError();
    throw EDbfWriteError(kMsgWriteError);
  }
  SetNextFreeBlock(first + blocksNeeded);
  WriteHeader();
  if (WriteError()) {
    ResetError();
    throw EDbfWriteError(kMsgWriteError);
  }
  BlockNo = first;
}
