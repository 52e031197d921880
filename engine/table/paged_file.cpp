/*
 * Reads and writes a file as numbered fixed-size records behind an optional header, and locks
 * single pages or the whole file against other programs. Records pass through a write-behind
 * buffer, through held read blocks or straight to the stream, depending on the mode and sizes set.
 * Writes end in WriteAt or StoreAt, which hand the bytes to Hold while the journal has a change
 * under way and to the stream otherwise. FCachedSize is the length from which records are counted,
 * so whatever lengthens or cuts the file must keep it right. A write the stream refuses sets
 * FWriteError or is noted in the journal.
 */
#include "engine/table/paged_file.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

#include "engine/messages/dbf_error.h"
#include "engine/table/change_journal.h"
#include "engine/messages/table_messages.h"
#include "platform/os/file_layer.h"
#include "platform/os/file_system.h"
#include "platform/os/memory_stream.h"
#include "platform/os/sleep.h"

namespace {

// Virtual lock bytes lie far beyond any data so that other dBase programs see the same bytes.
constexpr std::uint64_t kVirtualRecordLockBase = 0xEFFFFFFEu;
// The range ends at 0xEFFFFFFF and so covers the lock bytes of pages 0 to 1000000000, which count
// down from kVirtualRecordLockBase: a whole-file lock and another program's record lock exclude
// each other.
constexpr std::uint64_t kVirtualFileLockOffset = 0xB46535FEu;
constexpr std::uint64_t kVirtualFileLockLength = 1000000002u;
constexpr std::uint64_t kRealFileLockLength = 0x7FFFFFFFu;
constexpr std::int32_t kReadAheadSize = 65536;
// Held record blocks: sizes chosen by measuring walks in index order (bench/index, see
// docs/benchmarks.md).
constexpr std::int32_t kHeldBlockSize = 32768;
// 4 MiB in all, which is 128 blocks of the full 32768 bytes.
constexpr std::size_t kHeldBlocksBytes = 4u << 20;
constexpr std::uint32_t kLockRetryMs = 10;
constexpr std::uint32_t kReadRetryMs = 1;

}  // namespace

namespace {

std::chrono::milliseconds gDefaultLockWait{5000};
bool gSyncOnClose = false;

}  // namespace

std::chrono::milliseconds TPagedFile::DefaultLockWait() { return gDefaultLockWait; }

void TPagedFile::SetDefaultLockWait(std::chrono::milliseconds Value) { gDefaultLockWait = Value; }

void TPagedFile::SetSyncOnClose(bool Value) { gSyncOnClose = Value; }

TPagedFile::TPagedFile() = default;

TPagedFile::~TPagedFile() {
  try {
    // The whole-file lock goes back first, because CloseFile lets go of the stream and clears
    // FFileLocked. The journal is left last, since closing may still have to spill pending bytes
    // through it.
    if (FFileLocked) UnlockAllPages();
    TPagedFile::CloseFile();
  } catch (...) {
    // Nothing can be reported from a destructor; the file is closed by the stream's own end.
  }
  if (FJournal != nullptr) FJournal->Detach(*this);
}

// Like the three setters after it, this is ignored without a word while the file is open; the
// caller has to close the file first.
void TPagedFile::SetAutoCreate(bool Value) {
  if (!FActive) FAutoCreate = Value;
}

void TPagedFile::SetMode(TPagedFileMode Value) {
  if (!FActive) FMode = Value;
}

void TPagedFile::SetFileName(const std::string& NewName) {
  if (!FActive) FFileName = NewName;
}

void TPagedFile::SetStream(std::shared_ptr<os::TStream> NewStream) {
  if (!FActive) FStream = std::move(NewStream);
}

void TPagedFile::OpenFile() {
  if (FActive) return;
  // FMode may turn into a creating mode below. The mode asked for is kept apart, so that CloseFile
  // and the failure paths can put it back and a later opening does not empty the file again.
  FUserMode = FMode;
  if (FMode == pfMemoryCreate || FMode == pfMemoryOpen) {
    if (!FStream) {
      // With no stream supplied there is nothing to open, so even pfMemoryOpen starts an empty
      // one.
      FMode = pfMemoryCreate;
      FStream = std::make_shared<os::TMemoryStream>();
    }
  } else {
    if (!os::FileExists(FFileName)) {
      if (FAutoCreate) {
        if (FMode == pfExclusiveOpen)
          FMode = pfExclusiveCreate;
        else if (FMode == pfReadWriteOpen || FMode == pfReadOnly)
          FMode = pfReadWriteCreate;
      }
      if (!FileCreated()) {
        FMode = FUserMode;
        throw EDatabaseError(TDbErrorKind::FileNotFound, FileNotFoundMessage(FFileName), {FFileName});
      }
    }
    const os::TFileAccess access = FMode == pfReadOnly ? os::faReadOnly
                                   : IsSharedAccess()  ? os::faReadWriteShared
                                                       : os::faReadWriteExclusive;
    try {
      // An existing file is emptied only once the open (and its share mode) succeeded.
      FStream = os::OpenFileStream(FFileName, access, FileCreated() ? os::fcCreate : os::fcOpenExisting);
    } catch (...) {
      FMode = FUserMode;
      throw;
    }
    if (FileCreated() && !FStream->SetSize(0)) FWriteError = true;
  }
  // The order matters: StreamSize may remember a length only when FNeedLocks and FActive already
  // tell that the file is held alone, and UpdateBufferSize allocates a buffer only for an active
  // file.
  FKnownSize = -1;
  FNeedLocks = IsSharedAccess();
  FActive = true;
  FCachedSize = std::max<std::int64_t>(StreamSize(), 0);
  FNeedRecalc = true;
  UpdateBufferSize();
}

