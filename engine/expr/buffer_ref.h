#pragma once

#include <cstdint>
#include <memory>

// The addresses of an owner's value buffer: its storage, start, write position and capacity.
// Records that write into the buffer reach it through these, so it may grow under them.
struct TBufferRef {
  std::unique_ptr<char[]>* Storage;
  char** Memory;
  char** MemoryPos;
  std::int32_t* Size;
};
