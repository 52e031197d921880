// The blocks of a TIndexFile: read and written through the page cache, handed out for new nodes.
#include "engine/index/index_file.h"

#include <algorithm>
#include <cstring>

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "platform/os/machine_memory.h"

namespace {

// Blocks held per file at first: the upper levels of every tag and the leaves in use. The cache
// grows with the file as searches and changes reach more of it (blocks a walk streams past do
// not make it grow), up to a share of the machine's memory: a tree larger than the cache would
// otherwise be read again, level after level, by every search, and a tree whose keys come in no
// order written and read back once per visit while a bulk append holds its blocks.
constexpr std::size_t kPageCacheBytes = 32u << 20;
// While a bulk append writes behind, it starts larger.
constexpr std::size_t kWriteBehindCacheBytes = 64u << 20;
// The share of the machine's memory one file's blocks may take at most.
constexpr std::uint64_t kCacheMemoryShare = 8;
// Read along with a block that a forward walk misses (measured in docs/benchmarks.md).
constexpr std::int32_t kReadAheadBytes = 64 * 1024;
constexpr std::array<std::uint8_t, std::max(kMdxGeometry.BlockSize, kNdxGeometry.BlockSize)> kEmptyBlock{};

}  // namespace

void TIndexFile::ResetPageCache() {
  const auto blockSize = static_cast<std::size_t>(FGeometry->BlockSize);
  FHeldBackEnd = 0;
  if (FPageCacheBlocks > 0) {
    FPageCache.Reset(FGeometry->BlockSize, FPageCacheBlocks, FGeometry->PagesPerBlock());
    return;
  }
  const std::size_t start = (HoldsWritesBack() ? kWriteBehindCacheBytes : kPageCacheBytes) / blockSize;
  const std::size_t reserve =
      std::max<std::size_t>(start, static_cast<std::size_t>(os::PhysicalMemoryBytes() / kCacheMemoryShare / blockSize));
  // Never more blocks than the file has: the whole of the trees, as long as the file is now.
  FPageCache.Reset(FGeometry->BlockSize, start, FGeometry->PagesPerBlock(), reserve, [this, blockSize] {
    return static_cast<std::size_t>(KnownEnd() / static_cast<std::int64_t>(blockSize)) + 1;
  });
}

void TIndexFile::SetPageCacheBlocks(std::size_t Blocks) {
  FPageCacheBlocks = Blocks;
  if (!FOpened) return;
  WriteHeldChanges();
  ResetPageCache();
}

void TIndexFile::CheckPageNo(std::int32_t PageNo) const {
  // Inside the size last known needs no system call; the file never shrinks while it is open.
  const std::int64_t end = static_cast<std::int64_t>(PageNo) * FGeometry->PageSize + FGeometry->BlockSize;
  if (PageNo >= FGeometry->FirstPage() && end <= KnownEnd()) return;
  CheckPageNo(PageNo, FileSize());
}

void TIndexFile::CheckPageNo(std::int32_t PageNo, std::int64_t FileSize) const {
  const std::int64_t end = static_cast<std::int64_t>(PageNo) * FGeometry->PageSize + FGeometry->BlockSize;
  if (PageNo < FGeometry->FirstPage() || end > FileSize) Damaged("page outside the file");
}

void TIndexFile::ReadBlock(std::int32_t PageNo, std::uint8_t* Buffer, bool Ahead) {
  if (FPageCache.Read(PageNo, Buffer)) return;
  CheckPageNo(PageNo);
  // Leaves of a tree built by inserting lie all over the file: reading ahead there would only
  // push useful blocks out of the cache.
  const std::int64_t distance = static_cast<std::int64_t>(PageNo) - FLastPageRead;
  const bool follows = FLastPageRead >= 0 && distance > 0 &&
                       distance <= 2 * static_cast<std::int64_t>(kReadAheadBytes / FGeometry->BlockSize) *
                                        FGeometry->PagesPerBlock();
  FLastPageRead = PageNo;
  // Another program changes a shared file under its lock byte: blocks are read holding it
  // shared, so that no block of a change half made is read (our own change holds it alone).
  const bool foreign = NeedLocks() && !FHoldsChangeLock && ForeignLockBase() != 0;
  if (foreign && !LockForeignForReading())
    throw EDbfError(TDbErrorKind::RecordLocked, TableInUseMessage(FileName()));
  struct TReading {
    TIndexFile& File;
    bool Held;
    ~TReading() {
      if (Held) File.UnlockForeignForReading();
    }
  } reading{*this, foreign};
  if (Ahead && follows && ReadBlocksAhead(PageNo, Buffer)) return;
  if (ReadRecord(PageNo, Buffer) != FGeometry->BlockSize) Damaged("short read");
  FPageCache.Store(PageNo, Buffer, false, !Ahead);
}