void TPagedFile::CloseFile() {
  if (!FActive) return;
  // Buffered records and the header go out first, since during a change they only reach FPending,
  // which is spilled next. The flush to disk comes after that, so that it covers all of them.
  WriteBack();
  // What a change holds must reach the file while its stream is there.
  if (!FPending.Empty() && FJournal != nullptr) SpillOrNote();
  FPending.Clear();
  if (gSyncOnClose && FWrittenSinceOpen && FStream && !FStream->Flush()) FWriteError = true;
  FWrittenSinceOpen = false;
  FBuffer.clear();
  FBuffer.shrink_to_fit();
  FBufferPage = -1;
  FBufferOffset = -1;
  FBufferSize = 0;
  // A memory stream is the file itself, so it stays with the object and the next OpenFile finds
  // its bytes again.
  if (FMode != pfMemoryCreate && FMode != pfMemoryOpen) FStream.reset();
  FKnownSize = -1;
  FFileLocked = false;
  FMode = FUserMode;
  FActive = false;
  FCachedRecordCount = 0;
  ResetHeldBlocks();
}

void TPagedFile::WriteBack() {
  if (!FActive) return;
  FlushBuffer();
  StoreHeader();
}

void TPagedFile::DeleteFile() {
  if (!FActive) os::DeleteFile(FFileName);
}

void TPagedFile::TryExclusive() {
  if (FTempMode != pfNone || !IsSharedAccess()) return;
  // FTempMode is both the mode to return to and the mark that a temporary opening is under way.
  // pfReadWriteCreate is noted as pfReadWriteOpen, because returning in a creating mode would
  // empty the file.
  FTempMode = FMode == pfReadOnly ? pfReadOnly : pfReadWriteOpen;
  CloseFile();
  FMode = pfExclusiveOpen;
  try {
    OpenFile();
  } catch (const os::EOSError&) {
    // Only this file goes back; the owner switches its other files after a success alone.
    TPagedFile::EndExclusive();
  }
}

void TPagedFile::EndExclusive() {
  if (FTempMode == pfNone) return;
  CloseFile();
  FMode = FTempMode;
  FTempMode = pfNone;
  OpenFile();
}

void TPagedFile::CheckExclusiveAccess() const {
  if (IsSharedAccess()) throw EDbfError(TDbErrorKind::ExclusiveRequired, kMsgExclusiveAccessRequired);
}

// Turns a creating mode into its opening counterpart, so that reopening the file keeps its
// contents; other modes stay as they are.
void TPagedFile::DisableForceCreate() {
  if (FMode == pfExclusiveCreate)
    FMode = pfExclusiveOpen;
  else if (FMode == pfReadWriteCreate)
    FMode = pfReadWriteOpen;
}

// Pages behind a header count from 1, and page 0 is the start of the file. With a header of 66
// bytes at offset 0 and pages of 100, page 1 lies at 66 and page 3 at 266; without the header rule
// page 3 lies at 300.
std::int64_t TPagedFile::CalcPageOffset(std::int32_t PageNo) const {
  if (!FPageOffsetByHeader) return static_cast<std::int64_t>(PageNo) * FPageSize;
  if (PageNo == 0) return 0;
  return static_cast<std::int64_t>(FHeaderOffset) + FHeaderSize +
         (static_cast<std::int64_t>(PageNo) - 1) * FPageSize;
}

