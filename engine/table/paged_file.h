#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/table/paged_file_mode.h"
#include "engine/table/pending_writes.h"
#include "engine/table/record_block_cache.h"
#include "platform/os/stream.h"

// Common base of every engine file: a header of fixed size at a fixed position, held in memory,
// and a body of equal-sized pages numbered from 1 behind the header (or from 0 at the start of
// the file); opened by mode, locked by byte ranges. Write failures do not raise: they set the
// sticky WriteError flag, which the owner tests after a sequence of writes.
class TChangeJournal;

// FoxPro locks record n of a table at this offset less n, the header as record 0, and the whole
// file from there down over every record the table can hold (Visual FoxPro's documentation);
// Harbour's CDX readers were seen holding the same byte of a CDX file shared while they read.
inline constexpr std::uint64_t kFoxProLockBase = 2147483646u;

class TPagedFile {
 public:
  TPagedFile();
  virtual ~TPagedFile();
  TPagedFile(const TPagedFile&) = delete;
  TPagedFile& operator=(const TPagedFile&) = delete;

  // Opens by Mode (creating the file first when the mode or AutoCreate asks for it); throws
  // EDatabaseError "Open: file not found" for a missing file, os::EOSError when the system
  // refuses the open (for example another program holds the file exclusively).
  virtual void OpenFile();
  // Writes back a modified header and buffer, frees the stream (a memory stream stays) and
  // restores the mode that was set before opening.
  virtual void CloseFile();
  // Deletes the file from disk; does nothing while open.
  void DeleteFile();
  // Temporary switch of a shared file to exclusive use; on failure the file stays shared and no
  // error is raised (the caller asks CheckExclusiveAccess).
  virtual void TryExclusive();
  virtual void EndExclusive();
  // Raises EDbfError "Exclusive access is required for this operation." in a shared mode.
  void CheckExclusiveAccess() const;
  // Turns a creating disk mode into the matching open mode.
  void DisableForceCreate();

  // File position of a page.
  std::int64_t CalcPageOffset(std::int32_t PageNo) const;
  // 0 <= IntRecNum <= record count.
  bool IsRecordPresent(std::int32_t IntRecNum);
  // Reads one record; answers the bytes read (0 past the end). A file that holds record blocks
  // (SetHoldsRecordBlocks) and is ours alone serves it from a held block.
  virtual std::int32_t ReadRecord(std::int32_t IntRecNum, void* Buffer);
  // ReadRecord for a reader that accepts what another program wrote up to 50 ms ago (as records
  // read ahead): a shared file serves it from a block read within that life.
  std::int32_t ReadRecentRecord(std::int32_t IntRecNum, void* Buffer);
  // Forgets the blocks held for ReadRecentRecord of a shared file, so that the next read asks
  // the file; an exclusive file's blocks stay, as only its own writes change it.
  void ForgetRecentReads();
  virtual void WriteRecord(std::int32_t IntRecNum, const void* Buffer);
  // Count records that follow each other from IntRecNum on, in one write where the read-ahead
  // buffer is off.
  void WriteRecords(std::int32_t IntRecNum, std::int32_t Count, const void* Buffer);
  // Marks the header modified; written at once in a shared mode, else when next flushed.
  virtual void WriteHeader();
  virtual void Flush();
  // Writes a modified header and the write-behind buffer to the file now, as closing would;
  // a failure sets WriteError.
  void WriteBack();

  bool FileCreated() const { return ModeCreatesFile(FMode); }
  bool IsSharedAccess() const { return ModeIsShared(FMode); }
  void ResetError() { FWriteError = false; }

  // Raw locks; callers hold them through TPageLock (page_lock.h), which checks the result and
  // releases on every path.
  [[nodiscard]] bool LockPage(std::int32_t PageNo, bool Wait);
  // One attempt: lrLockViolation while another holder has the page.
  [[nodiscard]] os::TLockResult TryLockPage(std::int32_t PageNo);
  [[nodiscard]] bool LockAllPages(bool Wait);
  void UnlockPage(std::int32_t PageNo);
  void UnlockAllPages();
  // Locks taken beside ours, so that programs that lock a file the FoxPro way wait for us and
  // we for them: page n at Base - n, the whole file from Base down (0: none).
  std::uint64_t ForeignLockBase() const { return FForeignLockBase; }
  void SetForeignLockBase(std::uint64_t Value) { FForeignLockBase = Value; }
  // A reader's shared hold of page 0's foreign lock byte while it reads what another program
  // changes under that byte; waits as a lock with Wait does. False when it was not had.
  [[nodiscard]] bool LockForeignForReading();
  void UnlockForeignForReading();

  // How long a lock taken with Wait waits for another holder before it gives up; a few seconds
  // unless the owner sets another time (DefaultLockWait).
  std::chrono::milliseconds LockWait() const { return FLockWait; }
  void SetLockWait(std::chrono::milliseconds Value) { FLockWait = Value; }
  // The last lock taken with Wait was given up because its time ran out.
  bool LockWaitEnded() const { return FLockWaitEnded; }
  // Every file written since it was opened is synced when it closes (the end of a command).
  static void SetSyncOnClose(bool Value);
  static std::chrono::milliseconds DefaultLockWait();
  static void SetDefaultLockWait(std::chrono::milliseconds Value);