bool TIndexFile::ReadBlocksAhead(std::int32_t PageNo, std::uint8_t* Buffer) {
  const std::int32_t blockSize = FGeometry->BlockSize;
  // A small cache would only lose the blocks it holds to the ones read ahead.
  const std::int32_t wanted =
      static_cast<std::int32_t>(std::min<std::size_t>(kReadAheadBytes / blockSize, FPageCache.Capacity() / 4));
  if (wanted < 2) return false;
  FAheadBuffer.resize(static_cast<std::size_t>(kReadAheadBytes));
  // Past the file's end the read is short; only whole blocks count.
  const std::int32_t blocks = ReadAt(FAheadBuffer.data(), wanted * blockSize, CalcPageOffset(PageNo)) / blockSize;
  if (blocks < 1) return false;
  // A block held when the file was read is the file's content or newer (held back): the bytes
  // read must not replace it. Which ones those are is settled before storing any, since making
  // room may write a held-back block out and forget it, and the bytes read are older than that.
  std::array<bool, kReadAheadBytes / kNdxGeometry.BlockSize> held{};
  static_assert(kNdxGeometry.BlockSize <= kMdxGeometry.BlockSize);
  for (std::int32_t i = 1; i < blocks; ++i)
    held[static_cast<std::size_t>(i)] = FPageCache.Holds(PageNo + i * FGeometry->PagesPerBlock());
  std::memcpy(Buffer, FAheadBuffer.data(), static_cast<std::size_t>(blockSize));
  FPageCache.Store(PageNo, Buffer, false, false);
  for (std::int32_t i = 1; i < blocks; ++i) {
    if (held[static_cast<std::size_t>(i)]) continue;
    FPageCache.Store(PageNo + i * FGeometry->PagesPerBlock(),
                     FAheadBuffer.data() + static_cast<std::ptrdiff_t>(i) * blockSize, false, false);
  }
  FLastPageRead = PageNo + (blocks - 1) * FGeometry->PagesPerBlock();
  return true;
}

std::int64_t TIndexFile::KnownEnd() const { return std::max(CachedSize(), FHeldBackEnd); }

std::int64_t TIndexFile::MostEntries() const {
  return (KnownEnd() / FGeometry->BlockSize + 1) * std::max(HeaderView().MaxKeys(), 1);
}

bool TIndexFile::HoldsWritesBack() const {
  // Others read a shared file, so its blocks never wait.
  return FWriteBehind && !NeedLocks();
}

void TIndexFile::WriteBlock(std::int32_t PageNo, const std::uint8_t* Buffer) {
  if (HoldsWritesBack())
    FPageCache.Store(PageNo, Buffer, true);
  else
    WriteBlockNow(PageNo, Buffer);
}

bool TIndexFile::WritesStopped() const {
  // Blocks reach the file in an order in which every prefix leaves every entry reachable; after a
  // failed write the rest of the sequence must not follow, or a node could lose what a block
  // that never arrived should hold. Blocks written behind are mended by a rebuild instead.
  return WriteError() && !HoldsWritesBack();
}

void TIndexFile::ResetWriteError() {
  const bool stopped = WritesStopped();
  // A header change that waited is ahead of the file as well.
  if (stopped) SetHeaderModified(false);
  TPagedFile::ResetError();
  if (stopped && FOpened) ReloadHeaders();
}

bool TIndexFile::WriteBlocksToFile(std::int32_t PageNo, const std::uint8_t* Blocks, std::int32_t Count) {
  if (WritesStopped()) return false;
  WriteRecords(PageNo, Count, Blocks);
  FBlocksWritten = true;
  return !WriteError();
}

void TIndexFile::WriteBlockNow(std::int32_t PageNo, const std::uint8_t* Buffer) {
  if (WriteBlocksToFile(PageNo, Buffer, 1)) {
    FPageCache.Store(PageNo, Buffer);
    return;
  }
  // The file's bytes of the page are unknown now: the next read asks the file, and a shared
  // file drops every block and path it holds at the next refresh (nodes of the paths may not
  // have reached the file either).
  FPageCache.Drop(PageNo);
  FChangeStampKnown = false;
}