// Counts whole pages only: 1000 bytes with a header of 66 and pages of 100 leave 934, hence 9. A
// file shorter than its header gives a negative body, which the clamp turns into 0.
std::int32_t TPagedFile::ComputeRecordCount() const {
  if (FPageSize <= 0 || !FActive) return 0;
  std::int64_t body = FCachedSize;
  if (FPageOffsetByHeader) body -= static_cast<std::int64_t>(FHeaderSize) + FHeaderOffset;
  const std::int64_t count = body / FPageSize;
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TPagedFile::CountedRecordLimit() { return std::numeric_limits<std::int32_t>::max(); }

std::int32_t TPagedFile::RecordCount() {
  const std::int32_t held = FileRecordCount();
  return held > 0 ? std::min(held, CountedRecordLimit()) : held;
}

std::int32_t TPagedFile::FileRecordCount() {
  // Other programs can lengthen or cut a shared file at any time, so its length is asked on each
  // call. A file held alone changes only through this object, which keeps FCachedSize itself.
  if (FActive && FNeedLocks) {
    const std::int64_t size = FileSize();
    if (size >= 0 && size != FCachedSize) {
      FCachedSize = size;
      FNeedRecalc = true;
    }
  }
  if (FNeedRecalc) {
    FRecordCount = ComputeRecordCount();
    FNeedRecalc = false;
  }
  return FActive ? FRecordCount : 0;
}

void TPagedFile::SetRecordCount(std::int32_t NewValue) {
  if (!FActive || NewValue == FileRecordCount()) return;
  std::int64_t size = static_cast<std::int64_t>(std::max<std::int32_t>(NewValue, 0)) * FPageSize;
  if (FPageOffsetByHeader) size += static_cast<std::int64_t>(FHeaderOffset) + FHeaderSize;
  CutFileAt(size);
}

void TPagedFile::CutFileAt(std::int64_t Size) {
  if (!FActive) return;
  // Buffered records are written before the cut, and the buffer and held blocks are then dropped,
  // or later reads would still find records behind the new end.
  FlushBuffer();
  FBufferPage = -1;
  FBufferOffset = -1;
  FBufferSize = 0;
  FHeldBlocks.Clear();
  // The bytes cut away go to the journal first, with everything the change held before the cut.
  if (Holding() && !FJournal->BeforeCut(*this, Size)) {
    FWriteError = true;
    return;
  }
  if (!FStream->SetSize(Size)) {
    FKnownSize = -1;
    FWriteError = true;
    return;
  }
  // An unknown length (-1) stays unknown; only a remembered one is moved to the new end.
  if (FKnownSize >= 0) FKnownSize = Size;
  FCachedSize = Size;
  FNeedRecalc = true;
}

bool TPagedFile::IsRecordPresent(std::int32_t IntRecNum) {
  if (IntRecNum < 0) return false;
  // A number within the last count is answered without asking for the file's length, which spares
  // a shared file a system call for each record; only a higher number counts anew.
  if (FNeedLocks && IntRecNum <= FCachedRecordCount) return true;
  FCachedRecordCount = RecordCount();
  return IntRecNum <= FCachedRecordCount;
}

void TPagedFile::SetHeaderOffset(std::int32_t NewValue) {
  if (NewValue == FHeaderOffset) return;
  // A changed header must be stored while the old offset still holds, or it would land at the new
  // place.
  StoreHeader();
  FHeaderOffset = std::max<std::int32_t>(NewValue, 0);
  FNeedRecalc = true;
  ResetHeldBlocks();
}

void TPagedFile::SetHeaderSize(std::int32_t NewValue) {
  // The old image is stored at its old size before it is replaced by zeros. LoadHeader then fills
  // the new image from the file, and for a size of 0 it returns at once.
  StoreHeader();
  NewValue = std::max<std::int32_t>(NewValue, 0);
  if (NewValue != 0) FHeader.assign(static_cast<std::size_t>(NewValue), 0);
  FHeaderSize = NewValue;
  FNeedRecalc = true;
  ResetHeldBlocks();
  LoadHeader();
}

void TPagedFile::SetRecordSize(std::int32_t NewValue) {
  FRecordSize = std::max<std::int32_t>(NewValue, 0);
  // The page size follows the record size, giving one page per record. Smaller pages therefore
  // have to be set afterwards through SetPageSize: records of 1024 bytes with pages of 512 make
  // FPagesPerRecord 2.
  FPageSize = FRecordSize;
  FPagesPerRecord = FPageSize > 0 ? FRecordSize / FPageSize : 0;
  FNeedRecalc = true;
  UpdateBufferSize();
}

void TPagedFile::SetPageSize(std::int32_t NewValue) {
  FPageSize = std::max<std::int32_t>(NewValue, 0);
  FPagesPerRecord = FPageSize > 0 ? FRecordSize / FPageSize : 0;
  FNeedRecalc = true;
  UpdateBufferSize();
}

void TPagedFile::SetPageOffsetByHeader(bool NewValue) {
  FPageOffsetByHeader = NewValue;
  FNeedRecalc = true;
  ResetHeldBlocks();
}

void TPagedFile::SetBufferAhead(bool NewValue) {
  if (FBufferAhead == NewValue) return;
  FBufferAhead = NewValue;
  UpdateBufferSize();
}

void TPagedFile::UpdateBufferSize() {
  // What the buffer holds is written at the offset it was gathered for, before the new sizes make
  // that layout invalid. Only after this does the lost mark go down, so that pieces behind a lost
  // one are still withheld.
  FlushBuffer();
  FBufferLost = false;
  FBufferPage = -1;
  FBufferOffset = -1;
  FBufferSize = 0;
  FBufferReadSize = 0;
  if (!FBufferAhead || !FActive) {
    FBuffer.clear();
    FBufferMaxSize = 0;
    ResetHeldBlocks();
    return;
  }
  // Cut down to whole pages, so that no page straddles the buffer's end: pages of 100 bytes give
  // 65500. A maximum of 0 is what ReadRecord and WriteRecord take as the sign to work without the
  // buffer.
  FBufferMaxSize = FPageSize > 0 ? kReadAheadSize - kReadAheadSize % FPageSize : kReadAheadSize;
  if (FBufferMaxSize < FRecordSize) FBufferMaxSize = 0;  // a record larger than the buffer bypasses it
  FBuffer.assign(static_cast<std::size_t>(FBufferMaxSize), 0);
  ResetHeldBlocks();
}

void TPagedFile::SetHoldsRecordBlocks(bool Value) {
  FHoldsRecordBlocks = Value;
  ResetHeldBlocks();
}

void TPagedFile::ResetHeldBlocks() {
  // Memory streams cost no system call to read; the write-behind buffer reads ahead itself.
  const bool hold = FHoldsRecordBlocks && FActive && FMode != pfMemoryCreate && FMode != pfMemoryOpen &&
                    FBufferMaxSize <= 0 && FRecordSize > 0 && FPageSize == FRecordSize;
  if (!hold) {
    FHeldBlocks.Reset(0, 0, 0);
    return;
  }
  // Blocks hold whole records: a size of 100 gives 327 records or 32700 bytes, and 128 such blocks
  // fit the total. A record above 32768 bytes gets a block of its own. The blocks are counted from
  // page 1, so the header lies outside them.
  const std::int32_t blockSize = std::max(kHeldBlockSize / FRecordSize, 1) * FRecordSize;
  FHeldBlocks.Reset(CalcPageOffset(1), blockSize,
                    std::max<std::size_t>(kHeldBlocksBytes / static_cast<std::size_t>(blockSize), 1));
}

void TPagedFile::FlushBuffer() {
  if (FBufferModified && FBufferOffset >= 0 && FBufferSize > 0) {
    // Once a piece of records is lost, none behind it goes to the file: those records would be
    // counted, with the lost ones between them read as empty records. The file ends where it
    // ended; the error stays until the owner takes it.
    if (FBufferLost || !WriteAt(FBuffer.data(), FBufferSize, FBufferOffset)) {
      // NoteEndPosition had already counted the buffered records, so after a failure the length is
      // taken from the stream again and the record count follows it.
      if (!FBufferLost && FStream) {
        FCachedSize = std::max<std::int64_t>(StreamSize(), 0);
        FNeedRecalc = true;
      }
      FBufferLost = true;
      FWriteError = true;
    }
  }
  FBufferModified = false;
}

std::int32_t TPagedFile::ReadAt(void* Block, std::int32_t Size, std::int64_t Position) {
  if (!FStream || Size <= 0 || Position < 0) return 0;
  // A read past the end says nothing about the file's size, so the known size stays.
  std::size_t read = 0;
  // Only a read refused by a lock is repeated. The end of the file and other errors leave the loop
  // with what was read, so 0 stands for both.
  for (;;) {
    read = FStream->ReadAt(Block, static_cast<std::size_t>(Size), Position);
    if (read > 0 || FStream->LastError() != os::oeLockViolation) break;
    os::SleepMs(kReadRetryMs);
  }
  // The change under way reads what it wrote.
  if (!FPending.Empty())
    return FPending.Overlay(static_cast<std::uint8_t*>(Block), Size, Position, static_cast<std::int32_t>(read));
  return static_cast<std::int32_t>(read);
}

std::int64_t TPagedFile::FileSize() const {
  if (!FStream) return 0;
  const std::int64_t size = StreamSize();
  // During a change appended records may exist only in FPending, so the file is as long as the
  // further of the two ends.
  return FPending.Empty() ? size : std::max(size, FPending.End());
}

std::int64_t TPagedFile::StreamSize() const {
  if (!FStream) return 0;
  if (FKnownSize >= 0) return FKnownSize;
  const std::int64_t size = FStream->Size();
  // A memory stream costs nothing to ask, and its owner may change it.
  const bool ours = FActive && !FNeedLocks && FMode != pfMemoryCreate && FMode != pfMemoryOpen;
  if (ours && size >= 0) FKnownSize = size;
  return size;
}

bool TPagedFile::Holding() const { return FJournal != nullptr && FJournal->InChange(); }

bool TPagedFile::Hold(const void* Block, std::int32_t Size, std::int64_t Position, bool InPlace) {
  // From here on the journal knows that this file takes part in the change, whichever way the
  // bytes go below.
  FJournal->Touch(*this);
  // Bytes past the file's length at the change's start need no old bytes, only that length in
  // the journal: a file held alone takes them at once rather than in memory.
  if (!FNeedLocks && FJournal->MayWriteAtOnce(*this, Position, Size)) {
    const bool written = WriteThrough(Block, Size, Position, InPlace);
    if (!written) FJournal->NoteFailedWrite();
    return written;
  }
  // Blocks loaded earlier lack the new bytes. Once forgotten they are loaded again through ReadAt,
  // which lays the pending bytes over what the file holds.
  FHeldBlocks.Forget(Position, Size);
  FPending.Add(Block, Size, Position, InPlace);
  // Only the gap in front of the write is counted here, not the written bytes; WriteRecord adds
  // those through NoteEndPosition. With 300 bytes known and a record of 100 written at 500, the
  // length becomes 500 here and 600 there.
  if (Position > FCachedSize) {
    FCachedSize = Position;
    FNeedRecalc = true;
  }
  // A failure here is the change's: its end undoes everything and reports it.
  if (FPending.HeldBytes() >= TChangeJournal::Limits().HeldBytes) SpillOrNote();
  return true;
}

void TPagedFile::SpillOrNote() {
  // A change that failed before reports at its end; a failure now is this file's to show.
  if (!FJournal->Failed() && !FJournal->Spill()) FWriteError = true;
}

void TPagedFile::SpillBeforeUnlock() {
  // Another writer may take the range once it is free: what we changed under it goes first.
  if (Holding()) SpillOrNote();
}

void TPagedFile::GatherForChangeEnd() { FlushBuffer(); }

void TPagedFile::NoteChangeStart() {
  // The modified flag is kept with the image: a header that was already waiting to be written when
  // the change began must still be waiting after a rollback.
  FHeaderAtChangeStart = FHeader;
  FHeaderModifiedAtChangeStart = FHeaderModified;
  FChangeStartNoted = true;
}

void TPagedFile::ForgetChangeStart() {
  FHeaderAtChangeStart.clear();
  FChangeStartNoted = false;
}

void TPagedFile::AfterRollback() {
  // Pending and buffered bytes are dropped, not flushed, since writing them would bring back what
  // was just undone. The lengths are then asked from the stream, which the rollback may have cut
  // or refilled.
  FPending.Clear();
  FBufferModified = false;
  FBufferPage = -1;
  FBufferOffset = -1;
  FBufferSize = 0;
  FHeldBlocks.Clear();
  FWriteError = false;
  FKnownSize = -1;
  if (FActive && FStream) FCachedSize = std::max<std::int64_t>(StreamSize(), 0);
  FNeedRecalc = true;
  if (FChangeStartNoted && FHeaderAtChangeStart.size() == FHeader.size()) {
    // Our own undone change: the image returns to what it was, with what it held unwritten.
    FHeader = FHeaderAtChangeStart;
    FHeaderModified = FHeaderModifiedAtChangeStart;
  } else {
    // Another writer's: the file tells.
    FHeaderModified = false;
    // LoadHeader begins by storing a modified image, so the flag has to be down before this call,
    // or the outdated image would go over the header in the file.
    if (FActive) LoadHeader();
  }
  ForgetChangeStart();
}

bool TPagedFile::WriteAt(const void* Block, std::int32_t Size, std::int64_t Position) {
  if (Size <= 0) return true;
  // A missing stream or a negative position is not held back but passed on to WriteToFile, which
  // reports it through FWriteError.
  if (Holding() && FStream && Position >= 0) return Hold(Block, Size, Position, false);
  return WriteToFile(Block, Size, Position);
}

bool TPagedFile::WriteToFile(const void* Block, std::int32_t Size, std::int64_t Position) {
  if (Size <= 0) return true;
  if (!FStream || Position < 0) {
    FWriteError = true;
    return false;
  }
  FWrittenSinceOpen = true;
  // A short write is no failure yet: the rest goes after it until nothing more can be written.
  const auto* bytes = static_cast<const std::uint8_t*>(Block);
  std::int64_t done = 0;
  try {
    // A write of 100 bytes of which the stream takes 60 goes on with 40 bytes at Position + 60;
    // only a write of 0 bytes ends it as a failure.
    while (done < Size) {
      const std::size_t written =
          FStream->WriteAt(bytes + done, static_cast<std::size_t>(Size - done), Position + done);
      if (written == 0) {
        // After a failed write the file's bytes there are unknown: the held blocks let go of them.
        FHeldBlocks.Forget(Position, Size);
        FKnownSize = -1;
        FWriteError = true;
        return false;
      }
      done += static_cast<std::int64_t>(written);
    }
  } catch (...) {
    FHeldBlocks.Forget(Position, Size);
    FKnownSize = -1;
    throw;
  }
  if (FKnownSize >= 0) FKnownSize = std::max(FKnownSize, Position + Size);
  // The held blocks take the written bytes in: a record changed and read again (a deletion, an
  // edit) costs no read of its whole block.
  FHeldBlocks.Written(Position, Size, Block);
  if (Position > FCachedSize) {
    FCachedSize = Position;
    FNeedRecalc = true;
  }
  return true;
}

// Writes past the change's holding. Hold relies on this, because going through WriteAt or StoreAt
// would lead straight back into Hold.
bool TPagedFile::WriteThrough(const void* Block, std::int32_t Size, std::int64_t Position, bool InPlace) {
  return InPlace ? StoreToFile(Block, Size, Position) : WriteToFile(Block, Size, Position);
}

bool TPagedFile::StoreAt(const void* Block, std::int32_t Size, std::int64_t Position) {
  if (Holding() && FStream && Size > 0 && Position >= 0) return Hold(Block, Size, Position, true);
  return StoreToFile(Block, Size, Position);
}

bool TPagedFile::StoreToFile(const void* Block, std::int32_t Size, std::int64_t Position) {
  if (FStream && Size > 0 && Position >= 0) {
    bool stored = false;
    try {
      // The stream may decline to store in place, and the bytes then take the ordinary way through
      // WriteToFile. After an exception the bytes in the file are unknown, so the held blocks
      // forget them.
      stored = FStream->StoreInPlace(Block, static_cast<std::size_t>(Size), Position);
    } catch (...) {
      FHeldBlocks.Forget(Position, Size);
      throw;
    }
    if (stored) {
      FHeldBlocks.Written(Position, Size, Block);
      return true;
    }
  }
  return WriteToFile(Block, Size, Position);
}

// The result is an int so that -1, for the end of the file or no stream, stays apart from the byte
// values 0 to 255.
int TPagedFile::GetByte() {
  std::uint8_t value = 0;
  if (!FStream || FStream->Read(&value, 1) != 1) return -1;
  return value;
}

void TPagedFile::PutByte(std::uint8_t Value) {
  if (!FStream) {
    FWriteError = true;
    return;
  }
  const std::int64_t position = FStream->Position();
  if (position < 0 || !WriteAt(&Value, 1, position)) FWriteError = true;
}

// Grows the known length by whole records until it reaches Position: 150 missing bytes with
// records of 100 make 2 steps, or 200 bytes. The record count moves along unless a recount is due
// anyway, so appending needs no new division of the file. After a lost buffer piece nothing is
// added, as those records never reach the file.
void TPagedFile::NoteEndPosition(std::int64_t Position) {
  if (FCachedSize >= Position || FRecordSize <= 0 || FBufferLost) return;
  const std::int64_t missing = Position - FCachedSize;
  const std::int64_t steps = (missing + FRecordSize - 1) / FRecordSize;
  FCachedSize += steps * FRecordSize;
  if (!FNeedRecalc) {
    const std::int64_t count = static_cast<std::int64_t>(FRecordCount) + steps * FPagesPerRecord;
    FRecordCount = static_cast<std::int32_t>(
        std::min<std::int64_t>(count, std::numeric_limits<std::int32_t>::max()));
  }
}

std::int32_t TPagedFile::ReadRecentRecord(std::int32_t IntRecNum, void* Buffer) {
  if (!FHeldBlocks.Enabled() || FRecordSize <= 0 || IntRecNum < 0) return ReadRecord(IntRecNum, Buffer);
  // A shared file's blocks may be out of date, so there FreshOnly asks for those still counted as
  // fresh. ReadRecord passes shared files by the held blocks altogether and reads the file.
  return ReadHeldRecord(IntRecNum, Buffer, FNeedLocks);
}

void TPagedFile::ForgetRecentReads() {
  // Blocks of a file held alone stay, since no other program can have changed what they show.
  if (FNeedLocks) FHeldBlocks.Clear();
}

std::int32_t TPagedFile::ReadHeldRecord(std::int32_t IntRecNum, void* Buffer, bool FreshOnly) {
  const std::int64_t offset = CalcPageOffset(IntRecNum);
  if (FHeldBlocks.Read(offset, FRecordSize, Buffer, FreshOnly)) return FRecordSize;
  const std::int64_t start = FHeldBlocks.BlockStart(offset);
  // A place outside the blocks, or a reading pattern not worth a whole block, costs just the one
  // record.
  if (start < 0 || !FHeldBlocks.WorthLoading()) return ReadAt(Buffer, FRecordSize, offset);
  FHeldBlocks.Loaded(start, ReadAt(FHeldBlocks.Room(start), FHeldBlocks.BlockSize(), start));
  // A record the file does not hold whole (past its end) is read as it stands.
  if (FHeldBlocks.Read(offset, FRecordSize, Buffer, false)) return FRecordSize;
  return ReadAt(Buffer, FRecordSize, offset);
}

std::int32_t TPagedFile::ReadRecord(std::int32_t IntRecNum, void* Buffer) {
  if (FRecordSize <= 0 || IntRecNum < 0) return 0;
  const std::int64_t offset = CalcPageOffset(IntRecNum);
  if (FBufferMaxSize <= 0) {
    if (!FNeedLocks && FHeldBlocks.Enabled()) return ReadHeldRecord(IntRecNum, Buffer, false);
    return ReadAt(Buffer, FRecordSize, offset);
  }

  // For reading, the record must lie whole within the valid part of the buffer (FBufferSize);
  // WriteRecord tests against FBufferMaxSize instead, because it may extend that part.
  const bool inBuffer = FBufferPage >= 0 && IntRecNum >= FBufferPage &&
                        offset + FRecordSize <= FBufferOffset + FBufferSize;
  if (!inBuffer) {
    // The buffer is about to be refilled at another place, so changed records in it have to be
    // written now. This also brings the file up to date before it is read.
    FlushBuffer();
    FBufferPage = IntRecNum;
    FBufferOffset = offset;
    const std::int64_t available = std::max<std::int64_t>(FCachedSize - offset, 0);
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(FBufferMaxSize, available));
    FBufferReadSize = wanted > 0 ? ReadAt(FBuffer.data(), wanted, offset) : 0;
    FBufferSize = FBufferReadSize;
    // Unlike the unbuffered way, which answers the bytes it got, a record cut short by the end of
    // the file counts here as not read.
    if (FBufferSize < FRecordSize) return 0;
  }
  const std::int64_t at = static_cast<std::int64_t>(IntRecNum - FBufferPage) * FPageSize;
  std::memcpy(Buffer, FBuffer.data() + at, static_cast<std::size_t>(FRecordSize));
  return FRecordSize;
}

