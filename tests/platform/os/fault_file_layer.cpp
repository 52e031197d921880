/*
 * Wraps the disk's file layer and its streams so that tests can make chosen operations fail, fall
 * short or vanish. Streams opened here ask the layer before each write how many bytes may pass,
 * and renames, links and deletes go through the layer's own counters. Write, rename and delete
 * numbers start at 1, so a planned number of 0 never matches. Once the layer counts as stopped,
 * calls that change files report success while the disk stays as it was.
 */
#include "tests/platform/os/fault_file_layer.h"

#include <algorithm>
#include <cerrno>

#include "platform/os/os_error.h"

namespace {

// A disk stream whose writes and locks follow the layer's plan.
class TFaultStream final : public os::TStream {
 public:
  // Owns the inner stream but only refers to the layer, which must outlive every stream it opened.
  TFaultStream(TFaultFileLayer& Layer, std::unique_ptr<os::TStream> Inner, std::string FileName)
      : FLayer(Layer), FInner(std::move(Inner)), FName(BaseName(FileName)) {}

  std::size_t Read(void* buffer, std::size_t count) override {
    FLayer.NoteRead(count);
    return Pass(FInner->Read(buffer, count));
  }
  std::size_t Write(const void* buffer, std::size_t count) override {
    // Taken before AllowWrite, which may itself stop the program: only the write that causes the
    // stop may still leave bytes behind.
    const bool stoppedBefore = FLayer.Stopped();
    // Logged before anything is written, so position and size are those before the write, and
    // refused writes are logged too.
    FLayer.NoteEvent({TFaultFileLayer::TFileEvent::feWrite, FName, FInner->Position(), count, FInner->Size()});
    const std::size_t allowed = FLayer.AllowWrite(count, FInner->Position(), FInner->Size(), FName);
    if (FLayer.Stopped()) {
      // A stopped program's writes go nowhere; a torn one leaves its first half.
      if (!stoppedBefore && allowed > 0) FInner->Write(buffer, allowed);
      // Moves past the bytes that were not stored, so the position matches a full write. A torn
      // write of 10 stores 5 and skips 5; a later one skips all 10.
      FInner->Seek(static_cast<std::int64_t>(count - (stoppedBefore ? 0 : allowed)), os::soCurrent);
      SetLastError(os::oeNone);
      return count;
    }
    // A write of zero bytes is no failure, hence the test of count.
    if (allowed == 0 && count > 0) {
      SetLastError(os::oeOther);
      return 0;
    }
    // A write cut short by the plan reports fewer bytes but sets no error of its own; the error is
    // the inner stream's.
    return Pass(FInner->Write(buffer, allowed));
  }
  std::int64_t Seek(std::int64_t offset, os::TSeekOrigin origin) override { return Pass(FInner->Seek(offset, origin)); }
  std::int64_t Size() override { return Pass(FInner->Size()); }
  bool SetSize(std::int64_t newSize) override { return FLayer.Stopped() || Pass(FInner->SetSize(newSize)); }
  // The sync is logged even when it is skipped or the program has stopped, so tests can check the
  // order of writes and syncs.
  bool Flush() override {
    FLayer.NoteEvent({TFaultFileLayer::TFileEvent::feSync, FName, 0, 0, 0});
    return FLayer.Stopped() || FLayer.SkipSyncs || Pass(FInner->Flush());
  }
  os::TLockResult LockRange(std::uint64_t offset, std::uint64_t count) override {
    // A planned answer is given without asking the disk, so no lock is taken. The error is set to
    // match it.
    if (FLayer.LockAnswer != os::lrLocked) {
      SetLastError(FLayer.LockAnswer == os::lrLockViolation ? os::oeLockViolation : os::oeOther);
      return FLayer.LockAnswer;
    }
    return Pass(FInner->LockRange(offset, count));
  }
  os::TLockResult LockSharedRange(std::uint64_t offset, std::uint64_t count) override {
    if (FLayer.LockAnswer != os::lrLocked) {
      SetLastError(FLayer.LockAnswer == os::lrLockViolation ? os::oeLockViolation : os::oeOther);
      return FLayer.LockAnswer;
    }
    return Pass(FInner->LockSharedRange(offset, count));
  }
  bool UnlockRange(std::uint64_t offset, std::uint64_t count) override { return Pass(FInner->UnlockRange(offset, count)); }

 private:
  // The inner call runs as the argument, before this body, so the error read here belongs to that
  // call. Callers see only this stream's error.
  template <typename T>
  T Pass(T result) {
    SetLastError(FInner->LastError());
    return result;
  }
  static std::string BaseName(const std::string& FileName) {
    return FileName.substr(FileName.find_last_of('/') == std::string::npos ? 0 : FileName.find_last_of('/') + 1);
  }
  TFaultFileLayer& FLayer;
  std::unique_ptr<os::TStream> FInner;
  std::string FName;
};

}  // namespace

