#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace os {

// FileExists, DeleteFile, RenameFile, ReplaceFile and LinkFile go through the file layer in force (file_layer.h).

// True when a file (not a folder) of that name exists.
bool FileExists(const std::string& fileName);
// True when a folder of that name exists.
bool DirectoryExists(const std::string& path);
// Deletes a file; false (errno kept) when it cannot.
bool DeleteFile(const std::string& fileName);
// Renames or moves a file, replacing nothing: false when newName exists or on failure.
bool RenameFile(const std::string& oldName, const std::string& newName);
// Renames over newName in one step (an existing newName is replaced atomically).
bool ReplaceFile(const std::string& oldName, const std::string& newName);
// A second name (hard link) for an existing file; false when newName exists or on failure.
bool LinkFile(const std::string& existingName, const std::string& newName);
// Creates a folder with all missing parents; true when it exists afterwards.
bool ForceDirectories(const std::string& path);
// True when name matches a Windows-style pattern ('*' any run, '?' one character),
// letters compared without regard to case.
bool MatchesMask(std::string_view name, std::string_view mask);
// Names (without folder) of the files in folder matching mask, sorted; empty when none.
std::vector<std::string> FindFiles(const std::string& folder, std::string_view mask);

}  // namespace os