void TPagedFile::WriteRecord(std::int32_t IntRecNum, const void* Buffer) {
  if (FRecordSize <= 0 || IntRecNum < 0) return;
  const std::int64_t offset = CalcPageOffset(IntRecNum);
  if (FBufferMaxSize <= 0) {
    // A failed write leaves the file as long as it was.
    if (WriteAt(Buffer, FRecordSize, offset)) NoteEndPosition(offset + FRecordSize);
    return;
  }
  const bool fits = FBufferPage >= 0 && IntRecNum >= FBufferPage &&
                    offset + FRecordSize <= FBufferOffset + FBufferMaxSize;
  if (!fits) {
    FlushBuffer();
    FBufferPage = IntRecNum;
    FBufferOffset = offset;
    // Nothing is read when the buffer moves: the valid part starts empty and grows with each
    // record, so a run of appended records goes out in one write.
    FBufferSize = 0;
    FBufferReadSize = 0;
  }
  const std::int64_t at = offset - FBufferOffset;
  // With 200 valid bytes and a record meant for byte 300, the 100 bytes between are filled in
  // first, because FlushBuffer writes the buffer as one piece from its start.
  if (at > FBufferSize) {
    // Keep the bytes between the valid part and the new record as they are in the file.
    const auto gap = static_cast<std::int32_t>(at - FBufferSize);
    const std::int32_t read = ReadAt(FBuffer.data() + FBufferSize, gap, FBufferOffset + FBufferSize);
    if (read < gap) std::memset(FBuffer.data() + FBufferSize + read, 0, static_cast<std::size_t>(gap - read));
  }
  std::memcpy(FBuffer.data() + at, Buffer, static_cast<std::size_t>(FRecordSize));
  FBufferSize = std::max<std::int32_t>(FBufferSize, static_cast<std::int32_t>(at + FRecordSize));
  FBufferModified = true;
  NoteEndPosition(offset + FRecordSize);
}