void TIndexFile::WriteTagHeader(TIndexTagSlot& Slot) {
  FFormat->WriteTagHeader(*this, Slot);
  FBlocksWritten = true;
  Slot.HeaderModified = false;
  Slot.CounterModified = false;
}

void TIndexFile::WriteFileHeader() {
  if (!WritesStopped()) TPagedFile::WriteHeader();
}

void TIndexFile::CheckFreePageNo(std::int32_t PageNo) const {
  // New blocks are added at the end (a new file's header may not be written yet): a free page
  // beyond it would make the next write grow the file by whatever a damaged header says.
  const std::int64_t offset = static_cast<std::int64_t>(PageNo) * FGeometry->PageSize;
  if (PageNo < FGeometry->FirstPage()) Damaged("next free page");
  if (offset <= std::max<std::int64_t>(KnownEnd(), FGeometry->HeaderSize)) return;
  const std::int64_t end = std::max<std::int64_t>(FileSize(), FGeometry->HeaderSize);
  if (offset > end) Damaged("next free page");
}

std::int32_t TIndexFile::EndPage() const {
  const std::int64_t size = std::max<std::int64_t>(KnownEnd(), NeedLocks() ? FileSize() : 0);
  const std::int64_t blocks =
      (std::max<std::int64_t>(size - FGeometry->HeaderSize, 0) + FGeometry->BlockSize - 1) / FGeometry->BlockSize;
  return static_cast<std::int32_t>(FGeometry->FirstPage() + blocks * FGeometry->PagesPerBlock());
}

std::int32_t TIndexFile::FirstFreePage() const {
  std::int32_t page = FFormat->NextFreePage(*this);
  CheckFreePageNo(page);
  // A mark before the file's end (damage, or a block written before a crash took the header
  // with it) could hand out a block a node uses: new blocks go behind the end. A rebuild lays
  // the file out anew from the front and cuts it afterwards.
  if (!FRefilling) page = std::max(page, EndPage());
  return page;
}

std::string TIndexFile::FreePageProblem() const {
  const std::int32_t page = FFormat->NextFreePage(*this);
  const std::int32_t end = EndPage();
  if (page < FGeometry->FirstPage())
    return "the next free page " + std::to_string(page) + " lies in the file's header";
  if (page > end)
    return "the next free page " + std::to_string(page) + " lies beyond the file's end (" + std::to_string(end) +
           " pages)";
  if (page < end)
    return "the next free page " + std::to_string(page) + " lies inside the file (" + std::to_string(end) +
           " pages): other programs would write new nodes over blocks in use";
  return std::string();
}

std::int32_t TIndexFile::AllocatePage(TNewBlock Block, bool Listed) {
  // A page of the file's free list lies inside the file already; its block is written as any
  // new block is. (A rebuild lays the file out anew from its front.)
  const std::int32_t listed = FRefilling || !Listed ? 0 : FFormat->TakeListedPage(*this);
  if (listed > 0) {
    if (!WritesStopped()) SetHeaderModified(true);
    if (Block == TNewBlock::WrittenEmpty) WriteBlock(listed, kEmptyBlock.data());
    return listed;
  }
  const std::int32_t page = FirstFreePage();
  // The file header that hands the page out is written after the block and before anything
  // leads to it (StoreFreePage): a failure or a crash in between leaves a header that hands out
  // a page no node uses, never one beyond the file's end or one in use.
  if (!WritesStopped()) SetHeaderModified(true);
  FFormat->PageHandedOut(*this, page);
  // The block exists from now on, so that reads of it stay inside the file and the next page is
  // allocated behind it: in the file, or, while writes are held back, in the cache as a dirty
  // block that reaches the file with the others (one write instead of two). A caller that writes
  // the block's content at once, before anything else, makes it exist with that write.
  if (Block == TNewBlock::WrittenEmpty) {
    WriteBlock(page, kEmptyBlock.data());
    StoreFreePage();
  }
  if (HoldsWritesBack()) CountInsideFile(page);
  return page;
}

void TIndexFile::CountInsideFile(std::int32_t PageNo) {
  FHeldBackEnd = std::max(FHeldBackEnd, static_cast<std::int64_t>(PageNo) * FGeometry->PageSize + FGeometry->BlockSize);
}

void TIndexFile::StoreFreePage() {
  if (!HoldsWritesBack() && !WritesStopped()) StoreHeader();
}
