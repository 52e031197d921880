/*
 * Routes file operations by name to a replaceable layer, with the disk as the default.
 * OpenFileStream asks CurrentFileLayer, which answers the layer set by the innermost
 * TFileLayerScope or, without one, the disk layer built on POSIX calls. The current layer is one
 * pointer for the whole process, so a scope affects every thread.
 */
#include "platform/os/file_layer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace os {

namespace {

class TDiskFileLayer final : public TFileLayer {
 public:
  std::unique_ptr<TStream> OpenFile(const std::string& fileName, TFileAccess access,
                                    TFileCreation creation) override {
    return std::make_unique<TFileStream>(fileName, access, creation);
  }

  bool FileExists(const std::string& fileName) override {
    struct stat info {};
    // Directories and devices count as absent, and so does a symbolic link whose target is gone.
    return !fileName.empty() && ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  }

  bool DeleteFile(const std::string& fileName) override {
    struct stat info {};
    if (::stat(fileName.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      // Set by hand because stat succeeded and left no error for the caller to read.
      errno = EISDIR;
      return false;
    }
    return ::unlink(fileName.c_str()) == 0;
  }

  bool RenameFile(const std::string& oldName, const std::string& newName) override {
    if (::renameat2(AT_FDCWD, oldName.c_str(), AT_FDCWD, newName.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    // Other errors, such as EEXIST for a taken name, are final; only a missing feature leads to
    // the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing target just as well.
    if (::link(oldName.c_str(), newName.c_str()) != 0) return false;
    // Until this succeeds the file has both names.
    return ::unlink(oldName.c_str()) == 0;
  }

  bool ReplaceFile(const std::string& oldName, const std::string& newName) override {
    return ::rename(oldName.c_str(), newName.c_str()) == 0;
  }

  bool LinkFile(const std::string& existingName, const std::string& newName) override {
    return ::link(existingName.c_str(), newName.c_str()) == 0;
  }
};

TFileLayer* gCurrentLayer = nullptr;

}  // namespace

TFileLayer& DiskFileLayer() {
  static TDiskFileLayer layer;
  return layer;
}

TFileLayer& CurrentFileLayer() { return gCurrentLayer != nullptr ? *gCurrentLayer : DiskFileLayer(); }

std::unique_ptr<TStream> OpenFileStream(const std::string& fileName, TFileAccess access,
                                        TFileCreation creation) {
  return CurrentFileLayer().OpenFile(fileName, access, creation);
}

// FPrevious is read before the pointer changes. The layer is not owned and must outlive the scope.
TFileLayerScope::TFileLayerScope(TFileLayer& layer) : FPrevious(gCurrentLayer) { gCurrentLayer = &layer; }

// Scopes must end in reverse order of creation, or an ended scope's layer comes back into force.
TFileLayerScope::~TFileLayerScope() { gCurrentLayer = FPrevious; }

}  // namespace os