void TPagedFile::WriteRecords(std::int32_t IntRecNum, std::int32_t Count, const void* Buffer) {
  if (FRecordSize <= 0 || IntRecNum < 0 || Count <= 0) return;
  const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
  // Record numbers count pages, while Buffer holds the records without gaps. With two pages to a
  // record, the third record of a run starting at 1 is number 5 but lies at 2 x FRecordSize in
  // Buffer.
  const std::int32_t step = std::max(FPagesPerRecord, 1);
  // One write holds at most what fits in its size; the buffered path goes record by record.
  const std::int32_t perWrite = FBufferMaxSize > 0 ? 1 : std::max(std::numeric_limits<std::int32_t>::max() / FRecordSize, 1);
  for (std::int32_t done = 0; done < Count;) {
    const std::int32_t records = std::min(Count - done, perWrite);
    const std::int32_t recNo = IntRecNum + done * step;
    if (records == 1) {
      WriteRecord(recNo, bytes + static_cast<std::size_t>(done) * FRecordSize);
    } else {
      const std::int64_t offset = CalcPageOffset(recNo);
      const std::int32_t size = records * FRecordSize;
      // A failed write leaves the file as long as it was.
      if (WriteAt(bytes + static_cast<std::size_t>(done) * FRecordSize, size, offset)) NoteEndPosition(offset + size);
    }
    done += records;
  }
}

