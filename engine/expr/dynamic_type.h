#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

// A write cursor over a value buffer that belongs to someone else (an argument slot of a parent
// record, or the parser's result). It reaches the owner's variables through their addresses, so
// growing the buffer is seen by the owner at once; it never frees the owner's buffer otherwise.
class TDynamicType {
 public:
  TDynamicType(std::unique_ptr<char[]>* Storage, char** DestMem, char** DestPos, std::int32_t* ASize);

  char** Memory() const { return FMemory; }
  char** MemoryPos() const { return FMemoryPos; }
  std::int32_t* Size() const { return FSize; }

  // Characters written since the start of the buffer.
  std::int32_t Used() const { return static_cast<std::int32_t>(*FMemoryPos - *FMemory); }

  void Rewind() { *FMemoryPos = *FMemory; }
  // Makes room for ASize more characters after the position.
  void AssureSpace(std::int64_t ASize) {
    const std::int64_t needed = static_cast<std::int64_t>(Used()) + ASize;
    if (needed > *FSize) Resize(needed, false);
  }
  // Replaces the buffer by one of NewSize characters (rounded up past the next multiple of 32
  // unless Exact), keeping the content that fits and the position.
  void Resize(std::int64_t NewSize, bool Exact);
  // Appends Length characters and a terminator; the position stays on the terminator.
  void Append(const char* Source, std::int64_t Length);
  // Writes Length bytes at the position without moving it (numbers, dates, Booleans).
  void Write(const void* Source, std::int32_t Length);
  // Write of a size known when compiling, which every evaluation of a number, date or logical
  // value takes: no call for the copy.
  template <std::size_t Length>
  void WriteFixed(const void* Source) {
    AssureSpace(static_cast<std::int64_t>(Length));
    std::memcpy(*FMemoryPos, Source, Length);
  }

 private:
  std::unique_ptr<char[]>* FStorage;
  char** FMemory;
  char** FMemoryPos;
  std::int32_t* FSize;
};
