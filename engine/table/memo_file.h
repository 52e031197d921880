#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/table/paged_file.h"
#include "engine/table/xbase_version.h"
#include "platform/os/stream.h"

class TDbfFile;

// A memo file: memo texts kept beside the table in chains of consecutive fixed-size blocks,
// block n at file position n x block size; the first 512 bytes are the header. The record holds
// the number of a memo's first block. The descendants supply the header and block layouts.
class TMemoFile : public TPagedFile {
 public:
  static constexpr std::int64_t kDamagedMemoLength = -2;

  // Remembers the owning table (may be null) and takes over its temporary mode, so that a memo
  // file made during a temporary exclusive opening returns with the table.
  explicit TMemoFile(TDbfFile* ADbfFile);
  ~TMemoFile() override;

  // Opens the file in the mode set before; a new file gets its header. A second call does nothing.
  virtual void Open();
  // Closes the file and frees the block buffer.
  virtual void Close();

  // Empties DestStream and fills it with the memo starting at BlockNo. A chain that runs past
  // the end of the file yields what the file holds. Answers false when the memo could not be
  // read whole (a damaged memo file: cut short, a block number or length past its end, no end
  // mark), so that a caller can report it; no memo (BlockNo 0) is whole.
  bool ReadMemo(std::int32_t BlockNo, os::TStream& DestStream);
  // Writes the whole of Src as a memo at the end of the chain space and sets BlockNo to its first
  // block; the memo stored at BlockNo (ReadSize bytes) is left as it is, so that it stays whole
  // until the record points elsewhere. An empty Src sets BlockNo to 0. Raises EDbfError when there is no usable memo
  // file, EDbfWriteError when the file could not be written.
  void WriteMemo(std::int32_t& BlockNo, std::int32_t ReadSize, os::TStream& Src);

  // Blocks the memo starting at BlockNo spans by its own header (or end marks); 0 for none.
  std::int64_t ChainBlocks(std::int32_t BlockNo);
  // Blocks the file holds, the last one perhaps in part.
  std::int64_t BlocksInFile();
  // Why the header's next free block cannot be where new memos go (beyond the blocks the file
  // holds: memos were cut off); empty when it can.
  std::string NextFreeProblem();
  // Mends what NextFreeProblem finds: the next free block set to the file's end (a header cut
  // off written anew); answers what was done, empty when nothing was wrong. Raises
  // EDbfWriteError when the header cannot be written.
  std::string RepairNextFree();

  TXBaseVersion DbfVersion() const { return FDbfVersion; }
  void SetDbfVersion(TXBaseVersion Value) { FDbfVersion = Value; }
  // Block size for a file created by Open; 0 when an existing file is opened.
  std::int32_t MemoRecordSize() const { return FMemoRecordSize; }
  void SetMemoRecordSize(std::int32_t Value) { FMemoRecordSize = Value; }
  // The block size in use; 0 while closed or when the file has none.
  std::int32_t BlockSize() const { return FBlockSize; }

 protected:
  // The block size the header gives.
  virtual std::int32_t GetBlockLength() = 0;
  // The data length of the memo whose first block is in the buffer; -1 for a chain ended by
  // two 0x1A bytes, kDamagedMemoLength for a block header that cannot be right.
  virtual std::int64_t GetMemoLength() = 0;
  virtual std::int32_t GetNextFreeBlock() = 0;
  virtual void SetNextFreeBlock(std::int32_t Value) = 0;
  virtual void SetBlockLength(std::int32_t Value) = 0;
  // Puts the block header of a first block that starts a memo of DataLength bytes into Block.
  virtual void WriteFirstBlockHeader(std::uint8_t* Block, std::int32_t DataLength) = 0;
  // Bytes in front of the data in the first block of a memo this file writes.
  virtual std::int32_t FirstBlockHeaderSize() const = 0;
  // The smallest block size the file can be used with.
  virtual std::int32_t MinimumBlockSize() const;

  // The block buffer: one block plus two zero bytes.
  std::uint8_t* Buffer() { return FBuffer.data(); }
  bool IsTerminatedLevel() const { return FDbfVersion == xBaseIII; }

 private:
  bool UsableBlockSize() const;
  // Reads the start of block BlockNo (at least a block header's worth) into the buffer, zeros
  // behind what the file holds; answers the bytes read.
  std::int32_t ReadFirstBlock(std::int32_t BlockNo);
  // Copies Length bytes from Position on; false when the file holds fewer.
  bool ReadBytes(std::int64_t Position, std::int64_t Length, os::TStream& DestStream);
  std::int32_t FirstDataBlock() const;
  std::int32_t AllocateChain(std::int32_t BlocksNeeded);
  bool ReadTerminated(std::int32_t BlockNo, os::TStream& DestStream);

  TDbfFile* FDbfFile = nullptr;
  TXBaseVersion FDbfVersion = xBaseIV;
  std::int32_t FMemoRecordSize = 0;
  bool FOpened = false;
  std::vector<std::uint8_t> FBuffer;
  std::int32_t FBlockSize = 0;
};