void TPagedFile::LoadHeader() {
  // An image changed but not yet stored would be lost by the read below, so it goes to the file
  // first.
  StoreHeader();
  if (FHeaderSize <= 0) return;
  std::int32_t read = 0;
  if (FStream) {
    const std::int64_t available = std::max<std::int64_t>(FileSize() - FHeaderOffset, 0);
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(FHeaderSize, available));
    read = ReadAt(FHeader.data(), wanted, FHeaderOffset);
  }
  // What the file is too short to give reads as zeros: with 200 bytes present of a 512-byte
  // header, the last 312 are cleared, so no bytes of an earlier image remain.
  std::fill(FHeader.begin() + read, FHeader.begin() + FHeaderSize, 0);
  FHeaderModified = false;
}

void TPagedFile::StoreHeader() {
  if (!FHeaderModified) return;
  if (FHeaderSize > 0 && FStream) {
    WriteAt(FHeader.data(), FHeaderSize, FHeaderOffset);
    // WriteAt raises the known length only as far as the start of a write, so the header's own
    // bytes are added here. Without them the first records of a new file would be counted from too
    // short a length.
    const std::int64_t end = static_cast<std::int64_t>(FHeaderOffset) + FHeaderSize;
    if (end > FCachedSize) {
      FCachedSize = end;
      FNeedRecalc = true;
    }
  }
  FHeaderModified = false;
}