// Counts the write first, then applies the planned fault and last the size limit, so the smaller
// allowance wins.
std::size_t TFaultFileLayer::AllowWrite(std::size_t count, std::int64_t position, std::int64_t size,
                                        const std::string& file) {
  Step();
  const std::int64_t number = ++FWrites;
  std::size_t allowed = count;
  // Handles a stop that came from StopAtStep; the two stopping faults deal with later writes in
  // the switch.
  if (FStopped && WriteFault != wfStop && WriteFault != wfTear) {
    allowed = 0;
  } else if (FaultAt > 0) {
    switch (WriteFault) {
      case wfNone: break;
      case wfFail:
        if (number == FaultAt) allowed = 0;
        break;
      case wfShort:
        // Rounds down: 5 bytes become 2, and a single byte becomes 0, which Write reports as a
        // failure.
        if (number == FaultAt) allowed = count / 2;
        break;
      case wfDiskFull:
        // Bytes inside the file can still be rewritten. With size 100, 20 bytes at position 90 are
        // cut to 10, and at 100 or beyond to 0.
        if (number >= FaultAt)
          allowed = static_cast<std::size_t>(std::clamp<std::int64_t>(size - position, 0, static_cast<std::int64_t>(count)));
        break;
      case wfStop:
      case wfTear:
        if (number == FaultAt) {
          FStopped = true;
          allowed = WriteFault == wfTear ? count / 2 : 0;
        } else if (FStopped) {
          allowed = 0;
        }
        break;
    }
  }
  // The length is compared first, because the subtraction is unsigned and would wrap for a name
  // shorter than the suffix.
  const bool limited = file.size() >= FileSizeLimitSuffix.size() &&
                       file.compare(file.size() - FileSizeLimitSuffix.size(), FileSizeLimitSuffix.size(), FileSizeLimitSuffix) == 0;
  // With a limit of 100, 10 bytes at position 96 are cut to 4.
  if (FileSizeLimit > 0 && limited && position + static_cast<std::int64_t>(allowed) > FileSizeLimit)
    allowed = static_cast<std::size_t>(std::clamp<std::int64_t>(FileSizeLimit - position, 0, static_cast<std::int64_t>(allowed)));
  if (allowed < count) FStruck = true;
  return allowed;
}

// SkipSyncs, NoLinks, ReadOnlyFolder and LogEvents keep their values, as they describe the setting
// and not a planned fault.
void TFaultFileLayer::Reset() {
  WriteFault = wfNone;
  FaultAt = 0;
  LockAnswer = os::lrLocked;
  FailRenames = false;
  RenameFaultAt = 0;
  FailDeletes = false;
  DeleteFaultAt = 0;
  StopAtStep = 0;
  FileSizeLimit = 0;
  FileSizeLimitSuffix.clear();
  FLargestRead = 0;
  FBytesRead = 0;
  FReads = 0;
  OnStep = nullptr;
  FWrites = 0;
  FRenames = 0;
  FDeletes = 0;
  FSteps = 0;
  Events.clear();
  FStruck = false;
  FStopped = false;
}

std::unique_ptr<os::TStream> TFaultFileLayer::OpenFile(const std::string& fileName, os::TFileAccess access,
                                                       os::TFileCreation creation) {
  // A plain prefix test on the text, made before the disk is touched, so a refused create cannot
  // empty the file.
  if (!ReadOnlyFolder.empty() && access != os::faReadOnly && fileName.rfind(ReadOnlyFolder, 0) == 0) {
    throw os::EOSError(os::oeAccessDenied, EACCES, "\"" + fileName + "\": Permission denied", fileName);
  }
  // A stopped program empties no file it opens again.
  if (FStopped && creation == os::fcCreate && os::DiskFileLayer().FileExists(fileName)) creation = os::fcOpenExisting;
  return std::make_unique<TFaultStream>(*this, os::DiskFileLayer().OpenFile(fileName, access, creation), fileName);
}

bool TFaultFileLayer::FileExists(const std::string& fileName) { return os::DiskFileLayer().FileExists(fileName); }

void TFaultFileLayer::Step() {
  ++FSteps;
  if (FSteps == StopAtStep) {
    FStopped = true;
    FStruck = true;
  }
  // Runs after the stop is set and before the operation reaches the disk, so a process ending here
  // leaves that step undone.
  if (OnStep) OnStep(FSteps);
}

bool TFaultFileLayer::AllowRename() {
  Step();
  const std::int64_t number = ++FRenames;
  return !FailRenames && number != RenameFaultAt;
}

bool TFaultFileLayer::DeleteFile(const std::string& fileName) {
  Step();
  // For a name without a slash, npos + 1 wraps to 0 and the whole name is kept.
  NoteEvent({TFileEvent::feDelete, fileName.substr(fileName.find_last_of('/') + 1), 0, 0, 0});
  if (FStopped) return true;
  const std::int64_t number = ++FDeletes;
  return !FailDeletes && number != DeleteFaultAt && os::DiskFileLayer().DeleteFile(fileName);
}

bool TFaultFileLayer::RenameFile(const std::string& oldName, const std::string& newName) {
  if (FStopped) return true;
  const bool allowed = AllowRename();
  // Asked again because the step inside AllowRename may have stopped the program; the rename then
  // reports success without being done.
  return FStopped || (allowed && os::DiskFileLayer().RenameFile(oldName, newName));
}

bool TFaultFileLayer::ReplaceFile(const std::string& oldName, const std::string& newName) {
  if (FStopped) return true;
  const bool allowed = AllowRename();
  return FStopped || (allowed && os::DiskFileLayer().ReplaceFile(oldName, newName));
}

bool TFaultFileLayer::LinkFile(const std::string& existingName, const std::string& newName) {
  if (FStopped) return true;
  // Comes before AllowRename, so a refused link uses up neither a step nor a rename number.
  if (NoLinks) return false;
  const bool allowed = AllowRename();
  return FStopped || (allowed && os::DiskFileLayer().LinkFile(existingName, newName));
}
