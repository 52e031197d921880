#pragma once

#include <cstdint>
#include <fstream>
#include <string>

// What keeps a line's text from being stored as it stands.
struct TCsvLineProblem {
  enum TKind { lpNone, lpUnstorableCharacter, lpUndefinedByte };
  TKind Kind = lpNone;
  char32_t Character = 0;      // lpUnstorableCharacter: the character
  std::uint32_t CodePage = 0;  // the code page that lacks it, or in which the byte is none
  std::uint8_t Byte = 0;       // lpUndefinedByte: the byte
};

// Reads a CSV file line by line as text of the ANSI code page. A file with a UTF-8
// byte-order mark, or one that is well-formed UTF-8 and holds non-ASCII text, is taken as
// UTF-8 and converted; any other file is taken as ANSI text already. Each line is checked for
// characters that the ANSI code page, or the table's, lacks (and for bytes that are no
// character of the ANSI code page), so that nothing is stored as another character.
class TCsvFileReader {
 public:
  // Opens the file for reading only; false when it cannot be opened. `tableCodePage` is the
  // code page of the table the values go to (0: only the ANSI code page counts).
  bool Open(const std::string& fileName, std::uint32_t tableCodePage = 0);
  bool IsUtf8() const { return FUtf8; }
  // False for a file that is no text: one holding a zero byte or a control character other
  // than tab, line ends and form feed (an end-of-file mark as the last byte is text).
  bool IsText() const { return FNonTextLine == 0; }
  // The line of the first byte that is no text (1 = the first); 0 when the file is text.
  std::int64_t NonTextLine() const { return FNonTextLine; }
  // The next line without its line end (LF or CR LF); false after the last one.
  bool NextLine(std::string& line);
  // The number of the line last read (1 = the first, empty lines counted).
  std::int64_t LineNumber() const { return FLineNumber; }
  // What keeps the line last read from being stored as it stands (lpNone: nothing).
  const TCsvLineProblem& LineProblem() const { return FProblem; }
  // Bytes read so far and the file's size, for progress.
  std::uint64_t Position() const { return FPosition; }
  std::uint64_t Size() const { return FSize; }

 private:
  void CheckLine(const std::string& raw);

  std::ifstream FStream;
  bool FUtf8 = false;
  std::uint32_t FAnsiCodePage = 0;
  std::uint32_t FTableCodePage = 0;
  // Bytes from 0x80 that are no character of the ANSI code page.
  bool FUndefined[128] = {};
  std::int64_t FNonTextLine = 0;
  std::int64_t FLineNumber = 0;
  TCsvLineProblem FProblem;
  std::uint64_t FPosition = 0;
  std::uint64_t FSize = 0;
};