void TPagedFile::WriteHeader() {
  FHeaderModified = true;
  // Other programs sharing the file must see the header at once. For a file held alone it waits
  // for WriteBack or for a change of the header's place or size, so many changes cost one write.
  if (FNeedLocks) StoreHeader();
}

void TPagedFile::Flush() {}

os::TLockResult TPagedFile::LockRange(std::uint64_t Offset, std::uint64_t Length, bool Wait) {
  return LockRangeWaiting(Offset, Length, Wait, false);
}

os::TLockResult TPagedFile::LockRangeWaiting(std::uint64_t Offset, std::uint64_t Length, bool Wait, bool Shared) {
  FLockWaitEnded = false;
  if (!FStream) return os::lrFailed;
  // The first try is made before the clock is looked at, so even a wait of 0 asks once. Only a
  // lock held elsewhere is worth repeating; any other failure returns immediately. FLockWaitEnded
  // tells the caller which of the two refusals it got, until the next request resets it.
  const auto until = std::chrono::steady_clock::now() + FLockWait;
  for (;;) {
    const os::TLockResult result = Shared ? FStream->LockSharedRange(Offset, Length) : FStream->LockRange(Offset, Length);
    if (result != os::lrLockViolation || !Wait) return result;
    // Another program that keeps the lock (or died holding it in a way the system keeps) must
    // not hold us forever.
    if (std::chrono::steady_clock::now() >= until) {
      FLockWaitEnded = true;
      return result;
    }
    os::SleepMs(kLockRetryMs);
  }
}

bool TPagedFile::UnlockRange(std::uint64_t Offset, std::uint64_t Length) {
  return FStream && FStream->UnlockRange(Offset, Length);
}

os::TLockResult TPagedFile::LockOwnPage(std::int32_t PageNo, bool Wait) {
  // The virtual bytes count down from the base, one for each page, so page 1 is 0xEFFFFFFD.
  // Without them the record's real bytes are locked, at least one, since the record size may be 0.
  if (FVirtualLocks) return LockRange(kVirtualRecordLockBase - static_cast<std::uint64_t>(PageNo), 1, Wait);
  return LockRange(static_cast<std::uint64_t>(CalcPageOffset(PageNo)),
                   static_cast<std::uint64_t>(std::max<std::int32_t>(FRecordSize, 1)), Wait);
}

