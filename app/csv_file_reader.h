#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// Reads a CSV file line by line as text of the ANSI code page. A file with a UTF-8
// byte-order mark, or one that is well-formed UTF-8 and holds non-ASCII text, is taken as
// UTF-8 and converted; any other file is taken as ANSI text already.
class TCsvFileReader {
 public:
  // Opens the file for reading only; false when it cannot be opened.
  bool Open(const std::string& fileName);
  bool IsUtf8() const { return FUtf8; }
  // The next line without its line end (LF or CR LF); false after the last one.
  bool NextLine(std::string& line);
  // Bytes read so far and the file's size, for progress.
  std::uint64_t Position();
  std::uint64_t Size() const { return FSize; }

 private:
  std::ifstream FStream;
  bool FUtf8 = false;
  std::uint64_t FSize = 0;
};
