/*
 * Ties a lock on a paged file to the lifetime of a guard object. A guard is made only after the
 * file granted the lock; a refusal raises, except that TryPage answers empty when another holder
 * has the page. FFile doubles as the ownership mark: once it is null, the destructor unlocks
 * nothing.
 */
#include "engine/table/page_lock.h"

#include "engine/messages/dbf_error.h"
#include "engine/messages/table_messages.h"
#include "engine/table/paged_file.h"

namespace {

constexpr std::int32_t kWholeFile = -1;

}  // namespace

namespace {

[[noreturn]] void RaiseNotLocked(const TPagedFile& File) {
  // A wait that ran out means another program keeps the table; a refusal at once, a record.
  if (File.LockWaitEnded()) throw EDbfError(TDbErrorKind::RecordLocked, TableInUseMessage(File.FileName()));
  throw EDbfError(TDbErrorKind::RecordLocked, kMsgRecordLocked);
}

}  // namespace

TPageLock::TPageLock(TPagedFile& File, std::int32_t PageNo, bool Wait) : FFile(&File), FPageNo(PageNo) {
  if (!File.LockPage(PageNo, Wait)) RaiseNotLocked(File);
}

std::optional<TPageLock> TPageLock::TryPage(TPagedFile& File, std::int32_t PageNo) {
  switch (File.TryLockPage(PageNo)) {
    // The lock is already held here, so the private constructor merely adopts it; the public one
    // would ask for the page again.
    case os::lrLocked: return TPageLock(File, PageNo);
    case os::lrLockViolation: return std::nullopt;
    case os::lrFailed: break;
  }
  throw EDbfError(TDbErrorKind::RecordLocked, kMsgRecordLocked);
}

TPageLock TPageLock::WholeFile(TPagedFile& File, bool Wait) {
  if (!File.LockAllPages(Wait)) RaiseNotLocked(File);
  return TPageLock(File, kWholeFile);
}

TPageLock::TPageLock(TPageLock&& Other) noexcept : FFile(Other.FFile), FPageNo(Other.FPageNo) {
  Other.FFile = nullptr;
}

TPageLock::~TPageLock() { Release(); }

void TPageLock::Release() {
  if (FFile == nullptr) return;
  TPagedFile* file = FFile;
  FFile = nullptr;
  if (FPageNo == kWholeFile)
    file->UnlockAllPages();
  else
    file->UnlockPage(FPageNo);
}