void TPagedFile::UnlockOwnPage(std::int32_t PageNo) {
  if (FVirtualLocks)
    UnlockRange(kVirtualRecordLockBase - static_cast<std::uint64_t>(PageNo), 1);
  else
    UnlockRange(static_cast<std::uint64_t>(CalcPageOffset(PageNo)),
                static_cast<std::uint64_t>(std::max<std::int32_t>(FRecordSize, 1)));
}

os::TLockResult TPagedFile::LockForeignPage(std::int32_t PageNo, bool Wait) {
  // Without a second lock scheme there is nothing to take, which counts as success. The same goes
  // for a page number above the base, whose subtraction would wrap around.
  if (FForeignLockBase == 0 || static_cast<std::uint64_t>(PageNo) > FForeignLockBase) return os::lrLocked;
  return LockRange(FForeignLockBase - static_cast<std::uint64_t>(PageNo), 1, Wait);
}

// Finds the lowest lock byte of the second scheme that a record of this file could use. With a
// base of 1000, a header of 100 and records of 100, the room is 901, or 9 records, so the range
// runs from 991 to 1000 and covers pages 0 to 9. It depends on the header and record size, so
// these must not change between locking and unlocking.
std::uint64_t TPagedFile::ForeignFileLockStart() const {
  const std::uint64_t room = FForeignLockBase + 1 - std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(FHeaderSize, 0)), FForeignLockBase);
  return FForeignLockBase - room / static_cast<std::uint64_t>(std::max<std::int32_t>(FRecordSize, 1));
}

bool TPagedFile::LockPage(std::int32_t PageNo, bool Wait) {
  return TryOrWaitForPage(PageNo, Wait) == os::lrLocked;
}

os::TLockResult TPagedFile::TryLockPage(std::int32_t PageNo) { return TryOrWaitForPage(PageNo, false); }

os::TLockResult TPagedFile::TryOrWaitForPage(std::int32_t PageNo, bool Wait) {
  // A file held alone or locked whole already covers its pages. UnlockPage tests the same two
  // flags, so a page lock granted here without a request is not given back to the system either.
  if (!FNeedLocks || FFileLocked) return os::lrLocked;
  if (PageNo < 0) return os::lrFailed;
  const os::TLockResult own = LockOwnPage(PageNo, Wait);
  if (own != os::lrLocked) return own;
  const os::TLockResult foreign = LockForeignPage(PageNo, Wait);
  // Either both locks are held or neither: a refusal by the second scheme gives the first one
  // back, and the caller sees a single result.
  if (foreign != os::lrLocked) UnlockOwnPage(PageNo);
  return foreign;
}

void TPagedFile::UnlockPage(std::int32_t PageNo) {
  if (!FNeedLocks || FFileLocked || PageNo < 0) return;
  // This must come before either unlock below, while the page still belongs to this program.
  SpillBeforeUnlock();
  UnlockOwnPage(PageNo);
  if (FForeignLockBase != 0 && static_cast<std::uint64_t>(PageNo) <= FForeignLockBase)
    UnlockRange(FForeignLockBase - static_cast<std::uint64_t>(PageNo), 1);
}

bool TPagedFile::LockAllPages(bool Wait) {
  if (!FNeedLocks) {
    // Nobody else has the file, so the flag alone records the lock and UnlockAllPages merely
    // clears it.
    FFileLocked = true;
    return true;
  }
  const os::TLockResult result = FVirtualLocks ? LockRange(kVirtualFileLockOffset, kVirtualFileLockLength, Wait)
                                               : LockRange(0, kRealFileLockLength, Wait);
  if (result != os::lrLocked) return false;
  if (FForeignLockBase != 0) {
    const std::uint64_t start = ForeignFileLockStart();
    // A refusal here gives back the range taken above and leaves FFileLocked down, so a failed
    // call keeps no part of the file locked.
    if (LockRange(start, FForeignLockBase - start + 1, Wait) != os::lrLocked) {
      if (FVirtualLocks)
        UnlockRange(kVirtualFileLockOffset, kVirtualFileLockLength);
      else
        UnlockRange(0, kRealFileLockLength);
      return false;
    }
  }
  FFileLocked = true;
  return true;
}

void TPagedFile::UnlockAllPages() {
  if (!FFileLocked) return;
  if (!FNeedLocks) {
    FFileLocked = false;
    return;
  }
  SpillBeforeUnlock();
  const bool unlocked = FVirtualLocks ? UnlockRange(kVirtualFileLockOffset, kVirtualFileLockLength)
                                      : UnlockRange(0, kRealFileLockLength);
  if (FForeignLockBase != 0) {
    const std::uint64_t start = ForeignFileLockStart();
    UnlockRange(start, FForeignLockBase - start + 1);
  }
  // The flag follows the file's own range: while that could not be freed, the file still counts as
  // locked.
  if (unlocked) FFileLocked = false;
}

bool TPagedFile::LockForeignForReading() {
  if (!FNeedLocks || FForeignLockBase == 0) return true;
  // The byte at the base is the last of the range LockAllPages takes in the second scheme, so a
  // reader and a whole-file lock exclude each other. Records from 1 upward use lower bytes and do
  // not stand in the way, and being shared, the lock can be held by several readers at once.
  return LockRangeWaiting(FForeignLockBase, 1, true, true) == os::lrLocked;
}

void TPagedFile::UnlockForeignForReading() {
  if (FNeedLocks && FForeignLockBase != 0) UnlockRange(FForeignLockBase, 1);
}