  bool Active() const { return FActive; }
  bool AutoCreate() const { return FAutoCreate; }
  void SetAutoCreate(bool Value);
  TPagedFileMode Mode() const { return FMode; }
  void SetMode(TPagedFileMode Value);
  TPagedFileMode TempMode() const { return FTempMode; }
  bool NeedLocks() const { return FNeedLocks; }
  std::int32_t HeaderOffset() const { return FHeaderOffset; }
  virtual void SetHeaderOffset(std::int32_t NewValue);
  std::int32_t HeaderSize() const { return FHeaderSize; }
  virtual void SetHeaderSize(std::int32_t NewValue);
  std::int32_t RecordSize() const { return FRecordSize; }
  virtual void SetRecordSize(std::int32_t NewValue);
  std::int32_t PageSize() const { return FPageSize; }
  void SetPageSize(std::int32_t NewValue);
  std::int32_t PagesPerRecord() const { return FPagesPerRecord; }
  // Computed from the file size (re-read first in a shared mode), but never more than the owner
  // counts (CountedRecordLimit).
  std::int32_t RecordCount();
  // The records the file's size holds, counted by the owner or not.
  std::int32_t FileRecordCount();
  // Truncates or extends the file to exactly NewValue pages.
  void SetRecordCount(std::int32_t NewValue);
  std::int32_t CachedRecordCount() const { return FCachedRecordCount; }
  bool PageOffsetByHeader() const { return FPageOffsetByHeader; }
  virtual void SetPageOffsetByHeader(bool NewValue);
  bool FileLocked() const { return FFileLocked; }
  // The header image, HeaderSize() bytes.
  std::uint8_t* Header() { return FHeader.data(); }
  const std::uint8_t* Header() const { return FHeader.data(); }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& NewName);
  const std::shared_ptr<os::TStream>& Stream() const { return FStream; }
  // A memory stream for pfMemoryOpen; ignored while open.
  void SetStream(std::shared_ptr<os::TStream> NewStream);
  bool BufferAhead() const { return FBufferAhead; }
  virtual void SetBufferAhead(bool NewValue);
  bool WriteError() const { return FWriteError; }
  // The file's length, with the writes a change still holds.
  std::int64_t FileSize() const;
  // The stream's length: while the file is ours alone only our own writes change it, so it is
  // known without asking the system (an fstat per change, which also makes the next write stamp
  // the file's times anew); a shared file is asked.
  std::int64_t StreamSize() const;
  // The journal that makes this file's changes undoable (change_journal.h), or null. While it
  // has a change under way, writes are held and reach the file once they are journaled.
  TChangeJournal* Journal() const { return FJournal; }
  // After the change was undone in the file: every piece of state read from it is read again,
  // nothing held is written.
  virtual void AfterRollback();

 protected:
  // lrLockViolation only when Wait is false.
  virtual os::TLockResult LockRange(std::uint64_t Offset, std::uint64_t Length, bool Wait);
  virtual bool UnlockRange(std::uint64_t Offset, std::uint64_t Length);
  // LockRange's wait, for an exclusive or a shared lock.
  os::TLockResult LockRangeWaiting(std::uint64_t Offset, std::uint64_t Length, bool Wait, bool Shared);

  // Reads up to Size bytes at Position; answers the bytes read.
  std::int32_t ReadAt(void* Block, std::int32_t Size, std::int64_t Position);
  // Writes Size bytes at Position, continuing after a short write with the rest; sets WriteError
  // and answers false when not all of them could be written.
  bool WriteAt(const void* Block, std::int32_t Size, std::int64_t Position);
  // WriteAt for bytes the file already holds in its first page: stored in place where the
  // stream can (no system call), written otherwise.
  bool StoreAt(const void* Block, std::int32_t Size, std::int64_t Position);
  // One byte at the stream position; -1 at the end.
  int GetByte();
  void PutByte(std::uint8_t Value);
  // Truncates or extends the file to Size bytes (SetRecordCount in bytes).
  void CutFileAt(std::int64_t Size);
  // Reads the header image from the file (writing back a modified one first).
  void LoadHeader();
  // Writes the header image back when modified.
  void StoreHeader();
  // Record blocks are held only for files that ask for them (the table file): pages of other
  // files are read through their own caches.
  void SetHoldsRecordBlocks(bool Value);
  bool VirtualLocks() const { return FVirtualLocks; }
  void SetVirtualLocks(bool Value) { FVirtualLocks = Value; }
  // A file made while its owner is temporarily exclusive returns with it (memo files).
  void SetTempMode(TPagedFileMode Value) { FTempMode = Value; }
  // A write the owner made through others (a change's end) failed.
  void NoteWriteError() { FWriteError = true; }
  bool HeaderModified() const { return FHeaderModified; }
  void SetHeaderModified(bool Value) { FHeaderModified = Value; }
  // Stream size as last known.
  std::int64_t CachedSize() const { return FCachedSize; }
  // The most records the owner counts, whatever lies behind them in the file (a table's header
  // count); no limit unless the owner has one.
  virtual std::int32_t CountedRecordLimit();

  // Before a change ends: writes that objects above the paged file still hold (a write-behind
  // buffer) go to it now, so that the change takes them.
  virtual void GatherForChangeEnd();
  // Where the file's bytes that a change must keep end, given its length at the change's start:
  // bytes behind that point that the change writes over need not be journaled (a table's end
  // mark, which the next record takes).
  virtual std::int64_t ChangeStartSize(std::int64_t FileSize) { return FileSize; }

  TPagedFileMode FMode = pfReadOnly;

 private:
  friend class TChangeJournal;
  // A change is under way: writes are held for the journal.
  bool Holding() const;
  // False when a write that went to the file at once failed.
  bool Hold(const void* Block, std::int32_t Size, std::int64_t Position, bool InPlace);
  // The writes themselves, past the journal.
  bool WriteToFile(const void* Block, std::int32_t Size, std::int64_t Position);
  bool StoreToFile(const void* Block, std::int32_t Size, std::int64_t Position);
  // One of the two, as the held write asks.
  bool WriteThrough(const void* Block, std::int32_t Size, std::int64_t Position, bool InPlace);
  // Held writes go to the journal and the file before a lock is given up.
  void SpillBeforeUnlock();
  os::TLockResult TryOrWaitForPage(std::int32_t PageNo, bool Wait);
  // Our own lock of a page, and the foreign one beside it (ForeignLockBase).
  os::TLockResult LockOwnPage(std::int32_t PageNo, bool Wait);
  void UnlockOwnPage(std::int32_t PageNo);
  os::TLockResult LockForeignPage(std::int32_t PageNo, bool Wait);
  // The foreign range of a file lock: every record the table can hold, and its header.
  std::uint64_t ForeignFileLockStart() const;
  void SpillOrNote();
  // The header image as the change found it (changes of it not yet written included), which an
  // undone change returns to.
  void NoteChangeStart();
  void ForgetChangeStart();
  void SetMemoryOrDiskStream();
  void UpdateBufferSize();
  void ResetHeldBlocks();
  std::int32_t ReadHeldRecord(std::int32_t IntRecNum, void* Buffer, bool FreshOnly);
  void FlushBuffer();
  void NoteEndPosition(std::int64_t Position);
  std::int32_t ComputeRecordCount() const;

  std::shared_ptr<os::TStream> FStream;
  std::int32_t FHeaderOffset = 0;
  std::int32_t FHeaderSize = 0;
  std::int32_t FRecordSize = 0;
  std::int32_t FPageSize = 0;
  std::int32_t FRecordCount = 0;
  std::int32_t FPagesPerRecord = 0;
  std::int64_t FCachedSize = 0;
  // The stream's exact length while the file is ours alone; -1 when it must be asked.
  mutable std::int64_t FKnownSize = -1;
  std::int32_t FCachedRecordCount = 0;
  std::vector<std::uint8_t> FHeader;
  bool FActive = false;
  bool FNeedRecalc = false;
  bool FHeaderModified = false;
  bool FPageOffsetByHeader = true;
  TPagedFileMode FTempMode = pfNone;
  TPagedFileMode FUserMode = pfNone;
  bool FAutoCreate = false;
  bool FNeedLocks = false;
  bool FVirtualLocks = true;
  std::uint64_t FForeignLockBase = 0;
  bool FFileLocked = false;
  std::string FFileName;
  std::vector<std::uint8_t> FBuffer;  // read-ahead buffer; empty while read-ahead is off
  bool FBufferAhead = false;
  std::int32_t FBufferPage = -1;
  std::int64_t FBufferOffset = -1;
  std::int32_t FBufferSize = 0;
  std::int32_t FBufferReadSize = 0;
  std::int32_t FBufferMaxSize = 0;
  bool FBufferModified = false;
  // A piece of the write-behind buffer failed to reach the file: nothing more is written from it
  // until the buffer is switched.
  bool FBufferLost = false;
  bool FWriteError = false;
  bool FHoldsRecordBlocks = false;
  // Pieces of the record area read for ReadRecord and ReadRecentRecord; every write forgets the
  // blocks it touches before it goes to the file.
  TRecordBlockCache FHeldBlocks;
  std::chrono::milliseconds FLockWait = DefaultLockWait();
  bool FLockWaitEnded = false;
  bool FWrittenSinceOpen = false;
  TChangeJournal* FJournal = nullptr;
  TPendingWrites FPending;
  std::vector<std::uint8_t> FHeaderAtChangeStart;
  bool FHeaderModifiedAtChangeStart = false;
  bool FChangeStartNoted = false;
};
