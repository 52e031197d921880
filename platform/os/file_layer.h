#pragma once

#include <memory>
#include <string>

#include "platform/os/file_stream.h"
#include "platform/os/stream.h"

namespace os {

// Everything the program does with files by name goes through the layer in force: opening
// streams (and with them reads, writes and byte-range locks), existence, deletion, renaming.
// Tests put a layer of their own in front of the disk to make a chosen write fail or come
// out short, a lock be refused or a rename fail.
class TFileLayer {
 public:
  virtual ~TFileLayer() = default;

  // Opens or creates a file with the sharing rules of TFileStream; throws EOSError as it does.
  virtual std::unique_ptr<TStream> OpenFile(const std::string& fileName, TFileAccess access,
                                            TFileCreation creation) = 0;
  virtual bool FileExists(const std::string& fileName) = 0;
  virtual bool DeleteFile(const std::string& fileName) = 0;
  // Renames without replacing: false when newName exists or on failure.
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  // Renames over newName in one step: whoever opens newName meanwhile finds the file it held
  // before or the renamed one, never neither. False on failure (newName then is as it was).
  virtual bool ReplaceFile(const std::string& oldName, const std::string& newName) = 0;
  // Gives an existing file a second name; false when newName exists or on failure.
  virtual bool LinkFile(const std::string& existingName, const std::string& newName) = 0;

 protected:
  TFileLayer() = default;
};

// The operating system's files.
TFileLayer& DiskFileLayer();
// The layer in force (the disk unless a TFileLayerScope is alive).
TFileLayer& CurrentFileLayer();
// Opens a file through the layer in force.
std::unique_ptr<TStream> OpenFileStream(const std::string& fileName, TFileAccess access,
                                        TFileCreation creation);

// Puts a layer in force for its lifetime, then restores the one before (scopes nest).
class TFileLayerScope {
 public:
  explicit TFileLayerScope(TFileLayer& layer);
  ~TFileLayerScope();
  TFileLayerScope(const TFileLayerScope&) = delete;
  TFileLayerScope& operator=(const TFileLayerScope&) = delete;

 private:
  TFileLayer* FPrevious;
};

}  // namespace os
