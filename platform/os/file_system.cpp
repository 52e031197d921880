/*
 * Forwards work on single files to the current file layer, while folder checks, folder creation
 * and directory listing call POSIX directly. FindFiles joins the two: it reads names with readdir,
 * filters them through MatchesMask and then asks FileExists, so the layer decides what counts as a
 * file. A folder that cannot be opened gives an empty list.
 */
#include "platform/os/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/os/file_layer.h"

namespace os {

namespace {

// Folds a to z alone, whatever the process locale; bytes of multi-byte characters must match
// exactly.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// stat follows symbolic links, so a link to a folder counts as a folder; a failed stat answers
// false.
bool IsKind(const std::string& path, mode_t kind) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

}  // namespace

bool FileExists(const std::string& fileName) { return CurrentFileLayer().FileExists(fileName); }

bool DirectoryExists(const std::string& path) { return !path.empty() && IsKind(path, S_IFDIR); }

bool DeleteFile(const std::string& fileName) { return CurrentFileLayer().DeleteFile(fileName); }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return CurrentFileLayer().RenameFile(oldName, newName);
}

bool ReplaceFile(const std::string& oldName, const std::string& newName) {
  return CurrentFileLayer().ReplaceFile(oldName, newName);
}

bool LinkFile(const std::string& existingName, const std::string& newName) {
  return CurrentFileLayer().LinkFile(existingName, newName);
}

bool ForceDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::string current;
  std::size_t start = 0;
  // Each pass handles one prefix: "a/b" creates "a", then "a/b". The empty prefix before a leading
  // slash is skipped.
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    current = path.substr(0, slash);
    if (!current.empty() && !DirectoryExists(current)) {
      // EEXIST is tolerated because another process may create the folder after the check; whether
      // it really is a folder is settled by the final DirectoryExists.
      if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    start = slash + 1;
  }
  return DirectoryExists(path);
}

namespace {

bool MatchesPattern(std::string_view name, std::string_view mask) {
  // Greedy match with one backtrack point: linear for every mask, no recursion.
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == '?' || FoldAscii(mask[m]) == FoldAscii(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::string_view::npos) {
      // Let the last star take one more byte and retry behind it. With "a*bc" on "abcbc" the first
      // "bc" leaves "bc" unmatched, so the star grows until it covers "bc".
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) {
  if (MatchesPattern(name, mask)) return true;
  // As on Windows, a trailing ".*" also stands for "no extension": "*.*" matches "temp".
  return mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
         MatchesPattern(name, mask.substr(0, mask.size() - 2));
}

std::vector<std::string> FindFiles(const std::string& folder, std::string_view mask) {
  std::vector<std::string> found;
  const std::string dirName = folder.empty() ? std::string(".") : folder;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(dirName.c_str()), ::closedir);
  if (!dir) return found;
  const std::string prefix = dirName.back() == '/' ? dirName : dirName + "/";
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, mask)) continue;
    if (FileExists(prefix + name)) found.push_back(name);
  }
  // readdir promises no order; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace os
