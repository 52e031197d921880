#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/file_layer.h"

// A file layer over the disk that fails on request, counting every write of every stream it
// opened (1 = the first). Put it in force with os::TFileLayerScope. Its streams store nothing in
// place (TStream::StoreInPlace): every byte goes through a write the plan can fail.
class TFaultFileLayer final : public os::TFileLayer {
 public:
  enum TWriteFault {
    wfNone,
    wfFail,      // write number FaultAt writes nothing and fails (an I/O error); later ones work
    wfShort,     // write number FaultAt writes half its bytes and answers so; later ones work
    wfDiskFull,  // from write number FaultAt on, no byte past the file's end is written
    wfStop,      // the program stops at write number FaultAt: from it on nothing reaches a file
                 // (writes, cuts, syncs), while every call answers as if it had
    wfTear       // as wfStop, but write number FaultAt puts the first half of its bytes there
  };

  TWriteFault WriteFault = wfNone;
  std::int64_t FaultAt = 0;
  // Lock attempts answer this instead of locking (lrLocked = no fault).
  os::TLockResult LockAnswer = os::lrLocked;
  bool FailRenames = false;
  // Fails only rename (also replace and link) number RenameFaultAt (1 = the first); 0: none.
  std::int64_t RenameFaultAt = 0;
  bool FailDeletes = false;
  // No byte at or past this offset is written to any file (0: no limit), as under a file-size
  // limit or on a disk with that much room per file: a write reaching past it writes what fits
  // and fails.
  std::int64_t FileSizeLimit = 0;
  // The limit holds only for files whose names end so (empty: every file).
  std::string FileSizeLimitSuffix;
  // Syncs answer done without waiting for the device: no test here cuts the power, and the sweeps
  // that stop a rebuild at every step would spend their time in fsync.
  bool SkipSyncs = false;
  // Fails only delete number DeleteFaultAt (1 = the first); 0: none.
  std::int64_t DeleteFaultAt = 0;
  // The program stops at step number StopAtStep (see OnStep), whatever the step is: from it on
  // nothing reaches a file, as with wfStop; 0: never.
  std::int64_t StopAtStep = 0;
  // The file system has no hard links: every link fails (not counted as a rename).
  bool NoLinks = false;
  // Every open for writing of a file whose name starts with this folder fails as for a file
  // this user may not write (read-only file or folder); empty: none. The tests run as any
  // user, root included, whom file modes would not stop.
  std::string ReadOnlyFolder;
  // Called before every write, rename, replace, link and delete with its running number
  // (1 = the first): a child process can end itself at a chosen step.
  std::function<void(std::int64_t Step)> OnStep;

  // A write, sync or delete as the files saw it, in the order made (while LogEvents).
  struct TFileEvent {
    enum TKind { feWrite, feSync, feDelete } Kind;
    // The file's name without its folder.
    std::string File;
    std::int64_t Position = 0;
    std::size_t Count = 0;
    // The file's length before the write.
    std::int64_t SizeBefore = 0;
  };
  bool LogEvents = false;
  std::vector<TFileEvent> Events;
  void NoteEvent(TFileEvent Event) {
    if (LogEvents) Events.push_back(std::move(Event));
  }

  // Writes (calls of TStream::Write) seen since the layer was made or Reset.
  std::int64_t Writes() const { return FWrites; }
  // Renames, replaces and links seen since the layer was made or Reset.
  std::int64_t Renames() const { return FRenames; }
  // Deletes seen since the layer was made or Reset.
  std::int64_t Deletes() const { return FDeletes; }
  // Steps (see OnStep) seen since the layer was made or Reset.
  std::int64_t Steps() const { return FSteps; }
  // True once the planned write fault took effect.
  bool Struck() const { return FStruck; }
  // The program counts as stopped (wfStop, wfTear): nothing it does reaches a file any more.
  bool Stopped() const { return FStopped; }
  // The most bytes one read asked for since the layer was made or Reset (how much of a file a
  // routine holds at once).
  std::size_t LargestRead() const { return FLargestRead; }
  void NoteRead(std::size_t count) {
    FLargestRead = std::max(FLargestRead, count);
    FBytesRead += count;
    ++FReads;
  }
  // Reads (calls of TStream::Read) since the layer was made or Reset.
  std::int64_t Reads() const { return FReads; }
  // The bytes all reads asked for since the layer was made or Reset.
  std::size_t BytesRead() const { return FBytesRead; }
  // Called by the layer's streams: counts a write of count bytes at position in a file of size
  // bytes and answers how many of them may be written.
  std::size_t AllowWrite(std::size_t count, std::int64_t position, std::int64_t size, const std::string& file);
  // No fault, count from 0.
  void Reset();

  std::unique_ptr<os::TStream> OpenFile(const std::string& fileName, os::TFileAccess access,
                                        os::TFileCreation creation) override;
  bool FileExists(const std::string& fileName) override;
  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool ReplaceFile(const std::string& oldName, const std::string& newName) override;
  bool LinkFile(const std::string& existingName, const std::string& newName) override;

 private:
  void Step();
  // Counts a rename; false when it is the one to fail.
  bool AllowRename();

  std::int64_t FWrites = 0;
  std::size_t FLargestRead = 0;
  std::size_t FBytesRead = 0;
  std::int64_t FReads = 0;
  std::int64_t FRenames = 0;
  std::int64_t FDeletes = 0;
  std::int64_t FSteps = 0;
  bool FStruck = false;
  bool FStopped = false;
};
