#pragma once

#include <string>

// A fresh folder for one test, removed with everything in it when the test ends.
class TTempFolder {
 public:
  TTempFolder();
  ~TTempFolder();
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::string& Path() const { return FPath; }
  // The path of a file in the folder.
  std::string File(const std::string& name) const { return FPath + "/" + name; }

 private:
  std::string FPath;
};

// Writes bytes into a new file, replacing an old one.
void WriteWholeFile(const std::string& path, const std::string& bytes);
// Reads a whole file; empty when missing.
std::string ReadWholeFile(const std::string& path);
